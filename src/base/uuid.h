// Random (version 4) UUIDs, lower case and hyphenated.
#ifndef QR_BASE_UUID_H_
#define QR_BASE_UUID_H_

#include <string>

namespace qr {

std::string new_uuid_v4();

}  // namespace qr

#endif  // QR_BASE_UUID_H_
