/*
 * Cuts a stored string into characters, or builds such characters from UTF-8, so that each keeps
 * its text, its bytes and its count of units together. string_chars goes one of three ways by the
 * kind of unit; for a code page, char_bytes picks a length from the lead byte and the decoder then
 * judges that slice. Reading puts U+FFFD for what it cannot decode and goes on, while encode_chars
 * gives up the whole text at the first character it cannot write.
 */
#include "formats/check/metafile_chars.h"

#include "base/text.h"
#include "base/utf16.h"
#include "formats/text_decode.h"

namespace qr::metafile {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// How many bytes the character starting at `at` takes in a multi-byte code page.
std::size_t char_bytes(std::string_view b, std::size_t at, std::string_view code_page) {
  const unsigned lead = static_cast<unsigned char>(b[at]);
  const bool has_next = at + 1 < b.size();
  // Labels are compared exactly, as code_page_of_charset spells them; an unlisted one falls
  // through to one byte per character.
  if (code_page == "GB18030") {
    if (lead < 0x81 || lead == 0xFF || !has_next) return 1;
    const unsigned next = static_cast<unsigned char>(b[at + 1]);
    // A second byte of 0x30-0x39 marks a four-byte character. With fewer than four bytes left the
    // lead is taken alone, and the bytes after it are read afresh.
    if (next >= 0x30 && next <= 0x39) return at + 3 < b.size() ? 4 : 1;
    return 2;
  }
  if (code_page == "Shift_JIS") {
    return has_next && ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
  }
  if (code_page == "Big5" || code_page == "windows-949") {
    // The second byte is not examined: a pair the decoder finds malformed becomes one U+FFFD of
    // two units.
    return has_next && lead >= 0x81 && lead <= 0xFE ? 2 : 1;
  }
  return 1;
}

std::vector<StringChar> utf16_chars(std::string_view bytes) {
  std::vector<StringChar> out;
  out.reserve(bytes.size() / 2);
  // An odd byte at the end makes no unit and is left out.
  for (std::size_t at = 0; at + 1 < bytes.size();) {
    const char32_t unit = get16(bytes, at);
    StringChar c;
    char32_t cp = unit;
    std::size_t len = 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = get16(bytes, at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, stored as one
        // character of two units.
        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        len = 4;
      }
    }
    // A length still at 2 means no pair was formed, so a surrogate here stands alone. Only its
    // text is replaced; its bytes are kept as stored.
    if (len == 2 && unit >= 0xD800 && unit <= 0xDFFF) cp = kReplacement;
    utf8_append(c.utf8, cp);
    c.bytes = std::string(bytes.substr(at, len));
    c.units = static_cast<std::uint32_t>(len / 2);
    out.push_back(std::move(c));
    at += len;
  }
  return out;
}

}  // namespace

std::vector<StringChar> string_chars(std::string_view bytes, TextUnits units,
                                     const char* code_page) {
  if (units == TextUnits::kUtf16) return utf16_chars(bytes);
  std::vector<StringChar> out;
  out.reserve(bytes.size());
  if (units == TextUnits::kLatin1) {
    for (const char b : bytes) {
      StringChar c;
      utf8_append(c.utf8, static_cast<unsigned char>(b));
      c.bytes = std::string(1, b);
      out.push_back(std::move(c));
    }
    return out;
  }
  TextDecoder decoder(code_page);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t len = char_bytes(bytes, at, code_page);
    StringChar c;
    c.bytes = std::string(bytes.substr(at, len));
    c.units = static_cast<std::uint32_t>(len);
    const auto decoded = decoder.decode_counting(c.bytes);
    // Empty output counts as a failure too, so that no character is left without text.
    if (decoded && decoded->malformed == 0 && !decoded->text.empty()) {
      c.utf8 = decoded->text;
    } else {
      utf8_append(c.utf8, kReplacement);
    }
    out.push_back(std::move(c));
    at += len;
  }
  return out;
}

std::string joined_text(const std::vector<StringChar>& chars) {
  std::string out;
  for (const StringChar& c : chars) out += c.utf8;
  return out;
}

std::optional<std::vector<StringChar>> encode_chars(std::string_view text, TextUnits units,
                                                    const char* code_page) {
  std::vector<StringChar> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t len = 1;
    const auto cp = utf8_decode(text, at, &len);
    if (!cp) return std::nullopt;
    StringChar c;
    c.utf8 = std::string(text.substr(at, len));
    at += len;
    switch (units) {
      case TextUnits::kUtf16:
        c.bytes = utf8_to_utf16(c.utf8, Utf16Order::little_endian);
        c.units = static_cast<std::uint32_t>(c.bytes.size() / 2);
        break;
      case TextUnits::kLatin1:
        // U+00E9 becomes the byte 0xE9; U+4E2D has no such byte and fails the whole text.
        if (*cp > 0xFF) return std::nullopt;
        c.bytes = std::string(1, static_cast<char>(*cp));
        break;
      case TextUnits::kCodePage: {
        auto bytes = encode_with(code_page, c.utf8);
        if (!bytes || bytes->empty()) return std::nullopt;
        c.bytes = std::move(*bytes);
        // A unit is a byte here, so a two-byte character counts 2.
        c.units = static_cast<std::uint32_t>(c.bytes.size());
        break;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace qr::metafile
