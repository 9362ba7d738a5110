/*
 * Works on UTF-8 held as plain bytes, with one strict decoder at the centre: trimming, validation
 * and lossy repair all ask it what a well-formed character is. The validator puts shortcuts in
 * front of it that must accept nothing the decoder would refuse. The lossy copy repeats the
 * decoder's lead-byte ranges to size what it skips, so the two must change together. Character
 * counting, lowercasing and percent decoding look at bytes alone and do not check validity.
 */
#include "base/text.h"

#include <cstdint>
#include <cstring>

namespace qr {

bool is_white_space(char32_t cp) {
  if (cp >= 0x09 && cp <= 0x0D) return true;
  // Settles the rest of ASCII at once, so the switch sees only larger code points.
  if (cp < 0x80) return cp == 0x20;
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Decodes the one character starting at `pos`. `*len` is written only on success, so callers must
// test the result before using it.
std::optional<char32_t> utf8_decode(std::string_view s, std::size_t pos, std::size_t* len) {
  if (pos >= s.size()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    *len = 1;
    return b0;
  }
  std::size_t n;
  char32_t cp;
  // Bounds for the second byte only. E0 and F0 raise the lower one to refuse overlong forms, ED
  // lowers the upper one to refuse surrogates, and F4 lowers it to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0 and C1 (which could only begin overlong forms) and F5 upwards cannot
    // start a character.
    return std::nullopt;
  }
  if (pos + n > s.size()) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return std::nullopt;
    // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
    cp = (cp << 6) | (b & 0x3F);
  }
  *len = n;
  return cp;
}

// The length follows from the size of `cp` alone, so the caller must pass a valid code point that
// is not a surrogate.
void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Byte length of the blank that ends just before `end`, or 0.
std::size_t trailing_blank_len(std::string_view s, std::size_t end, bool (*is_blank)(char32_t)) {
  // Blanks are at most 3 bytes long (White_Space code points are).
  for (std::size_t n = 1; n <= 3 && n <= end; ++n) {
    std::size_t len = 0;
    auto cp = utf8_decode(s, end - n, &len);
    // The character must end exactly at `end`. With `a` and a stray 0x80, `n` = 2 decodes the `a`
    // with `len` 1, which is no match.
    if (cp && len == n) return is_blank(*cp) ? n : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view s) { return trim_if(s, &is_white_space); }

// Malformed bytes count as non-blank and stop the trimming on either side. The result is a view
// into `s`, so it must not outlive those bytes.
std::string_view trim_if(std::string_view s, bool (*is_blank)(char32_t)) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len = 0;
    auto cp = utf8_decode(s, begin, &len);
    if (!cp || !is_blank(*cp)) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t n = trailing_blank_len(s, end, is_blank);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

std::string trim_copy(std::string_view text) { return std::string(trim(text)); }

std::vector<std::string> trim_nonblank(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    auto t = trim(item);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Eight ASCII bytes at a time: the parts of a document are mostly markup, and every part the
    // export writes is checked.
    while (pos + 8 <= bytes.size()) {
      // Copied through memcpy because the position need not be aligned for a 64-bit read. The mask
      // then tests the top bit of all eight bytes, which is clear in ASCII.
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, 8);
      if (word & 0x8080808080808080ull) break;
      pos += 8;
    }
    if (pos >= bytes.size()) break;
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    // Reached when fewer than eight bytes remain or the next eight hold a non-ASCII byte; ASCII
    // before it is stepped over singly.
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    // A three-byte character whose lead byte allows any two continuation bytes (E1-EC, EE, EF:
    // no overlong form, no surrogate), as Chinese text is made of, without a full decode.
    if (lead >= 0xE1 && lead != 0xED && pos + 2 < bytes.size() &&
        (static_cast<unsigned char>(bytes[pos + 1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(bytes[pos + 2]) & 0xC0) == 0x80 && lead <= 0xEF) {
      pos += 3;
      continue;
    }
    std::size_t len = 0;
    if (!utf8_decode(bytes, pos, &len)) return false;
    pos += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t len = 0;
    if (utf8_decode(s, pos, &len)) {
      out.append(s.substr(pos, len));
      pos += len;
      continue;
    }
    // Skip the maximal subpart: a lead byte followed by the continuation bytes that were still
    // valid for it.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      n = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      n = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // At least one byte is skipped, so the loop moves on even where `n` is 0. For E4 B8 41, B8
    // fits and 41 does not: two bytes become one U+FFFD and the `A` is kept.
    std::size_t skip = 1;
    while (n > 0 && skip < n && pos + skip < s.size()) {
      const auto b = static_cast<unsigned char>(s[pos + skip]);
      const bool ok = skip == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      ++skip;
    }
    out += "\xEF\xBF\xBD";
    pos += skip;
  }
  return out;
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    // Counts the bytes that are not continuation bytes, which for valid UTF-8 is the number of
    // code points.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside A-Z, so they pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present, so a `%4` at the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // `%E4` gives 14 * 16 + 4 = 228, a single byte, so the output need not be valid UTF-8.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    // After a bad escape only the `%` is copied and the next character is examined afresh: `%%41`
    // becomes `%A`.
    out += text[i];
  }
  return out;
}

}  // namespace qr
