#include "redactor/rules/text_anchors.h"

#include <bit>
#include <cstring>
#include <string>

#include "base/pattern.h"
#include "base/text.h"

namespace qr {

namespace {

// The decimal digits other than 0-9 below U+10000, as the patterns' \d sees them: the same
// class as has_non_ascii_digit, run once over a string of every such code point.
std::vector<bool> bmp_non_ascii_digits() {
  const auto re = compile_fixed_pattern(R"(([^\P{Nd}0-9]))");
  std::string all;
  std::vector<char32_t> at;  // code point by the offset of its first byte
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::size_t offset = all.size();
    utf8_append(all, cp);
    at.resize(all.size(), 0);
    at[offset] = cp;
  }
  std::vector<bool> t(0x10000, false);
  re2::StringPiece input(all.data(), all.size()), digit;
  while (RE2::FindAndConsume(&input, *re, &digit)) {
    t[at[static_cast<std::size_t>(digit.data() - all.data())]] = true;
  }
  return t;
}

// What the pass notes about a character below U+10000, one look-up per character.
// kNotThreeByte marks the code points a three-byte sequence must not encode (overlong forms
// below U+0800, surrogates), so the three-byte loop tests one role byte and nothing else.
enum : std::uint8_t {
  kDecimalDigit = 1,
  kCapitalDigit = 2,
  kNotThreeByte = 4,
  kSurname = 8,
  kTitleFirst = 16,
  kFullWidthColon = 32,
  kCompoundFirst = 64,
  kFullWidthAlnum = 128,
};

void mark_all(std::vector<std::uint8_t>& roles, std::string_view utf8, std::uint8_t role) {
  std::size_t len = 0;
  for (std::size_t i = 0; i < utf8.size(); i += len) roles[*utf8_decode(utf8, i, &len)] |= role;
}

const std::uint8_t* char_roles() {
  static const auto* table = [] {
    const std::vector<bool> nd = bmp_non_ascii_digits();
    auto* t = new std::vector<std::uint8_t>(0x10000, 0);
    for (std::size_t cp = 0; cp < nd.size(); ++cp) {
      if (nd[cp]) (*t)[cp] |= kDecimalDigit;
    }
    mark_all(*t, "壹贰叁肆伍陆柒捌玖", kCapitalDigit);
    mark_all(*t, kSurnameChars, kSurname);
    mark_all(*t, kTitleFirstChars, kTitleFirst);
    for (std::size_t i = 0; i < kCompoundSurnames.size(); i += 7) {
      mark_all(*t, kCompoundSurnames.substr(i, 3), kCompoundFirst);
    }
    mark_all(*t, "：", kFullWidthColon);
    for (char32_t cp : {U'０', U'Ａ', U'ａ'}) {
      const char32_t last = cp == U'０' ? U'９' : cp + 25;
      for (char32_t c = cp; c <= last; ++c) (*t)[c] |= kFullWidthAlnum;
    }
    for (char32_t cp = 0; cp < 0x800; ++cp) (*t)[cp] |= kNotThreeByte;
    for (char32_t cp = 0xD800; cp <= 0xDFFF; ++cp) (*t)[cp] |= kNotThreeByte;
    return t;
  }();
  return table->data();
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Four bytes from `p` as one little-endian number: the first byte in the low bits.
std::uint32_t load_le32(const unsigned char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  return w;
}

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  return w;
}

// The code point of the three-byte character in the low three bytes of `w` (first byte
// lowest), its form already checked.
char32_t code_point_of(std::uint32_t w) {
  return (w & 0x0Fu) << 12 | (w & 0x3F00u) >> 2 | (w >> 16 & 0x3Fu);
}

// Notes what a three-byte character with other roles than a surname's stands for.
[[gnu::noinline]] void note_rare(TextAnchors& a, std::uint8_t role, std::size_t at) {
  if (role & kNotThreeByte) {
    a.valid_utf8 = false;  // an overlong form or a surrogate: no character of any role
    return;
  }
  if (role & (kSurname | kCompoundFirst)) a.surnames.push_back(at);
  if (role & kTitleFirst) a.title_starts.push_back(at);
  if (role & kFullWidthColon) a.colons.push_back(at);
  if (role & kCapitalDigit) a.capital_digits.push_back(at);
  if (role & kDecimalDigit) a.non_ascii_digit = true;
  if (role & kFullWidthAlnum) a.full_width = true;
}

// Notes what a three-byte character stands for, if anything: nearly always nothing, and of the
// rest mostly a surname.
inline void note(TextAnchors& a, std::uint8_t role, std::size_t at) {
  if (role == 0) return;
  if (role == kSurname) {
    a.surnames.push_back(at);
  } else {
    note_rare(a, role, at);
  }
}

}  // namespace

