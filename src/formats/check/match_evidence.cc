#include "formats/check/match_evidence.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "formats/check/escaped_text.h"
#include "formats/text_decode.h"

namespace qr {
namespace {

constexpr std::size_t kContextChars = 24;
// Bytes read around a match of a form written in ASCII (percent, `_xHHHH_`, references).
constexpr std::size_t kContextBytes = 64;

// One character read next to a match: its code point, its bytes, whether it is text (the
// reading goes on) or ends the reading, and its evidence in bits.
struct Step {
  char32_t cp = 0;
  std::size_t bytes = 0;
  bool text = false;
  double bits = 0;
};

// A class of what is read next to a match. The evidence it gives is the log-likelihood ratio of
// the two explanations: text stored in the part (`in_text`, how often that class follows or
// precedes a stored string; the shares of one list add up to 1) against random bytes
// (`in_random`, the share of all values having it). The ratio's mean under random bytes is 1,
// so a reading scores s bits or more by chance with a probability below 2^-s, however long it
// goes on. Classes with less evidence than chance count negative.
struct Odds {
  double in_text;
  double in_random;
  bool text;
  double bits() const { return std::log2(in_text / in_random); }
};

Step step_of(char32_t cp, std::size_t bytes, const Odds& odds) {
  return {cp, bytes, odds.text, odds.bits()};
}

// 16-bit units: a third of all values are CJK ideographs, 98 are ASCII text.
Step classify_utf16(char32_t u) {
  constexpr double k = 65536;
  static constexpr Odds kIdeograph{0.4, 20992 / k, true}, kAscii{0.1, 98 / k, true},
      kPunctuation{0.1, 182 / k, true}, kLatin{0.01, 432 / k, true}, kNul{0.1, 1 / k, false},
      kControl{0.1, 29 / k, false}, kOther{0.19, 43802 / k, false};
  if (u == 0) return step_of(u, 2, kNul);
  if (u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && u <= 0x7E)) return step_of(u, 2, kAscii);
  if (u < 0x20) return step_of(u, 2, kControl);
  if ((u >= 0x3000 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF5E) ||
      (u >= 0x2010 && u <= 0x2027)) {
    return step_of(u, 2, kPunctuation);
  }
  if (u >= 0x00A0 && u <= 0x024F) return step_of(u, 2, kLatin);
  if (u >= 0x4E00 && u <= 0x9FFF) return step_of(u, 2, kIdeograph);
  return step_of(u, 2, kOther);
}

// UTF-8: the chance that random bytes starting here form a character of the class.
constexpr Odds kUtf8Invalid{0.075, 0.463, false};

Step classify_utf8(char32_t cp, std::size_t len) {
  static constexpr Odds kAscii{0.3, 98 / 256.0, true}, kIdeograph{0.4, 0.00125, true},
      kThreeByte{0.05, 0.0024, true}, kTwoByte{0.02, 0.029, true}, kFourByte{0.005, 0.0003, true},
      kNul{0.1, 1 / 256.0, false}, kControl{0.05, 30 / 256.0, false};
  if (cp == 0) return step_of(cp, len, kNul);
  if (cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp <= 0x7E)) {
    return step_of(cp, len, kAscii);
  }
  if (cp < 0x20 || cp == 0x7F) return step_of(cp, len, kControl);
  if (len == 2) return step_of(cp, len, kTwoByte);
  if (len == 4) return step_of(cp, len, kFourByte);
  return step_of(cp, len, (cp >= 0x4E00 && cp <= 0x9FFF) ? kIdeograph : kThreeByte);
}

// GB18030: a character is one byte (ASCII), two (a lead 81-FE and a trail 40-7E or 80-FE) or four
// (81-FE, 30-39, 81-FE, 30-39). The chance that random bytes starting here form one of a class:
// half of all bytes are ASCII, 126 * 190 of the 65536 byte pairs are two-byte characters, of
// which about 20900 are ideographs.
Step classify_gb18030(char32_t cp, std::size_t len) {
  static constexpr Odds kAscii{0.3, 98 / 256.0, true}, kNul{0.1, 1 / 256.0, false},
      kControl{0.05, 29 / 256.0, false}, kIdeograph{0.4, 20900 / 65536.0, true},
      kOtherPair{0.07, 3040 / 65536.0, true}, kFourByte{0.005, 0.00037, true};
  if (len == 4) return step_of(cp, len, kFourByte);
  if (len == 2) return step_of(cp, len, (cp >= 0x4E00 && cp <= 0x9FFF) ? kIdeograph : kOtherPair);
  if (cp == 0) return step_of(cp, len, kNul);
  if (cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp <= 0x7E)) {
    return step_of(cp, len, kAscii);
  }
  return step_of(cp, len, kControl);
}
constexpr Odds kGb18030Invalid{0.075, 0.134, false};

unsigned byte_at(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }

bool is_gb_lead(unsigned c) { return c >= 0x81 && c <= 0xFE; }
bool is_gb_trail(unsigned c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }
bool is_gb_digit(unsigned c) { return c >= 0x30 && c <= 0x39; }

