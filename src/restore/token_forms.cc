#include "restore/token_forms.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "domain/category.h"
#include "restore/restore.h"

namespace qr {

namespace {

inline unsigned char at(std::string_view t, std::size_t i) {
  return static_cast<unsigned char>(t[i]);
}

bool in_code_range(char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FA5; }

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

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
  auto cp = utf8_decode(t, p, &len);
  if (!cp) return Attempt::undecided;
  if (!in_code_range(*cp)) {
    return is_white_space(*cp) ? Attempt::undecided : Attempt::no_match;
  }
  const std::size_t inner_start = p;
  p += len;
  std::size_t digits = 0;
  while (p < n && is_ascii_digit(at(t, p))) ++p, ++digits;
  if (p >= n) return Attempt::no_match;
  if (std::size_t close_len = token_close_at(t, p)) {
    if (digits < 2) return Attempt::no_match;
    m = {open, p + close_len, inner_start, p};
    return Attempt::match;
  }
  if (at(t, p) < 0x80) return is_ascii_space(at(t, p)) ? Attempt::undecided : Attempt::no_match;
  cp = utf8_decode(t, p, &len);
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
  return true;
}

// ---- damaged shapes ---------------------------------------------------------------------------

constexpr std::array<char32_t, 16> kOpenBrackets = {U'(',  U'[',  U'{',  U'<',  U'〔', U'【',
                                                    U'（', U'「', U'『', U'〈', U'《', U'〖',
                                                    U'〘', U'［', U'｛', U'＜'};
constexpr std::array<char32_t, 16> kCloseBrackets = {U')',  U']',  U'}',  U'>',  U'〕', U'】',
                                                     U'）', U'」', U'』', U'〉', U'》', U'〗',
                                                     U'〙', U'］', U'｝', U'＞'};

template <std::size_t N>
bool is_one_of(char32_t cp, const std::array<char32_t, N>& set) {
  for (char32_t c : set) {
    if (c == cp) return true;
  }
  return false;
}

// The code point that ends at byte `end` (1 to 4 bytes back), with its start in `start`.
std::optional<char32_t> char_before(std::string_view t, std::size_t end, std::size_t* start) {
  std::size_t s = end;
  while (s > 0 && end - s < 4) {
    --s;
    if ((at(t, s) & 0xC0) != 0x80) break;
  }
  std::size_t len = 0;
  auto cp = s < end ? utf8_decode(t, s, &len) : std::nullopt;
  if (!cp || s + len != end) return std::nullopt;
  *start = s;
  return cp;
}

// Blanks an outside service may put inside a token.
bool is_blank(char32_t cp) { return cp == U' ' || cp == U'\t' || cp == 0xA0 || cp == 0x3000; }

std::size_t skip_blanks_back(std::string_view t, std::size_t end) {
  std::size_t s = 0;
  while (end > 0) {
    auto cp = char_before(t, end, &s);
    if (!cp || !is_blank(*cp)) break;
    end = s;
  }
  return end;
}

std::size_t skip_blanks_forward(std::string_view t, std::size_t pos) {
  std::size_t len = 0;
  while (pos < t.size()) {
    auto cp = utf8_decode(t, pos, &len);
    if (!cp || !is_blank(*cp)) break;
    pos += len;
  }
  return pos;
}

// A digit of a damaged token at `i`: ASCII or full-width (U+FF10–U+FF19). Gives its value and
// byte length.
bool digit_at(std::string_view t, std::size_t i, int* value, std::size_t* len) {
  unsigned char c = at(t, i);
  if (is_ascii_digit(c)) {
    *value = c - '0';
    *len = 1;
    return true;
  }
  if (c == 0xEF && i + 3 <= t.size() && at(t, i + 1) == 0xBC && at(t, i + 2) >= 0x90 &&
      at(t, i + 2) <= 0x99) {
    *value = at(t, i + 2) - 0x90;
    *len = 3;
    return true;
  }
  return false;
}

// The longest number a key keeps; longer digit runs are not tokens.
constexpr std::size_t kMaxKeyDigits = 18;

// The code and the number with at least two digits. Written by hand: minting scans every
// document of a batch for these keys, one per digit run after a category-like character.
std::string make_key(std::string_view code, std::uint64_t number) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  std::string key;
  key.reserve(code.size() + 2 + static_cast<std::size_t>(end - digits));
  key.append(code);
  if (number < 10) key.push_back('0');
  key.append(digits, end);
  return key;
}

// Plain text between tokens is most of a returned text, so both searches below skip it sixteen
// bytes at a time where the processor allows.

// The first byte at or after `pos` that can begin a digit of a damaged token (an ASCII digit, or
// the lead byte of a full-width one), or `n`.
std::size_t next_digit_lead(const unsigned char* bytes, std::size_t pos, std::size_t n) {
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i full_width = _mm_set1_epi8(static_cast<char>(0xEF));
  for (; pos + 16 <= n; pos += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    __m128i offset = _mm_sub_epi8(v, zero);
    __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);
    int mask = _mm_movemask_epi8(_mm_or_si128(digit, _mm_cmpeq_epi8(v, full_width)));
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; pos < n; ++pos) {
    unsigned char c = bytes[pos];
    if (static_cast<unsigned char>(c - '0') < 10 || c == 0xEF) return pos;
  }
  return n;
}

