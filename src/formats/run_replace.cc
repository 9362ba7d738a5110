#include "formats/run_replace.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string_view>

namespace qr {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The run an edit's text goes into: the first run holding a replaced character; for an insertion
// the first run whose range holds its position (so the earlier one at a border). When the edit
// touches no run (it covers only fixed pieces), the nearest run before it, else after it.
std::size_t owner_of(const TextEdit& e, const std::vector<RunPiece>& pieces,
                     const std::vector<std::size_t>& start, const std::vector<std::size_t>& end) {
  const bool insertion = e.start == e.end;
  std::size_t before = kNone;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].fixed) continue;
    if (insertion ? (start[i] <= e.start && e.start <= end[i])
                  : (start[i] < e.end && end[i] > e.start)) {
      return i;
    }
    if (end[i] <= e.start) before = i;
    if (start[i] >= e.end && before == kNone) return i;
  }
  return before;
}

}  // namespace

std::optional<std::vector<std::string>> spread_edits(const std::vector<RunPiece>& pieces,
                                                     const TextEdits& edits) {
  if (edits.empty() || pieces.empty()) return std::nullopt;
  std::string joined;
  std::vector<std::size_t> start(pieces.size()), end(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    start[i] = joined.size();
    joined += pieces[i].text;
    end[i] = joined.size();
  }
  const std::string_view j = joined;
  std::vector<std::size_t> owner(edits.size());
  for (std::size_t k = 0; k < edits.size(); ++k) owner[k] = owner_of(edits[k], pieces, start, end);
  // The edits come in text order, so their owners never go back; the walk below relies on it.
  assert(std::is_sorted(owner.begin(), owner.end()));

  std::vector<std::string> out(pieces.size());
  std::size_t first = 0;  // first edit that may still concern the current piece
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::size_t s = start[i], e = end[i];
    while (first < edits.size() && edits[first].end < s && owner[first] < i) ++first;
    if (pieces[i].fixed) {
      bool removed = false;
      for (std::size_t k = first; k < edits.size() && edits[k].start < e; ++k) {
        if (edits[k].end > s) removed = true;
      }
      if (!removed) out[i] = pieces[i].text;
      continue;
    }
    std::string text;
    std::size_t pos = s;
    for (std::size_t k = first; k < edits.size(); ++k) {
      const TextEdit& ed = edits[k];
      const bool owned = owner[k] == i;
      if (!owned) {
        if (ed.start >= e) break;   // lies after this run (owners never go back)
        if (ed.end <= s) continue;  // lies before it, or ends where it starts
      }
      // An owned edit may lie wholly before or after the run (it covers only fixed pieces);
      // its text then goes to the run's start or end.
      const std::size_t cut = std::min(std::max(ed.start, s), e);
      if (cut > pos) text.append(j.substr(pos, cut - pos));
      pos = std::max(pos, cut);
      if (owned) text += ed.text;
      pos = std::max(pos, std::min(ed.end, e));
    }
    if (pos < e) text.append(j.substr(pos, e - pos));
    out[i] = std::move(text);
  }
  return out;
}

std::optional<std::vector<std::string>> compute_run_preserving_replacements(
    const std::vector<RunPiece>& pieces, const Replacer& replacer) {
  bool any_run = false;
  std::string joined;
  for (const RunPiece& p : pieces) {
    any_run = any_run || !p.fixed;
    joined += p.text;
  }
  if (!any_run) return std::nullopt;
  return spread_edits(pieces, replacer.edits(joined));
}

std::optional<std::vector<std::string>> compute_run_preserving_replacements(
    const std::vector<std::string>& runs, const Replacer& replacer) {
  std::vector<RunPiece> pieces;
  pieces.reserve(runs.size());
  for (const std::string& r : runs) pieces.push_back({r, false});
  return compute_run_preserving_replacements(pieces, replacer);
}

}  // namespace qr
