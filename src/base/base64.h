// Base64 in the standard alphabet with "=" padding (RFC 4648). Decoding is strict: exact padding,
// zero unused bits, no whitespace and no URL-safe characters.
#ifndef QR_BASE_BASE64_H_
#define QR_BASE_BASE64_H_

#include <optional>
#include <string>
#include <string_view>

namespace qr {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace qr

#endif  // QR_BASE_BASE64_H_
