/*
 * Converts text between UTF-8 and UTF-16 bytes, holding no state between calls. Decoding joins
 * surrogate pairs and passes code points to utf8_append; encoding takes them from utf8_decode and
 * splits those above U+FFFF into pairs.
 */
#include "base/utf16.h"

#include "base/text.h"

namespace qr {

std::optional<std::string> utf16_to_utf8(std::string_view bytes, Utf16Order order,
                                         Utf16Errors errors) {
  const bool le = order == Utf16Order::little_endian;
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    return le ? (b << 8 | a) : (a << 8 | b);
  };
  const bool refuse = errors == Utf16Errors::kRefuse;
  std::string out;
  // A two-byte unit gives at most three UTF-8 bytes; a four-byte pair gives four.
  out.reserve(bytes.size() * 3 / 2);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of two skips the low
        // half.
        utf8_append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    const bool unpaired = u >= 0xD800 && u <= 0xDFFF;
    if (unpaired && refuse) return std::nullopt;
    utf8_append(out, unpaired ? U'\uFFFD' : u);
  }
  // An odd length leaves `i` on the last byte.
  if (i < bytes.size()) {
    if (refuse) return std::nullopt;
    utf8_append(out, U'\uFFFD');
  }
  return out;
}

std::string utf8_to_utf16(std::string_view text, Utf16Order order) {
  const bool le = order == Utf16Order::little_endian;
  std::string out;
  out.reserve(text.size() * 2);
  const auto put = [&](std::uint32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += le ? lo : hi;
    out += le ? hi : lo;
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const auto cp = utf8_decode(text, i, &len);
    const char32_t c = cp ? *cp : U'\uFFFD';
    // On failure one byte is skipped, whatever `len` holds, so the loop always advances.
    i += cp ? len : 1;
    if (c >= 0x10000) {
      // U+1F600 becomes D83D, then DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace qr
