#include "formats/match_evidence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"

namespace qr {
namespace {

constexpr std::size_t kContextChars = 24;
// Bytes read around a match of a form written in ASCII (percent, `_xHHHH_`, references).
constexpr std::size_t kContextBytes = 64;

// One character read next to a match: its code point, its bytes, and the bits it adds (0: it is
// no text and ends the reading; `stop_bits` then says how well it delimits a string).
struct Step {
  char32_t cp = 0;
  std::size_t bytes = 0;
  double bits = 0;
  double stop_bits = 0;
};

// Under uniformly random 16-bit units: a third of all values are CJK ideographs (1 bit), 98 are
// ASCII text (9 bits), some 300 are CJK and general punctuation (8 bits).
Step classify_utf16(char32_t u) {
  Step s{u, 2, 0, 0};
  if (u == 0) {
    s.stop_bits = 16;
  } else if (u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && u <= 0x7E)) {
    s.bits = 9;
  } else if (u < 0x20) {
    s.stop_bits = 11;
  } else if ((u >= 0x3000 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF5E) ||
             (u >= 0x2010 && u <= 0x2027)) {
    s.bits = 8;
  } else if (u >= 0x00A0 && u <= 0x024F) {
    s.bits = 7;
  } else if (u >= 0x3400 && u <= 0x4DBF) {
    s.bits = 3;
  } else if (u >= 0x4E00 && u <= 0x9FFF) {
    s.bits = 1;
  }
  return s;
}

// Under uniformly random bytes: a printable ASCII byte is 98 of 256 (1 bit), a valid three-byte
// CJK ideograph about one in 700 byte triples (9 bits).
Step classify_utf8(char32_t cp, std::size_t len) {
  Step s{cp, len, 0, 0};
  if (cp == 0) {
    s.stop_bits = 8;
  } else if (cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp <= 0x7E)) {
    s.bits = 1;
  } else if (cp < 0x20 || cp == 0x7F) {
    s.stop_bits = 3;
  } else if (len == 2) {
    s.bits = 5;
  } else if (len == 3) {
    s.bits = (cp >= 0x4E00 && cp <= 0x9FFF) ? 9 : 8;
  } else if (len == 4) {
    s.bits = 11;
  }
  return s;
}

bool is_utf16(OriginalForm form) {
  return form == OriginalForm::kUtf16Le || form == OriginalForm::kUtf16Be;
}

std::uint32_t read_uint(std::string_view b, std::size_t at, std::size_t width, bool le) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const auto byte = static_cast<unsigned char>(b[at + (le ? width - 1 - k : k)]);
    v = v << 8 | byte;
  }
  return v;
}

// The next character of `form` at `pos` reading forward, or backward ending at `pos`.
std::optional<Step> step_at(std::string_view b, std::size_t pos, OriginalForm form, bool forward) {
  if (is_utf16(form)) {
    if (forward ? pos + 2 > b.size() : pos < 2) return std::nullopt;
    const std::size_t at = forward ? pos : pos - 2;
    return classify_utf16(read_uint(b, at, 2, form == OriginalForm::kUtf16Le));
  }
  if (forward) {
    if (pos >= b.size()) return std::nullopt;
    std::size_t len = 1;
    const auto cp = utf8_decode(b, pos, &len);
    if (!cp) return Step{};
    return classify_utf8(*cp, len);
  }
  for (std::size_t k = 1; k <= 4 && k <= pos; ++k) {
    std::size_t len = 0;
    const auto cp = utf8_decode(b, pos - k, &len);
    if (cp && len == k) return classify_utf8(*cp, len);
  }
  return pos == 0 ? std::nullopt : std::optional<Step>(Step{});
}

struct Side {
  std::vector<char32_t> chars;  // in reading order (backward for the side before)
  std::size_t units = 0;        // bytes read
  double bits = 0;
  double stop_bits = 0;
};

Side read_side(std::string_view b, std::size_t pos, OriginalForm form, bool forward) {
  Side side;
  while (side.chars.size() < kContextChars) {
    const auto step = step_at(b, forward ? pos + side.units : pos - side.units, form, forward);
    if (!step) break;
    if (step->bits <= 0) {
      side.stop_bits = step->stop_bits;
      break;
    }
    side.chars.push_back(step->cp);
    side.units += step->bytes;
    side.bits += step->bits;
  }
  return side;
}

// A length field right before a string that starts with the match and ends where the text after
// it ends: a count of characters or bytes, as 16 or 32 bits in the form's byte order, possibly
// with one flag byte between (as spreadsheet strings have), or as one byte.
double length_field_bits(std::string_view b, std::size_t start, std::size_t string_bytes,
                         std::size_t string_chars, OriginalForm form) {
  const bool le = form != OriginalForm::kUtf16Be;
  const auto equals = [&](std::uint32_t v) { return v == string_bytes || v == string_chars; };
  if (start >= 2 && equals(read_uint(b, start - 2, 2, le))) return 16;
  if (start >= 3 && equals(read_uint(b, start - 3, 2, le))) return 16;
  if (start >= 4 && equals(read_uint(b, start - 4, 4, le))) return 16;
  if (start >= 1 && !is_utf16(form) && equals(static_cast<unsigned char>(b[start - 1]))) return 8;
  return 0;
}

std::string decode_ascii_form(std::string_view text, OriginalForm form) {
  switch (form) {
    case OriginalForm::kPercent:
      return utf8_lossy(percent_decode(text));
    case OriginalForm::kUnderscore:
      return decode_underscore_escapes(text);
    default:
      return decode_char_refs(text);
  }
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
  c.text = decode_ascii_form(b.substr(from, start - from), form);
  c.hit_start = c.text.size();
  c.text += original;
  c.hit_end = c.text.size();
  c.text += decode_ascii_form(b.substr(end, to - end), form);
  c.evidence_bits = 8.0 * static_cast<double>(end - start) + static_cast<double>(to - from);
  return c;
}

}  // namespace

MatchContext context_of_match(std::string_view bytes, std::size_t start, std::size_t end,
                              OriginalForm form, std::string_view original) {
  if (form != OriginalForm::kUtf8 && !is_utf16(form)) {
    return ascii_form_context(bytes, start, end, form, original);
  }
  const Side before = read_side(bytes, start, form, /*forward=*/false);
  const Side after = read_side(bytes, end, form, /*forward=*/true);
  MatchContext c;
  for (auto it = before.chars.rbegin(); it != before.chars.rend(); ++it) utf8_append(c.text, *it);
  c.hit_start = c.text.size();
  c.text += original;
  c.hit_end = c.text.size();
  for (const char32_t cp : after.chars) utf8_append(c.text, cp);

  // Before the match: the text read there and what ended it, or a length field saying that a
  // string starts with the match (its bytes can read as a character too: a count's high byte and a
  // flag byte make U+0100), whichever says more.
  const std::size_t string_bytes = end - start + after.units;
  const std::size_t string_chars = utf8_char_count(original) + after.chars.size();
  const double before_bits =
      std::max(before.bits + before.stop_bits,
               length_field_bits(bytes, start, string_bytes, string_chars, form));
  c.evidence_bits =
      8.0 * static_cast<double>(end - start) + before_bits + after.bits + after.stop_bits;
  return c;
}

double binary_evidence_needed(std::size_t original_count) {
  // 2^36 bytes searched, two UTF-16 forms per original.
  return 36.0 + std::log2(2.0 * static_cast<double>(std::max<std::size_t>(original_count, 1)));
}

}  // namespace qr
