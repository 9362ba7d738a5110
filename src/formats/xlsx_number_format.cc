/*
 * Finds and replaces the text a number format code displays, leaving the codes around it alone.
 * The code is cut into segments, each either literal text or a code, and neighbouring literals are
 * joined into stretches. number_format_texts lists those stretches and rewrite_number_format
 * passes them to the replacer; both use the same cutting and joining, so the texts listed are the
 * ones replaced.
 */
#include "formats/xlsx_number_format.h"

#include <optional>

namespace qr {
namespace {

// One piece of a format code: literal text it shows, or a code.
struct Segment {
  // A view into the format code, which must outlive the segment. The raw parts of all segments in
  // order give the whole code back, which is what lets unchanged pieces be copied exactly.
  std::string_view raw;
  bool literal = false;
  std::string text;                   // what a literal shows
  std::optional<std::string> locale;  // a locale bracket's own part ("-804"), when it showed text
};

Segment code_segment(std::string_view raw) {
  Segment s;
  s.raw = raw;
  return s;
}

Segment literal_segment(std::string_view raw, std::string_view text) {
  Segment s;
  s.raw = raw;
  s.literal = true;
  s.text = std::string(text);
  return s;
}

std::size_t utf8_length(unsigned char lead) {
  // A stray continuation byte counts as one byte, so the scan still moves on.
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

std::size_t char_end(std::string_view code, std::size_t i) {
  // Clamped because a character cut off at the end of the code would otherwise reach past it.
  return std::min(code.size(), i + utf8_length(static_cast<unsigned char>(code[i])));
}

// The bracket starting at `i`: a locale bracket "[$text-locale]" shows its text.
Segment bracket(std::string_view code, std::size_t i) {
  const std::size_t close = code.find(']', i);
  // An unclosed bracket takes the rest of the code, as an unclosed quote does in next_segment.
  const std::size_t end = close == std::string_view::npos ? code.size() : close + 1;
  Segment s = code_segment(code.substr(i, end - i));
  if (code.substr(i, 2) != "[$") return s;
  const std::string_view inner =
      code.substr(i + 2, end - i - 2 - (close != std::string_view::npos));
  // "[$¥-804]" shows "¥" and keeps "-804" as its locale. "[$-804]" shows nothing, so it stays a
  // code and is copied as it stands.
  const std::size_t dash = inner.find('-');
  const std::string_view shown = inner.substr(0, dash);
  if (shown.empty()) return s;
  s.literal = true;
  s.text = std::string(shown);
  s.locale = dash == std::string_view::npos ? std::string() : std::string(inner.substr(dash));
  return s;
}

Segment next_segment(std::string_view code, std::size_t i) {
  const char c = code[i];
  if (c == '"') {
    const std::size_t close = code.find('"', i + 1);
    const std::size_t end = close == std::string_view::npos ? code.size() : close + 1;
    const std::size_t inner_end = close == std::string_view::npos ? code.size() : close;
    return literal_segment(code.substr(i, end - i), code.substr(i + 1, inner_end - i - 1));
  }
  // A backslash that ends the code has nothing to escape and falls through to become a code of its
  // own; so do a final "_" and "*" below.
  if (c == '\\' && i + 1 < code.size()) {
    const std::size_t end = char_end(code, i + 1);
    return literal_segment(code.substr(i, end - i), code.substr(i + 1, end - i - 1));
  }
  if (c == '[') return bracket(code, i);
  if ((c == '_' || c == '*') && i + 1 < code.size()) {  // a space as wide as, or a fill of, a char
    return code_segment(code.substr(i, char_end(code, i + 1) - i));
  }
  const std::size_t end = char_end(code, i);
  const std::string_view raw = code.substr(i, end - i);
  // Blanks and non-ASCII characters count as text even without quotes. Other bare ASCII characters
  // are codes, so they end a stretch.
  const bool shown = c == ' ' || static_cast<unsigned char>(c) >= 0x80;
  return shown ? literal_segment(raw, raw) : code_segment(raw);
}

std::vector<Segment> segments(std::string_view code) {
  std::vector<Segment> out;
  for (std::size_t i = 0; i < code.size();) {
    out.push_back(next_segment(code, i));
    // Each segment covers at least one byte, so the loop ends.
    i += out.back().raw.size();
  }
  return out;
}

// `text` as quoted literal text; a double quote, which no quoted text can hold, escaped.
std::string quoted(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  // For a"b the result is "a"\""b": two quoted parts with an escaped quote between them. Empty
  // text gives no output at all, not an empty pair of quotes.
  while (from <= text.size()) {
    const std::size_t q = text.find('"', from);
    const std::string_view part = text.substr(from, q == std::string_view::npos ? q : q - from);
    if (!part.empty()) out += "\"" + std::string(part) + "\"";
    if (q == std::string_view::npos) break;
    out += "\\\"";
    from = q + 1;
  }
  return out;
}

// Calls `fn(first, last)` for each stretch of literal segments, and `code(segment)` for the rest.
template <typename Stretch, typename Code>
void for_each_stretch(const std::vector<Segment>& all, Stretch fn, Code code) {
  for (std::size_t i = 0; i < all.size();) {
    if (!all[i].literal) {
      code(all[i++]);
      continue;
    }
    // The run is made as long as possible, so a name split over several literals, such as "张"
    // followed by a bare 三, reaches the replacer in one piece.
    std::size_t last = i;
    while (last + 1 < all.size() && all[last + 1].literal) ++last;
    fn(i, last);
    i = last + 1;
  }
}

std::string stretch_text(const std::vector<Segment>& all, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i <= last; ++i) out += all[i].text;
  return out;
}

}  // namespace

std::vector<std::string> number_format_texts(std::string_view code) {
  std::vector<std::string> out;
  const std::vector<Segment> all = segments(code);
  for_each_stretch(
      all,
      [&](std::size_t first, std::size_t last) {
        std::string text = stretch_text(all, first, last);
        // Stretches that are empty or only blanks are spacing, not text worth reporting; the
        // rewrite leaves them alone by the same test.
        if (text.find_first_not_of(' ') != std::string::npos) out.push_back(std::move(text));
      },
      [](const Segment&) {});
  return out;
}

std::string rewrite_number_format(std::string_view code, const Replacer& replacer) {
  const std::vector<Segment> all = segments(code);
  std::string out;
  out.reserve(code.size());
  for_each_stretch(
      all,
      [&](std::size_t first, std::size_t last) {
        const std::string old = stretch_text(all, first, last);
        const std::string now =
            old.find_first_not_of(' ') == std::string::npos ? old : replacer(old);
        if (now == old) {
          // Copying the raw parts keeps the original mix of quotes, backslashes and brackets,
          // which quoted() would flatten.
          for (std::size_t i = first; i <= last; ++i) out += all[i].raw;
          return;
        }
        // The locale of a bracket whose text is now in the quoted text stays in force.
        for (std::size_t i = first; i <= last; ++i) {
          // If 张三 becomes 〔人01〕, then [$张三-804]0 turns into [$-804]"〔人01〕"0. Read again, the
          // emptied bracket is a code, so only the quoted text reaches the replacer.
          if (all[i].locale && !all[i].locale->empty()) out += "[$" + *all[i].locale + "]";
        }
        out += quoted(now);
      },
      [&](const Segment& s) { out += s.raw; });
  return out;
}

}  // namespace qr
