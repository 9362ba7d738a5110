#include "redactor/engine/overlaps.h"

#include <algorithm>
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
void keep_by_priority(const std::vector<Span*>& spans, std::vector<std::uint32_t>& ids,
                      std::vector<std::uint32_t>& out) {
  auto better = [&spans](std::uint32_t i, std::uint32_t j) {
    const Span& a = *spans[i];
    const Span& b = *spans[j];
    int ra = source_rank(a.source), rb = source_rank(b.source);
    if (ra != rb) return ra > rb;
    auto la = a.end - a.start, lb = b.end - b.start;
    if (la != lb) return la > lb;
    return a.start < b.start;
  };
  // Most groups are two spans over one another (a name inside a longer match): the better one
  // stays, the first of the two on a full tie.
  if (ids.size() == 2) {
    out.push_back(better(ids[1], ids[0]) ? ids[1] : ids[0]);
    return;
  }
  // `ids` is ordered by start and then input order, so a stable sort leaves full ties in input
  // order, as a sort of the whole input would.
  std::stable_sort(ids.begin(), ids.end(), better);

  // Kept spans are non-empty and pairwise disjoint, so ordered by start their ends ascend too:
  // the last kept span starting before a candidate's end is the only one that can reach into it.
  std::map<std::uint64_t, std::uint32_t> kept_by_start;  // start -> position in `spans`
  for (std::uint32_t i : ids) {
    const Span& s = *spans[i];
    auto it = kept_by_start.lower_bound(s.end);
    if (it != kept_by_start.begin() && spans[std::prev(it)->second]->end > s.start) continue;
    kept_by_start.emplace_hint(it, s.start, i);
  }
  for (auto& [start, index] : kept_by_start) out.push_back(index);
}

// A span's start and its position in the input.
struct Start {
  std::uint64_t start;
  std::uint32_t index;
};

// Orders by start, ties in input order. Each detection layer reports its spans in text order
// (each rule its own), so the input is a few long ascending runs: they are merged pairwise,
// a pass per doubling, where a general sort compared every span some log n times.
void sort_by_start(std::vector<Start>& starts) {
  const std::size_t n = starts.size();
  std::vector<std::size_t> bounds = {0};
  for (std::size_t i = 1; i < n; ++i) {
    if (starts[i].start < starts[i - 1].start) bounds.push_back(i);
  }
  bounds.push_back(n);
  if (bounds.size() <= 2) return;
  // Runs hold ascending input positions and follow one another in input order, so a merge
  // taking the left run's span first on equal starts keeps ties in input order.
  auto by_start = [](const Start& a, const Start& b) { return a.start < b.start; };
  std::vector<Start> merged(n);
  std::vector<std::size_t> next;
  while (bounds.size() > 2) {
    next.assign(1, 0);
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) {
      const std::size_t lo = bounds[k], mid = bounds[k + 1];
      const std::size_t hi = k + 2 < bounds.size() ? bounds[k + 2] : mid;
      std::merge(starts.begin() + static_cast<std::ptrdiff_t>(lo),
                 starts.begin() + static_cast<std::ptrdiff_t>(mid),
                 starts.begin() + static_cast<std::ptrdiff_t>(mid),
                 starts.begin() + static_cast<std::ptrdiff_t>(hi),
                 merged.begin() + static_cast<std::ptrdiff_t>(lo), by_start);
      next.push_back(hi);
    }
    starts.swap(merged);
    bounds.swap(next);
  }
}

}  // namespace

std::vector<std::uint32_t> kept_span_positions(const std::vector<Span*>& spans) {
  // Which of two overlapping spans stays can only matter inside a group of spans chained by
  // overlaps; most spans overlap nothing and are kept as they are. Positions with their starts
  // rather than the spans themselves are sorted: cheaper to move, and compared without reaching
  // back into the spans.
  std::vector<Start> starts;
  starts.reserve(spans.size());
  for (std::uint32_t i = 0; i < spans.size(); ++i) {
    if (spans[i]->end > spans[i]->start) starts.push_back({spans[i]->start, i});
  }
  sort_by_start(starts);

  std::vector<std::uint32_t> out;
  out.reserve(starts.size());
  std::vector<std::uint32_t> group;
  for (std::size_t k = 0; k < starts.size();) {
    std::uint64_t reach = spans[starts[k].index]->end;
    std::size_t m = k + 1;
    while (m < starts.size() && starts[m].start < reach) {
      reach = std::max(reach, spans[starts[m].index]->end);
      ++m;
    }
    if (m == k + 1) {
      out.push_back(starts[k].index);
    } else {
      group.clear();
      for (std::size_t g = k; g < m; ++g) group.push_back(starts[g].index);
      keep_by_priority(spans, group, out);
    }
    k = m;
  }
  return out;
}

std::vector<Span> resolve_overlaps(std::vector<Span> spans) {
  std::vector<Span*> views;
  views.reserve(spans.size());
  for (Span& s : spans) views.push_back(&s);
  std::vector<Span> out;
  for (std::uint32_t i : kept_span_positions(views)) out.push_back(std::move(spans[i]));
  return out;
}

}  // namespace qr
