#include "restore/token_forms.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "domain/category.h"
#include "restore/restore.h"
#include "restore/token_stretch.h"

namespace qr {

namespace {

using token_forms_internal::in_code_range;
using token_forms_internal::is_ascii_digit;
using token_forms_internal::Stretch;
using token_forms_internal::three_byte;

inline unsigned char at(std::string_view t, std::size_t i) {
  return static_cast<unsigned char>(t[i]);
}

// utf8_decode with the three-byte characters of Chinese text decoded in line.
inline std::optional<char32_t> decode_at(std::string_view t, std::size_t i, std::size_t* len) {
  if (i + 3 <= t.size()) {
    if (char32_t cp = three_byte(at(t, i), at(t, i + 1), at(t, i + 2))) {
      *len = 3;
      return cp;
    }
  }
  return utf8_decode(t, i, len);
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Code points that are neither White_Space nor decimal digits, common right after a bracket or a
// category character in Chinese text; anything else is left to the regular expression to decide.
bool surely_not_space_or_digit(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3001 && cp <= 0x303F) ||
         (cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF5E) ||
         (cp >= 0x2010 && cp <= 0x2027);
}

// Byte length of one of the scanner's opening brackets (〔 【 [ ( （) at `i`, else 0.
std::size_t token_open_at(std::string_view t, std::size_t i) {
  unsigned char c = at(t, i);
  if (c == '[' || c == '(') return 1;
  if (i + 3 > t.size()) return 0;
  unsigned char c1 = at(t, i + 1), c2 = at(t, i + 2);
  if (c == 0xE3 && c1 == 0x80 && (c2 == 0x94 || c2 == 0x90)) return 3;
  if (c == 0xEF && c1 == 0xBC && c2 == 0x88) return 3;
  return 0;
}

// Byte length of one of the scanner's closing brackets (〕 】 ] ) ）) at `i`, else 0.
std::size_t token_close_at(std::string_view t, std::size_t i) {
  unsigned char c = at(t, i);
  if (c == ']' || c == ')') return 1;
  if (i + 3 > t.size()) return 0;
  unsigned char c1 = at(t, i + 1), c2 = at(t, i + 2);
  if (c == 0xE3 && c1 == 0x80 && (c2 == 0x95 || c2 == 0x91)) return 3;
  if (c == 0xEF && c1 == 0xBC && c2 == 0x89) return 3;
  return 0;
}

enum class Attempt { match, no_match, undecided };

// Matches the scanner's simple shape at an opening bracket: a category-range character, ASCII
// digits, a closing bracket, nothing in between. Whenever a blank or a non-ASCII digit could
// change the outcome, it leaves the decision to the regular expression.
Attempt match_simple_shape(std::string_view t, std::size_t open, std::size_t open_len,
                           TokenMatch& m) {
  const std::size_t n = t.size();
  std::size_t p = open + open_len;
  if (p >= n) return Attempt::no_match;
  if (at(t, p) < 0x80) return is_ascii_space(at(t, p)) ? Attempt::undecided : Attempt::no_match;
  std::size_t len = 0;
  auto cp = decode_at(t, p, &len);
  if (!cp) return Attempt::undecided;
  if (!in_code_range(*cp)) {
    return is_white_space(*cp) ? Attempt::undecided : Attempt::no_match;
  }
  const std::size_t inner_start = p;
  p += len;
  std::size_t digits = 0;
  std::uint64_t number = 0;
  while (p < n && is_ascii_digit(at(t, p))) number = number * 10 + (at(t, p++) - '0'), ++digits;
  if (p >= n) return Attempt::no_match;
  if (std::size_t close_len = token_close_at(t, p)) {
    if (digits < 2) return Attempt::no_match;
    // The key is read here already; longer digit runs are no key (token_number refuses them).
    m = {open, p + close_len, inner_start, p, digits <= kMaxKeyDigits, TokenNumber{*cp, number}};
    return Attempt::match;
  }
  if (at(t, p) < 0x80) return is_ascii_space(at(t, p)) ? Attempt::undecided : Attempt::no_match;
  cp = decode_at(t, p, &len);
  if (cp && surely_not_space_or_digit(*cp)) return Attempt::no_match;
  return Attempt::undecided;
}

bool match_with_scanner(std::string_view t, std::size_t open, TokenMatch& m) {
  re2::StringPiece whole(t.data(), t.size());
  std::array<re2::StringPiece, 3> sub;
  if (!token_scanner().Match(whole, open, t.size(), RE2::ANCHOR_START, sub.data(), 3)) {
    return false;
  }
  m.start = open;
  m.end = static_cast<std::size_t>(sub[0].data() - t.data()) + sub[0].size();
  m.inner_start = static_cast<std::size_t>(sub[2].data() - t.data());
  m.inner_end = m.inner_start + sub[2].size();
  m.keyed = false;  // blanks or other digits: token_number decides
  return true;
}

// The scanner's match at an opening bracket of `open_len` bytes at `open`, if any.
bool match_at_open(std::string_view t, std::size_t open, std::size_t open_len, TokenMatch& m) {
  switch (match_simple_shape(t, open, open_len, m)) {
    case Attempt::match:
      return true;
    case Attempt::no_match:
      return false;
    case Attempt::undecided:
      return match_with_scanner(t, open, m);
  }
  return false;
}

// The damaged shape around the digit run that starts at `d`, if there is one. Moves `pos` past
// the shape, or past the run when there is none.
bool damaged_at_digits(const Stretch& s, std::size_t d, std::size_t& pos, DamagedToken& out) {
  std::size_t e = d;
  std::uint64_t number = 0;
  std::size_t digits = 0;
  int value = 0;
  while (e < s.hi) {
    const std::size_t len = s.digit_at(e, &value);
    if (len == 0) break;
    number = number * 10 + static_cast<std::uint64_t>(value);
    ++digits;
    e += len;
  }
  pos = e;
  if (digits > kMaxKeyDigits) return false;

  // A category-range character before it, blanks allowed in between.
  std::size_t code_end = d;
  while (std::size_t k = s.blank_before(code_end)) code_end -= k;
  const char32_t code = s.three_byte_before(code_end);
  if (!in_code_range(code)) return false;
  const std::size_t code_start = code_end - 3;

  // Brackets around it, blanks allowed inside them. A bracket standing alone still belongs to
  // the shape: "余款〔金04作为" must not keep its 〔 beside the original put back.
  std::size_t before_open = code_start;
  while (std::size_t k = s.blank_before(before_open)) before_open -= k;
  const std::size_t open_len = s.opening_before(before_open);
  std::size_t close_at = e;
  while (std::size_t k = s.blank_at(close_at)) close_at += k;
  const std::size_t close_len = s.closing_at(close_at);
  if ((open_len == 0 || close_len == 0) && digits < 2) return false;

  out.start = open_len != 0 ? before_open - open_len : code_start;
  out.end = close_len != 0 ? close_at + close_len : e;
  out.key = TokenNumber{code, number};
  out.placeholder_edge = (open_len != 0 && s.placeholder_bracket_at(out.start)) ||
                         (close_len != 0 && s.placeholder_bracket_at(close_at));
  pos = out.end;
  return true;
}

// The first byte at or after `pos` that starts one of the scanner's opening brackets or a digit
// (ASCII or full-width), or `n`: the places where a scanner match or a damaged shape's digits
// begin. One pass finds both, where searching for each apart reads the text twice.
std::size_t next_open_or_digit(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__SSE2__)
  auto splat = [](unsigned c) { return _mm_set1_epi8(static_cast<char>(c)); };
  const __m128i square = splat('['), round = splat('('), e3 = splat(0xE3), x80 = splat(0x80),
                x94 = splat(0x94), x90 = splat(0x90), ef = splat(0xEF), xbc = splat(0xBC),
                x88 = splat(0x88), zero = splat('0'), nine = splat(9);
  for (; pos + 18 <= n; pos += 16) {
    auto load = [&](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    };
    const __m128i a = load(pos);
    const __m128i offset = _mm_sub_epi8(a, zero);
    __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, square), _mm_cmpeq_epi8(a, round)),
                                 _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset));
    // The two bytes after a lead byte are read only where one of the two leads is: most of a
    // Chinese text's characters start with neither.
    const __m128i lead_e3 = _mm_cmpeq_epi8(a, e3), lead_ef = _mm_cmpeq_epi8(a, ef);
    if (_mm_movemask_epi8(_mm_or_si128(lead_e3, lead_ef)) != 0) {
      const __m128i b = load(pos + 1), c = load(pos + 2);
      const __m128i cjk =
          _mm_and_si128(_mm_and_si128(lead_e3, _mm_cmpeq_epi8(b, x80)),
                        _mm_or_si128(_mm_cmpeq_epi8(c, x94), _mm_cmpeq_epi8(c, x90)));
      // （ and the full-width digits share their first two bytes.
      const __m128i wide_offset = _mm_sub_epi8(c, x90);
      const __m128i wide =
          _mm_and_si128(_mm_and_si128(lead_ef, _mm_cmpeq_epi8(b, xbc)),
                        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(wide_offset, nine), wide_offset),
                                     _mm_cmpeq_epi8(c, x88)));
      found = _mm_or_si128(found, _mm_or_si128(cjk, wide));
    }
    const int mask = _mm_movemask_epi8(found);
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  const Stretch whole{bytes, 0, n, n};
  int value = 0;
  for (; pos < n; ++pos) {
    if (token_open_at(text, pos) != 0 || whole.digit_at(pos, &value) != 0) return pos;
  }
  return n;
}

}  // namespace

