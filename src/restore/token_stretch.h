// The byte-level reading shared by the search for damaged token shapes (restore) and minting's
// scan for numbers already shown as tokens: brackets, blanks and digits recognised from their
// bytes over a stretch of text. Internal to src/restore.
#ifndef QR_RESTORE_TOKEN_STRETCH_H_
#define QR_RESTORE_TOKEN_STRETCH_H_

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qr::token_forms_internal {

// The code point of a well-formed three-byte character in bytes c0 c1 c2, or 0.
inline char32_t three_byte(unsigned char c0, unsigned char c1, unsigned char c2) {
  if ((c0 & 0xF0) != 0xE0 || (c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return 0;
  const char32_t cp = (char32_t{c0} & 0x0F) << 12 | (char32_t{c1} & 0x3F) << 6 | (c2 & 0x3F);
  if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;  // overlong or a surrogate
  return cp;
}

// The characters a token's category character may be (every category code is one of them).
inline bool in_code_range(char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FA5; }

inline bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Every character these shapes are made of (brackets, blanks, digits, the category character)
// is recognised from its bytes; the results are those of decoding the text character by
// character, because the decoder accepts exactly these byte sequences for these characters.

enum BracketSide : std::uint8_t { kNotBracket = 0, kOpening = 1, kClosing = 2 };

// Brackets may come back as any of these pairs. The table is indexed by a compact position:
// ASCII, then U+3000–U+303F, then U+FF00–U+FF5F (every bracket sits in one of the three).
inline constexpr std::size_t kAsciiEnd = 0x80, kCjkEnd = kAsciiEnd + 0x40,
                             kWideEnd = kCjkEnd + 0x60;

constexpr std::size_t compact_position(char32_t cp) {
  if (cp < 0x80) return cp;
  if (cp >= 0x3000 && cp < 0x3040) return kAsciiEnd + (cp - 0x3000);
  if (cp >= 0xFF00 && cp < 0xFF60) return kCjkEnd + (cp - 0xFF00);
  return kWideEnd;
}

inline constexpr std::array<std::uint8_t, kWideEnd + 1> kBracketSides = [] {
  std::array<std::uint8_t, kWideEnd + 1> t{};
  for (char32_t c : {U'(', U'[', U'{', U'<', U'〔', U'【', U'（', U'「', U'『', U'〈', U'《', U'〖',
                     U'〘', U'［', U'｛', U'＜'}) {
    t[compact_position(c)] = kOpening;
  }
  for (char32_t c : {U')', U']', U'}', U'>', U'〕', U'】', U'）', U'」', U'』', U'〉', U'》', U'〗',
                     U'〙', U'］', U'｝', U'＞'}) {
    t[compact_position(c)] = kClosing;
  }
  t[kWideEnd] = kNotBracket;
  return t;
}();

// The bytes [lo, hi) of a text, searched as if they were the whole text (nothing before `lo` or
// from `hi` on is looked at), so that the stretches between scanner matches can be searched
// in place.
struct Stretch {
  const unsigned char* b;
  std::size_t lo;
  std::size_t hi;
  std::size_t n;  // the whole text's size: vector loads may read up to here

  // The three-byte character that ends at `end`, or 0.
  char32_t three_byte_before(std::size_t end) const {
    return end - lo >= 3 ? three_byte(b[end - 3], b[end - 2], b[end - 1]) : 0;
  }

  // Byte length of a blank an outside service may put inside a token (space, tab, no-break
  // space, ideographic space) that ends at `end`, or 0.
  std::size_t blank_before(std::size_t end) const {
    const std::size_t room = end - lo;
    if (room >= 1 && (b[end - 1] == ' ' || b[end - 1] == '\t')) return 1;
    if (room >= 2 && b[end - 2] == 0xC2 && b[end - 1] == 0xA0) return 2;
    if (room >= 3 && b[end - 3] == 0xE3 && b[end - 2] == 0x80 && b[end - 1] == 0x80) return 3;
    return 0;
  }

  // The same for a blank that starts at `i`.
  std::size_t blank_at(std::size_t i) const {
    const std::size_t room = hi - i;
    if (room >= 1 && (b[i] == ' ' || b[i] == '\t')) return 1;
    if (room >= 2 && b[i] == 0xC2 && b[i + 1] == 0xA0) return 2;
    if (room >= 3 && b[i] == 0xE3 && b[i + 1] == 0x80 && b[i + 2] == 0x80) return 3;
    return 0;
  }

  // Byte length of an opening bracket that ends at `end`, or 0.
  std::size_t opening_before(std::size_t end) const {
    if (end == lo) return 0;
    if (b[end - 1] < 0x80) return kBracketSides[b[end - 1]] == kOpening ? 1 : 0;
    return kBracketSides[compact_position(three_byte_before(end))] == kOpening ? 3 : 0;
  }

  // Byte length of a closing bracket that starts at `i`, or 0.
  std::size_t closing_at(std::size_t i) const {
    if (i >= hi) return 0;
    if (b[i] < 0x80) return kBracketSides[b[i]] == kClosing ? 1 : 0;
    if (hi - i < 3) return 0;
    return kBracketSides[compact_position(three_byte(b[i], b[i + 1], b[i + 2]))] == kClosing ? 3
                                                                                             : 0;
  }

  // Whether a placeholder bracket (〔 〕 【 】, U+3010, U+3011, U+3014, U+3015) starts at `i`.
  bool placeholder_bracket_at(std::size_t i) const {
    return hi - i >= 3 && b[i] == 0xE3 && b[i + 1] == 0x80 &&
           (b[i + 2] == 0x90 || b[i + 2] == 0x91 || b[i + 2] == 0x94 || b[i + 2] == 0x95);
  }

  // A digit of a damaged token at `i`: ASCII or full-width (U+FF10–U+FF19). Gives its value
  // and byte length, or 0.
  std::size_t digit_at(std::size_t i, int* value) const {
    const unsigned char c = b[i];
    if (is_ascii_digit(c)) {
      *value = c - '0';
      return 1;
    }
    if (c == 0xEF && hi - i >= 3 && b[i + 1] == 0xBC && b[i + 2] >= 0x90 && b[i + 2] <= 0x99) {
      *value = b[i + 2] - 0x90;
      return 3;
    }
    return 0;
  }

  // The end of the ASCII digits from `i` on (at most `hi`), sixteen bytes at a time where the
  // processor allows: phone, card and identity numbers are long runs.
  std::size_t ascii_digits_end(std::size_t i) const {
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (; i + 16 <= hi; i += 16) {
      const __m128i offset =
          _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), zero);
      const int digit = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset));
      if (digit != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~digit));
    }