// The length of the GB18030 character at `pos`, or 0 when the bytes there form none.
std::size_t gb18030_length(std::string_view b, std::size_t pos) {
  const unsigned a = byte_at(b, pos);
  if (a < 0x80) return 1;
  if (!is_gb_lead(a) || pos + 2 > b.size()) return 0;
  if (is_gb_trail(byte_at(b, pos + 1))) return 2;
  if (pos + 4 <= b.size() && is_gb_digit(byte_at(b, pos + 1)) && is_gb_lead(byte_at(b, pos + 2)) &&
      is_gb_digit(byte_at(b, pos + 3))) {
    return 4;
  }
  return 0;
}

Step gb18030_step(std::string_view b, std::size_t at, std::size_t len, TextDecoder& gb18030) {
  if (len == 0) return step_of(0xFFFD, 1, kGb18030Invalid);
  const std::string text = gb18030.decode_with(b.substr(at, len));
  std::size_t n = 0;
  const auto cp = utf8_decode(text, 0, &n);
  return classify_gb18030(cp ? *cp : U'\uFFFD', len);
}

// Reading backward, a byte below 0x80 is taken as ASCII and anything else as the trail of a
// two-byte character (a four-byte one ends in an ASCII digit).
std::optional<Step> gb18030_step_at(std::string_view b, std::size_t pos, bool forward,
                                    TextDecoder& gb18030) {
  if (forward) {
    if (pos >= b.size()) return std::nullopt;
    return gb18030_step(b, pos, gb18030_length(b, pos), gb18030);
  }
  if (pos == 0) return std::nullopt;
  if (byte_at(b, pos - 1) < 0x80) return gb18030_step(b, pos - 1, 1, gb18030);
  if (pos >= 2 && is_gb_lead(byte_at(b, pos - 2)) && is_gb_trail(byte_at(b, pos - 1))) {
    return gb18030_step(b, pos - 2, 2, gb18030);
  }
  return step_of(0xFFFD, 1, kGb18030Invalid);
}

std::uint32_t read_uint(std::string_view b, std::size_t at, std::size_t width, bool le) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const auto byte = static_cast<unsigned char>(b[at + (le ? width - 1 - k : k)]);
    v = v << 8 | byte;
  }
  return v;
}

// What a side is read in: the form, and for GB18030 the decoder both sides share (one converter
// per match rather than one per character read).
struct Reading {
  OriginalForm form;
  TextDecoder* gb18030 = nullptr;  // set when `form` is kGb18030
};

// The next character of `form` at `pos` reading forward, or backward ending at `pos`.
std::optional<Step> step_at(std::string_view b, std::size_t pos, const Reading& reading,
                            bool forward) {
  const OriginalForm form = reading.form;
  if (form == OriginalForm::kGb18030) {
    assert(reading.gb18030 != nullptr);
    return gb18030_step_at(b, pos, forward, *reading.gb18030);
  }
  if (is_utf16(form)) {
    if (forward ? pos + 2 > b.size() : pos < 2) return std::nullopt;
    const std::size_t at = forward ? pos : pos - 2;
    return classify_utf16(read_uint(b, at, 2, form == OriginalForm::kUtf16Le));
  }
  if (forward) {
    if (pos >= b.size()) return std::nullopt;
    std::size_t len = 1;
    const auto cp = utf8_decode(b, pos, &len);
    if (!cp) return step_of(0xFFFD, 1, kUtf8Invalid);
    return classify_utf8(*cp, len);
  }
  for (std::size_t k = 1; k <= 4 && k <= pos; ++k) {
    std::size_t len = 0;
    const auto cp = utf8_decode(b, pos - k, &len);
    if (cp && len == k) return classify_utf8(*cp, len);
  }
  return pos == 0 ? std::nullopt : std::optional<Step>(step_of(0xFFFD, 1, kUtf8Invalid));
}

struct Side {
  std::vector<char32_t> chars;  // in reading order (backward for the side before)
  std::size_t units = 0;        // bytes read
  double bits = 0;              // the text read and what ended it
};

Side read_side(std::string_view b, std::size_t pos, const Reading& reading, bool forward) {
  Side side;
  while (side.chars.size() < kContextChars) {
    const auto step = step_at(b, forward ? pos + side.units : pos - side.units, reading, forward);
    if (!step) break;  // the part's edge: no evidence either way
    side.bits += step->bits;
    if (!step->text) break;
    side.chars.push_back(step->cp);
    side.units += step->bytes;
  }
  return side;
}