TextAnchors scan_anchors(std::string_view text) {
  const std::uint8_t* roles = char_roles();
  TextAnchors a;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool four_byte = false;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      // A colon inside an ASCII run follows an ASCII byte, and no label ends with one.
      if (b == ':' && i > 0) a.colons.push_back(i);
      const std::size_t start = i;
      bool digits = true;
      for (; i < n && p[i] < 0x80; ++i) digits &= static_cast<unsigned char>(p[i] - '0') < 10;
      if (i - start >= kLongRun)
        a.long_runs.push_back(static_cast<std::uint32_t>(a.ascii_runs.size()));
      a.ascii_runs.push_back({start, i});
      a.digits_only.push_back(digits);
      continue;
    }
    // Runs of three-byte characters, nearly all of Chinese text, in a loop of their own: one
    // load, one mask test and one role look-up per character.
    const std::size_t run_start = i;
    // Two characters at a time while eight bytes remain, then one.
    for (; i + 8 <= n; i += 6) {
      const std::uint64_t w = load_le64(p + i);
      if ((w & 0xC0C0F0C0C0F0u) != 0x8080E08080E0u) break;
      const std::uint8_t first = roles[code_point_of(static_cast<std::uint32_t>(w))];
      const std::uint8_t second = roles[code_point_of(static_cast<std::uint32_t>(w >> 24))];
      if ((first | second) == 0) continue;
      note(a, first, i);
      note(a, second, i + 3);
    }
    for (; i + 4 <= n; i += 3) {
      const std::uint32_t w = load_le32(p + i);
      if ((w & 0xC0C0F0u) != 0x8080E0u) break;
      note(a, roles[code_point_of(w)], i);
    }
    if (i + 3 == n) {  // the text's last character: no fourth byte to load
      if (const char32_t cp = three_byte_code_point(p + i); cp != 0) {
        note(a, roles[cp], i);
        i += 3;
      }
    }
    if (i != run_start) continue;
    if (b >= 0xC2 && b < 0xE0 && i + 2 <= n && is_continuation(p[i + 1])) {
      if (roles[(char32_t{b} & 0x1F) << 6 | (char32_t{p[i + 1]} & 0x3F)] & kDecimalDigit) {
        a.non_ascii_digit = true;
      }
      i += 2;
      continue;
    }
    if (b >= 0xF0 && b <= 0xF4 && i + 4 <= n && is_continuation(p[i + 1]) &&
        is_continuation(p[i + 2]) && is_continuation(p[i + 3]) && !(b == 0xF0 && p[i + 1] < 0x90) &&
        !(b == 0xF4 && p[i + 1] >= 0x90)) {
      four_byte = true;
      i += 4;
      continue;
    }
    four_byte |= b >= 0xF0;
    a.valid_utf8 = false;
    ++i;
  }
  // Characters beyond U+FFFF are rare; the patterns' own test settles them.
  if (four_byte && !a.non_ascii_digit) a.non_ascii_digit = has_non_ascii_digit(text);
  return a;
}

bool is_surname_char(char32_t c) { return c < 0x10000 && (char_roles()[c] & kSurname) != 0; }

bool is_compound_surname(char32_t first, char32_t second) {
  if (first >= 0x10000 || (char_roles()[first] & kCompoundFirst) == 0) return false;
  // Every pair is two three-byte characters and a separator.
  static_assert((kCompoundSurnames.size() + 1) % 7 == 0);
  for (std::size_t i = 0; i < kCompoundSurnames.size(); i += 7) {
    const auto* p = reinterpret_cast<const unsigned char*>(kCompoundSurnames.data() + i);
    if (three_byte_code_point(p) == first && three_byte_code_point(p + 3) == second) return true;
  }
  return false;
}

}  // namespace qr
