// Text helpers shared by every module: Unicode White_Space trimming, UTF-8 validation and
// lossy conversion of byte strings (Linux file names need not be UTF-8) into displayable text.
#ifndef QR_BASE_TEXT_H_
#define QR_BASE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

// True for the 25 code points with the Unicode White_Space property (U+3000 included;
// U+FEFF and U+200B are not White_Space).
bool is_white_space(char32_t cp);

// Removes White_Space code points from both ends. Invalid UTF-8 at an end is kept as is.
std::string_view trim(std::string_view text);

// The same with another set of blanks (code points of at most three bytes).
std::string_view trim_if(std::string_view text, bool (*is_blank)(char32_t));
std::string trim_copy(std::string_view text);

// Trims every entry and drops the ones left empty, keeping order.
std::vector<std::string> trim_nonblank(const std::vector<std::string>& items);

bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal invalid subpart with U+FFFD (the WHATWG / Unicode "best practice").
std::string utf8_lossy(std::string_view bytes);

// Number of code points in valid UTF-8 text.
std::size_t utf8_char_count(std::string_view text);

// Decodes one code point at `pos`; returns nullopt on invalid UTF-8. `len` gets the byte length.
std::optional<char32_t> utf8_decode(std::string_view text, std::size_t pos, std::size_t* len);

// The code point of the three-byte UTF-8 sequence at `p` (a lead byte E0-EF and two continuation
// bytes; overlong forms and surrogates decode too), or 0. Reads three bytes. One mask test
// instead of three: per-character passes over Chinese text call it for nearly every character.
constexpr char32_t three_byte_code_point(const unsigned char* p) {
  const std::uint32_t w = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  if ((w & 0xF0C0C0) != 0xE08080) return 0;
  return ((w >> 4) & 0xF000) | ((w >> 2) & 0x0FC0) | (w & 0x3F);
}

// Appends the UTF-8 form of `cp` to `out`.
void utf8_append(std::string& out, char32_t cp);

// `text` with A-Z turned into a-z; every other byte as it is.
std::string ascii_lower(std::string_view text);

// Percent-decodes `text` byte by byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace qr

#endif  // QR_BASE_TEXT_H_
