#include "redactor/engine/overlaps.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>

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

}  // namespace

std::vector<Span> resolve_overlaps(std::vector<Span> spans) {
  std::erase_if(spans, [](const Span& s) { return s.end <= s.start; });
  // Sort positions rather than the spans themselves: cheaper to move, same stable order.
  std::vector<std::uint32_t> order(spans.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&spans](std::uint32_t i, std::uint32_t j) {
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
  for (std::uint32_t i : order) {
    const Span& s = spans[i];
    auto it = kept_by_start.lower_bound(s.end);
    if (it != kept_by_start.begin() && spans[std::prev(it)->second].end > s.start) continue;
    kept_by_start.emplace_hint(it, s.start, i);
  }

  std::vector<Span> out;
  out.reserve(kept_by_start.size());
  for (auto& [start, index] : kept_by_start) out.push_back(std::move(spans[index]));
  return out;
}

}  // namespace qr