std::optional<TokenMatch> next_token_match(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
  TokenMatch m;
  for (std::size_t i = next_open_or_digit(text, from); i < n; i = next_open_or_digit(text, i + 1)) {
    const std::size_t open_len = token_open_at(text, i);
    if (open_len != 0 && match_at_open(text, i, open_len, m)) return m;
  }
  return std::nullopt;
}

std::optional<TokenNumber> token_number(std::string_view inner) {
  // Most inner parts are a category character and ASCII digits, as minted.
  if (inner.size() > 3 && inner.size() <= 3 + kMaxKeyDigits) {
    const char32_t code = three_byte(at(inner, 0), at(inner, 1), at(inner, 2));
    std::uint64_t number = 0;
    std::size_t p = 3;
    while (p < inner.size() && is_ascii_digit(at(inner, p)))
      number = number * 10 + (at(inner, p++) - '0');
    if (p == inner.size() && in_code_range(code)) return TokenNumber{code, number};
  }
  // Every category-range character takes three bytes.
  std::size_t len = 0;
  auto cp = decode_at(inner, 0, &len);
  if (!cp || !in_code_range(*cp)) return std::nullopt;
  std::size_t p = len;
  while (p < inner.size() && !is_ascii_digit(at(inner, p))) {
    auto blank = decode_at(inner, p, &len);
    if (!blank || !is_white_space(*blank)) break;
    p += len;
  }
  const Stretch digits_of{reinterpret_cast<const unsigned char*>(inner.data()), 0, inner.size(),
                          inner.size()};
  std::uint64_t number = 0;
  std::size_t digits = 0;
  int value = 0;
  while (p < inner.size() && (len = digits_of.digit_at(p, &value)) != 0) {
    if (++digits > kMaxKeyDigits) return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(value);
    p += len;
  }
  if (digits == 0 || p != inner.size()) return std::nullopt;
  return TokenNumber{*cp, number};
}

