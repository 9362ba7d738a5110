// The replacer: the one seam between the document writers and the engine. Given one stretch of a
// document's text it returns the text to write in its place (its input when nothing changes).
#ifndef QR_FORMATS_REPLACER_H_
#define QR_FORMATS_REPLACER_H_

#include <functional>
#include <string>
#include <string_view>

namespace qr {

using Replacer = std::function<std::string(std::string_view)>;

}  // namespace qr

#endif  // QR_FORMATS_REPLACER_H_