#endif
    while (i < hi && is_ascii_digit(b[i])) ++i;
    return i;
  }

  // The first digit at or after `pos`, or `hi`. Plain text is most of a returned text, so the
  // search skips it sixteen bytes at a time where the processor allows; each byte is compared
  // with the two after it, so the full-width punctuation of Chinese text, which shares the
  // full-width digits' lead byte, does not stop it.
  std::size_t next_digit(std::size_t pos) const {
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i ef = _mm_set1_epi8(static_cast<char>(0xEF));
    const __m128i bc = _mm_set1_epi8(static_cast<char>(0xBC));
    const __m128i wide_zero = _mm_set1_epi8(static_cast<char>(0x90));
    auto load = [&](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    };
    for (; pos < hi && pos + 18 <= n; pos += 16) {
      const __m128i a = load(pos);
      const __m128i offset = _mm_sub_epi8(a, zero);
      int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset));
      const __m128i lead = _mm_cmpeq_epi8(a, ef);
      if (_mm_movemask_epi8(lead) != 0) {
        const __m128i wide_offset = _mm_sub_epi8(load(pos + 2), wide_zero);
        const __m128i wide_digit = _mm_cmpeq_epi8(_mm_min_epu8(wide_offset, nine), wide_offset);
        mask |= _mm_movemask_epi8(
            _mm_and_si128(_mm_and_si128(lead, _mm_cmpeq_epi8(load(pos + 1), bc)), wide_digit));
      }
      if (mask == 0) continue;
      // A full-width digit straddling `hi` is not one; look on from it byte by byte.
      pos += static_cast<std::size_t>(__builtin_ctz(mask));
      if (pos >= hi) return hi;
      int value = 0;
      if (digit_at(pos, &value) != 0) return pos;
      break;
    }
#endif
    int value = 0;
    for (; pos < hi; ++pos) {
      if (digit_at(pos, &value) != 0) return pos;
    }
    return hi;
  }
};

}  // namespace qr::token_forms_internal

#endif  // QR_RESTORE_TOKEN_STRETCH_H_
