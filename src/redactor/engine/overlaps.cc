#include "redactor/engine/overlaps.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

namespace qr {

namespace {

int source_rank(MatchSource s) {
  switch (s) {
    case MatchSource::dict:
      return 3;
    case MatchSource::regex:
      return 2;
    case MatchSource::model:
      return 1;
  }
  return 0;
}

// The spans at `ids` (one group of mutually chained overlaps), reduced by priority: the best
// first, each kept unless it overlaps one kept before it. Appended to `out` ordered by start.
void keep_by_priority(std::vector<Span>& spans, std::vector<std::uint32_t>& ids,
                      std::vector<Span>& out) {
  // `ids` is ordered by start and then input order, so a stable sort leaves full ties in input
  // order, as a sort of the whole input would.
  std::stable_sort(ids.begin(), ids.end(), [&spans](std::uint32_t i, std::uint32_t j) {
    const Span& a = spans[i];
    const Span& b = spans[j];
    int ra = source_rank(a.source), rb = source_rank(b.source);
    if (ra != rb) return ra > rb;
    auto la = a.end - a.start, lb = b.end - b.start;
    if (la != lb) return la > lb;
    return a.start < b.start;
  });

  // Kept spans are non-empty and pairwise disjoint, so ordered by start their ends ascend too:
  // the last kept span starting before a candidate's end is the only one that can reach into it.
  std::map<std::uint64_t, std::uint32_t> kept_by_start;  // start -> index into `spans`
  for (std::uint32_t i : ids) {
    const Span& s = spans[i];
    auto it = kept_by_start.lower_bound(s.end);
    if (it != kept_by_start.begin() && spans[std::prev(it)->second].end > s.start) continue;
    kept_by_start.emplace_hint(it, s.start, i);
  }
  for (auto& [start, index] : kept_by_start) out.push_back(std::move(spans[index]));
}

}  // namespace

std::vector<Span> resolve_overlaps(std::vector<Span> spans) {
  std::erase_if(spans, [](const Span& s) { return s.end <= s.start; });
  // Which of two overlapping spans stays can only matter inside a group of spans chained by
  // overlaps; most spans overlap nothing and are kept as they are. Positions with their starts
  // rather than the spans themselves are sorted: cheaper to move, and compared without reaching
  // back into the spans.
  struct Start {
    std::uint64_t start;
    std::uint32_t index;
  };
  std::vector<Start> starts(spans.size());
  for (std::uint32_t i = 0; i < spans.size(); ++i) starts[i] = {spans[i].start, i};
  std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) {
    return a.start != b.start ? a.start < b.start : a.index < b.index;
  });
  std::vector<std::uint32_t> by_start(spans.size());
  for (std::size_t k = 0; k < starts.size(); ++k) by_start[k] = starts[k].index;

  std::vector<Span> out;
  out.reserve(spans.size());
  std::vector<std::uint32_t> group;
  for (std::size_t k = 0; k < by_start.size();) {
    std::uint64_t reach = spans[by_start[k]].end;
    std::size_t m = k + 1;
    while (m < by_start.size() && spans[by_start[m]].start < reach) {
      reach = std::max(reach, spans[by_start[m]].end);
      ++m;
    }
    if (m == k + 1) {
      out.push_back(std::move(spans[by_start[k]]));
    } else {
      group.assign(by_start.begin() + static_cast<std::ptrdiff_t>(k),
                   by_start.begin() + static_cast<std::ptrdiff_t>(m));
      keep_by_priority(spans, group, out);
    }
    k = m;
  }
  return out;
}

}  // namespace qr