// A length field right before a string that starts with the match and ends where the text after
// it ends: a count of characters or bytes, as 16 or 32 bits in the form's byte order, possibly
// with one flag byte between (as spreadsheet strings have), or as one byte. Stored strings often
// have one (0.3 of them, say); random bytes pass one of these tests with a chance of about 6e-5
// for the wide fields and 2/256 for the byte.
double length_field_bits(std::string_view b, std::size_t start, std::size_t string_bytes,
                         std::size_t string_chars, OriginalForm form) {
  const bool le = form != OriginalForm::kUtf16Be;
  const auto equals = [&](std::uint32_t v) { return v == string_bytes || v == string_chars; };
  if ((start >= 2 && equals(read_uint(b, start - 2, 2, le))) ||
      (start >= 3 && equals(read_uint(b, start - 3, 2, le))) ||
      (start >= 4 && equals(read_uint(b, start - 4, 4, le)))) {
    return std::log2(0.3 / 6.1e-5);
  }
  if (start >= 1 && !is_utf16(form) && equals(static_cast<unsigned char>(b[start - 1]))) {
    return std::log2(0.3 / (2 / 256.0));
  }
  return 0;
}

// The text around a match of a form written in ASCII, read through its escapes once.
std::string decode_ascii_form(std::string_view text) {
  auto reading = decode_escapes(text);
  return reading ? std::move(reading->text) : std::string(text);
}

// Whether the bytes of a GB18030 match, widened to whole UTF-8 characters, are UTF-8 holding an
// ideograph: there the match is a chance alignment of the bytes of other characters (UTF-8
// Chinese text read as GB18030 reads as Chinese too), while a name stored in GB18030 is such
// UTF-8 almost never.
bool reads_as_utf8_chinese(std::string_view b, std::size_t start, std::size_t end) {
  std::size_t pos = start;
  while (pos > 0 && start - pos < 3 && (byte_at(b, pos) & 0xC0) == 0x80) --pos;
  bool ideograph = false;
  while (pos < end) {
    std::size_t len = 0;
    const auto cp = utf8_decode(b, pos, &len);
    if (!cp) return false;
    ideograph = ideograph || (*cp >= 0x4E00 && *cp <= 0x9FFF);
    pos += len;
  }
  return ideograph;
}

// A form written in ASCII is long (nine bytes per Chinese character when percent-encoded): its
// own bytes are the evidence, and the printable ASCII around it is read for the matcher.
MatchContext ascii_form_context(std::string_view b, std::size_t start, std::size_t end,
                                OriginalForm form, std::string_view original) {
  const auto printable = [](char c) { return c >= 0x20 && c <= 0x7E; };
  std::size_t from = start, to = end;
  while (from > 0 && start - from < kContextBytes && printable(b[from - 1])) --from;
  while (to < b.size() && to - end < kContextBytes && printable(b[to])) ++to;
  MatchContext c;
  c.text = decode_ascii_form(b.substr(from, start - from));
  c.hit_start = c.text.size();
  c.text += original;
  c.hit_end = c.text.size();
  c.text += decode_ascii_form(b.substr(end, to - end));
  c.evidence_bits = 8.0 * static_cast<double>(end - start) + static_cast<double>(to - from);
  return c;
}

}  // namespace

MatchContext context_of_match(std::string_view bytes, std::size_t start, std::size_t end,
                              OriginalForm form, std::string_view original) {
  if (form != OriginalForm::kUtf8 && form != OriginalForm::kGb18030 && !is_utf16(form)) {
    return ascii_form_context(bytes, start, end, form, original);
  }
  std::optional<TextDecoder> gb18030;
  if (form == OriginalForm::kGb18030) gb18030.emplace("gb18030");
  const Reading reading{form, gb18030 ? &*gb18030 : nullptr};
  const Side before = read_side(bytes, start, reading, /*forward=*/false);
  const Side after = read_side(bytes, end, reading, /*forward=*/true);
  MatchContext c;
  for (auto it = before.chars.rbegin(); it != before.chars.rend(); ++it) utf8_append(c.text, *it);
  c.hit_start = c.text.size();
  c.text += original;
  c.hit_end = c.text.size();
  for (const char32_t cp : after.chars) utf8_append(c.text, cp);

  // Before the match: the text read there and what ended it, or a length field saying that a
  // string starts with the match (its bytes can read as a character too: a count's high byte and a
  // flag byte make U+0100), whichever says more. Taking the larger of two scores at most doubles
  // the chance of reaching a threshold: one bit more is asked for it.
  const std::size_t string_bytes = end - start + after.units;
  const std::size_t string_chars = utf8_char_count(original) + after.chars.size();
  const double before_bits =
      std::max(before.bits, length_field_bits(bytes, start, string_bytes, string_chars, form));
  c.evidence_bits = 8.0 * static_cast<double>(end - start) + before_bits + after.bits;
  if (form == OriginalForm::kGb18030 && reads_as_utf8_chinese(bytes, start, end)) {
    c.evidence_bits = 0;
  }
  return c;
}

double binary_evidence_needed(std::size_t original_count) {
  // 2^36 bytes searched, three short forms per original (UTF-16 of either byte order and
  // GB18030), one bit for the larger of two readings before the match.
  return 37.0 + std::log2(3.0 * static_cast<double>(std::max<std::size_t>(original_count, 1)));
}

}  // namespace qr