std::string key_text(TokenNumber key) {
  std::string out;
  utf8_append(out, key.code);
  if (key.number < 10) out += '0';
  char digits[20];
  auto end = std::to_chars(digits, digits + sizeof digits, key.number).ptr;
  out.append(digits, end);
  return out;
}

std::optional<std::string> normalised_token_key(std::string_view inner) {
  if (auto key = token_number(inner)) return key_text(*key);
  return std::nullopt;
}

namespace token_forms_internal {

bool next_damaged(std::string_view t, std::size_t lo, std::size_t hi, std::size_t& pos,
                  DamagedToken& out) {
  const Stretch s{reinterpret_cast<const unsigned char*>(t.data()), lo, hi, t.size()};
  while (pos < hi) {
    const std::size_t d = s.next_digit(pos);
    if (d >= hi) break;
    if (damaged_at_digits(s, d, pos, out)) return true;
  }
  pos = hi;
  return false;
}

Shape next_shape(std::string_view t, ShapeSearch& at, TokenMatch& match, DamagedToken& damaged) {
  const std::size_t n = t.size();
  const Stretch s{reinterpret_cast<const unsigned char*>(t.data()), at.lo, n, n};
  while (at.pos < n) {
    const std::size_t p = next_open_or_digit(t, at.pos);
    if (p >= n) break;
    if (const std::size_t open_len = token_open_at(t, p)) {
      if (match_at_open(t, p, open_len, match)) {
        at.pos = at.lo = match.end;
        return Shape::match;
      }
      at.pos = p + 1;
      continue;
    }
    // A damaged shape never reaches past a scanner match that starts after its digits (it ends
    // in blanks and a closing bracket), so the stretch it is looked for in can run to the end.
    if (damaged_at_digits(s, p, at.pos, damaged)) return Shape::damaged;
  }
  at.pos = n;
  return Shape::none;
}

}  // namespace token_forms_internal

}  // namespace qr
