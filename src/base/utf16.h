// The one UTF-16 codec of the code base: parts, records and values stored in UTF-16 of either
// byte order are read and written through it (XML parts, TIFF values, the last check's forms,
// text files without a mark), so every place treats an unpaired surrogate and an odd last byte
// alike. Pure functions over bytes; no byte-order mark is read or written here.
#ifndef QR_BASE_UTF16_H_
#define QR_BASE_UTF16_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qr {

enum class Utf16Order : std::uint8_t { little_endian, big_endian };

// What a decoding does with an unpaired surrogate or an odd last byte.
enum class Utf16Errors {
  kReplace,  // each becomes U+FFFD
  kRefuse,   // the decoding gives none
};

// `bytes` decoded as UTF-16 of `order`, in UTF-8. None only with Utf16Errors::kRefuse.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, Utf16Order order,
                                         Utf16Errors errors);

// `text` (UTF-8) as UTF-16 of `order`; a byte that is no UTF-8 becomes U+FFFD.
std::string utf8_to_utf16(std::string_view text, Utf16Order order);

}  // namespace qr

#endif  // QR_BASE_UTF16_H_
