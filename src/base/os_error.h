// The cause text of an operating-system failure: "{description} (os error N)".
#ifndef QR_BASE_OS_ERROR_H_
#define QR_BASE_OS_ERROR_H_

#include <string>

namespace qr {

std::string os_error_text(int errnum);

// The cause given when a file that must be text is not valid UTF-8.
inline constexpr char kNotUtf8Cause[] = "stream did not contain valid UTF-8";

}  // namespace qr

#endif  // QR_BASE_OS_ERROR_H_