// The first of the scanner's opening brackets (〔 【 [ ( （) at or after `pos`, or `n`.
std::size_t next_token_open(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  // Compares each byte and the two after it, so only real brackets stop the search; Chinese
  // punctuation shares their lead bytes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  auto splat = [](unsigned c) { return _mm_set1_epi8(static_cast<char>(c)); };
  const __m128i square = splat('['), round = splat('('), e3 = splat(0xE3), x80 = splat(0x80),
                x94 = splat(0x94), x90 = splat(0x90), ef = splat(0xEF), xbc = splat(0xBC),
                x88 = splat(0x88);
  for (; pos + 18 <= n; pos += 16) {
    auto load = [&](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    };
    __m128i a = load(pos), b = load(pos + 1), c = load(pos + 2);
    __m128i ascii = _mm_or_si128(_mm_cmpeq_epi8(a, square), _mm_cmpeq_epi8(a, round));
    __m128i cjk = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, e3), _mm_cmpeq_epi8(b, x80)),
                                _mm_or_si128(_mm_cmpeq_epi8(c, x94), _mm_cmpeq_epi8(c, x90)));
    __m128i wide = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, ef), _mm_cmpeq_epi8(b, xbc)),
                                 _mm_cmpeq_epi8(c, x88));
    int mask = _mm_movemask_epi8(_mm_or_si128(ascii, _mm_or_si128(cjk, wide)));
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; pos < n; ++pos) {
    if (token_open_at(text, pos) != 0) return pos;
  }
  return n;
}

}  // namespace

std::optional<TokenMatch> next_token_match(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
  for (std::size_t i = next_token_open(text, from); i < n; i = next_token_open(text, i + 1)) {
    std::size_t open_len = token_open_at(text, i);
    TokenMatch m;
    switch (match_simple_shape(text, i, open_len, m)) {
      case Attempt::match:
        return m;
      case Attempt::no_match:
        break;
      case Attempt::undecided:
        if (match_with_scanner(text, i, m)) return m;
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> normalised_token_key(std::string_view inner) {
  std::size_t len = 0;
  auto cp = inner.empty() ? std::nullopt : utf8_decode(inner, 0, &len);
  if (!cp || !in_code_range(*cp)) return std::nullopt;
  std::string_view code = inner.substr(0, len);
  std::size_t p = len;
  while (p < inner.size()) {
    auto blank = utf8_decode(inner, p, &len);
    if (!blank || !is_white_space(*blank)) break;
    p += len;
  }
  std::uint64_t number = 0;
  std::size_t digits = 0;
  int value = 0;
  while (p < inner.size() && digit_at(inner, p, &value, &len)) {
    if (++digits > kMaxKeyDigits) return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(value);
    p += len;
  }
  if (digits == 0 || p != inner.size()) return std::nullopt;
  return make_key(code, number);
}

namespace token_forms_internal {

bool next_damaged(std::string_view t, std::size_t& pos, DamagedToken& out) {
  const std::size_t n = t.size();
  int value = 0;
  std::size_t len = 0;
  while (pos < n) {
    // The next digit run.
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
    std::size_t d = next_digit_lead(bytes, pos, n);
    if (d >= n) break;
    if (!digit_at(t, d, &value, &len)) {
      pos = d + 1;
      continue;
    }
    std::size_t e = d;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    while (e < n && digit_at(t, e, &value, &len)) {
      number = number * 10 + static_cast<std::uint64_t>(value);
      ++digits;
      e += len;
    }
    pos = e;
    if (digits > kMaxKeyDigits) continue;

    // A category-range character before it, blanks allowed in between.
    std::size_t code_start = 0;
    std::size_t code_end = skip_blanks_back(t, d);
    auto code = char_before(t, code_end, &code_start);
    if (!code || !in_code_range(*code)) continue;

    std::size_t open_start = 0;
    std::size_t before_open = skip_blanks_back(t, code_start);
    auto open = char_before(t, before_open, &open_start);
    std::size_t close_at = skip_blanks_forward(t, e);
    std::size_t close_len = 0;
    auto close = close_at < n ? utf8_decode(t, close_at, &close_len) : std::nullopt;
    const bool bracketed =
        open && is_one_of(*open, kOpenBrackets) && close && is_one_of(*close, kCloseBrackets);
    if (!bracketed && digits < 2) continue;

    out.start = bracketed ? open_start : code_start;
    out.end = bracketed ? close_at + close_len : e;
    out.key = make_key(t.substr(code_start, code_end - code_start), number);
    pos = out.end;
    return true;
  }
  pos = n;
  return false;
}

}  // namespace token_forms_internal

void collect_token_keys(std::string_view text, TextSet& keys) {
  for_each_damaged_token(text, [&](const DamagedToken& token) {
    std::size_t len = 0;
    utf8_decode(token.key, 0, &len);
    if (category_from_code(token.key.substr(0, len))) keys.insert(token.key);
  });
}

}  // namespace qr
