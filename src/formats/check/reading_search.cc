#include "formats/check/reading_search.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qr {
namespace {

// What a slice of a large text holds before it is cut again. Large enough that the cost of a
// search call is nothing beside it, small enough that a slice's readings weigh little beside the
// part.
constexpr std::size_t kSliceBytes = std::size_t{1} << 20;

struct Window {
  std::size_t start;
  std::size_t end;
};

// The stretches of reading r (1 or more) that hold what its round decoded and the patterns that
// could reach into it, merged where they touch.
std::vector<Window> windows_of(const EscapedText& text, std::size_t r, std::size_t longest) {
  const std::size_t reach = longest > 0 ? longest - 1 : 0;
  const std::size_t size = text.reading(r).size();
  std::vector<Window> out;
  for (const EscapePiece& p : text.pieces(r)) {
    const Window w{p.read_start > reach ? p.read_start - reach : 0,
                   std::min(size, p.read_end + reach)};
    if (!out.empty() && w.start <= out.back().end) {
      out.back().end = std::max(out.back().end, w.end);
    } else {
      out.push_back(w);
    }
  }
  return out;
}

// Whether a text cut right before `c` reads the same in two pieces as whole: `c` is no part of
// any escape, and it begins a character.
bool cuts_cleanly(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x80 ? !may_be_in_escape(c) : (b & 0xC0) == 0xC0;
}

std::size_t slice_end(std::string_view written, std::size_t at) {
  if (written.size() - at <= kSliceBytes) return written.size();
  std::size_t end = at + kSliceBytes;
  while (end < written.size() && !cuts_cleanly(written[end])) ++end;
  return end;
}

struct Slice {
  std::size_t start;
  EscapedText text;
};

// The matches that run across the cut between two slices, reading slot by reading slot.
bool search_cut(const Slice& before, const Slice& after, const PatternSearch& search,
                std::size_t longest, const WrittenMatchVisitor& found) {
  if (longest < 2) return true;
  const std::size_t reach = longest - 1;
  std::vector<std::pair<std::size_t, std::size_t>> searched;
  for (std::size_t slot = 0; slot < kReadingSlots; ++slot) {
    const std::size_t ra = before.text.in_slot(slot), rb = after.text.in_slot(slot);
    if (std::find(searched.begin(), searched.end(), std::pair{ra, rb}) != searched.end()) continue;
    searched.emplace_back(ra, rb);
    const std::string_view a = before.text.reading(ra), b = after.text.reading(rb);
    const std::size_t tail = std::min(a.size(), reach), from = a.size() - tail;
    std::string seam(a.substr(from));
    seam += b.substr(0, std::min(b.size(), reach));
    for (const PatternMatch& m : search.find_all(seam)) {
      if (m.start >= tail || m.end <= tail) continue;  // within one slice: searched there
      const WrittenSpan head = before.text.written_span(ra, from + m.start, a.size());
      const WrittenSpan rest = after.text.written_span(rb, 0, m.end - tail);
      WrittenMatch match;
      match.pattern = m.pattern;
      match.written = {before.start + head.start, after.start + rest.end,
                       head.form != OriginalForm::kUtf8 ? head.form : rest.form,
                       head.percent || rest.percent};
      if (!found(match)) return false;
    }
  }
  return true;
}

}  // namespace

bool search_readings(const EscapedText& text, const PatternSearch& search, std::size_t longest,
                     const ReadingMatchVisitor& found) {
  for (const PatternMatch& m : search.find_all(text.reading(0))) {
    if (!found(0, m)) return false;
  }
  for (std::size_t r = 1; r < text.readings(); ++r) {
    const std::string_view reading = text.reading(r);
    for (const Window& w : windows_of(text, r, longest)) {
      for (PatternMatch m : search.find_all(reading.substr(w.start, w.end - w.start))) {
        m.start += w.start;
        m.end += w.start;
        if (!found(r, m)) return false;
      }
    }
  }
  return true;
}

bool search_written(std::string_view written, TextReadings how, const PatternSearch& search,
                    std::size_t longest, const WrittenMatchVisitor& found) {
  std::optional<Slice> before;
  for (std::size_t at = 0; at < written.size();) {
    const std::size_t end = slice_end(written, at);
    Slice slice{at, EscapedText(written.substr(at, end - at), how)};
    const bool go_on =
        search_readings(slice.text, search, longest, [&](std::size_t r, const PatternMatch& m) {
          WrittenMatch match;
          match.pattern = m.pattern;
          match.written = slice.text.written_span(r, m.start, m.end);
          match.written.start += slice.start;
          match.written.end += slice.start;
          return found(match);
        });
    if (!go_on) return false;
    if (before && !search_cut(*before, slice, search, longest, found)) return false;
    before.emplace(std::move(slice));
    at = end;
  }
  return true;
}

}  // namespace qr
