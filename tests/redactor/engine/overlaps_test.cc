/*
 * Checks resolve_overlaps in two ways: small hand-written cases fix one rule at a time, and seeded
 * random inputs are compared with a slow reference worked out inside the test. That reference
 * drops empty spans, ranks the rest by source, then length, then start, keeps a span if it clashes
 * with none kept so far, and puts the survivors back in text order. Ranges are half-open byte
 * offsets throughout.
 */
#include "redactor/engine/overlaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qr {
namespace {

// The text is filler of the right length, so spans differ only in range, source and category. The
// end must not be below the start: the subtraction is unsigned and would wrap to a huge length.
Span span(std::uint64_t start, std::uint64_t end, MatchSource source,
          EntityCategory category = EntityCategory::org) {
  Span s;
  s.text = std::string(end - start, 'x');
  s.start = start;
  s.end = end;
  s.source = source;
  s.category = category;
  return s;
}

using R = std::pair<std::uint64_t, std::uint64_t>;

std::vector<R> ranges(const std::vector<Span>& spans) {
  std::vector<R> out;
  for (const auto& s : spans) out.emplace_back(s.start, s.end);
  return out;
}

TEST(OverlapsTest, Cases) {
  using S = MatchSource;
  struct Case {
    const char* name;
    std::vector<Span> in;
    std::vector<R> want;
  } cases[] = {
      {"dict beats longer model", {span(6, 18, S::model), span(12, 18, S::dict)}, {{12, 18}}},
      {"touching both kept", {span(6, 12, S::regex), span(0, 6, S::regex)}, {{0, 6}, {6, 12}}},
      {"equal length keeps earlier", {span(3, 9, S::regex), span(0, 6, S::regex)}, {{0, 6}}},
      {"longer wins in a layer", {span(0, 6, S::model), span(3, 15, S::model)}, {{3, 15}}},
      {"loser dropped whole", {span(0, 10, S::dict), span(5, 20, S::regex)}, {{0, 10}}},
      {"empty span dropped", {span(4, 4, S::dict), span(0, 8, S::model)}, {{0, 8}}},
      {"none", {}, {}},
  };
  for (auto& c : cases) EXPECT_EQ(ranges(resolve_overlaps(c.in)), c.want) << c.name;
}

TEST(OverlapsTest, SameBytesKeepsFirstInInput) {
  // Both spans tie on source, length and start, so input order alone decides. The category is
  // compared because the ranges could not tell the two apart.
  auto out = resolve_overlaps({span(0, 18, MatchSource::regex, EntityCategory::id_card),
                               span(0, 18, MatchSource::regex, EntityCategory::bank_card)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].category, EntityCategory::id_card);
}

// The ordered-map walk must keep exactly what the plain scan against every kept span keeps.
TEST(OverlapsTest, MatchesQuadraticReference) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<Span> in;
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      // Up to 59 spans of 0 to 11 bytes starting below 100 make clashes frequent, and length 0
      // supplies empty spans.
      std::uint64_t a = rng() % 100, len = rng() % 12;
      in.push_back(span(a, a + len, static_cast<MatchSource>(rng() % 3 + 1),
                        static_cast<EntityCategory>(rng() % 15)));
    }
    // Empty spans must go first: by the clash test below, 4..4 would clash with 0..8 and could
    // push it out.
    std::vector<Span> sorted;
    for (const auto& s : in)
      if (s.end > s.start) sorted.push_back(s);
    // The sort has to be stable, so that full ties keep their input order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Span& a, const Span& b) {
      if (a.source != b.source) return rank(a.source) > rank(b.source);
      if (a.end - a.start != b.end - b.start) return a.end - a.start > b.end - b.start;
      return a.start < b.start;
    });
    std::vector<Span> kept;
    for (const auto& s : sorted) {
      // Strict comparisons let touching spans through: for 0..6 and 6..12, 6 < 6 is false.
      bool clash = std::any_of(kept.begin(), kept.end(),
                               [&](const Span& k) { return k.start < s.end && s.start < k.end; });
      if (!clash) kept.push_back(s);
    }
    // Survivors are still in rank order here, while the result is expected by start.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    EXPECT_EQ(resolve_overlaps(in), kept) << "round " << round;
  }
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// Spans are resolved group by group (runs of spans chained by overlaps), and a span that
// overlaps nothing is kept without ranking: on sparse input with isolated spans, touching
// spans, duplicates and the occasional long span bridging several groups, the result is what
// ranking every span against every kept one gives.
TEST(OverlapsTest, GroupsMatchTheWholeRanking) {
  // Takes the source order from the enum's numeric values instead of rank(), so the two must
  // agree.
  auto better = [](const Span& a, const Span& b) {
    if (a.source != b.source)
      return static_cast<int>(a.source) > static_cast<int>(b.source);  // dict first
    if (a.end - a.start != b.end - b.start) return a.end - a.start > b.end - b.start;
    return a.start < b.start;
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<Span> in;
    const int n = static_cast<int>(rng() % 200);
    for (int i = 0; i < n; ++i) {
      const std::uint64_t a = rng() % 3000;
      // About one span in 50 is 40 to 239 bytes long, enough to chain several groups; the others
      // have at most 7 bytes and mostly stand alone.
      const std::uint64_t len = rng() % 50 == 0 ? 40 + rng() % 200 : rng() % 8;
      in.push_back(span(a, a + len, static_cast<MatchSource>(rng() % 3 + 1)));
      if (rng() % 20 == 0) in.push_back(in.back());  // a duplicate
      if (rng() % 20 == 0)
        in.push_back(span(a + len, a + len + 3, MatchSource::regex));  // touching
    }
    std::vector<Span> ranked;
    for (const Span& s : in) {
      if (s.end > s.start) ranked.push_back(s);
    }
    std::stable_sort(ranked.begin(), ranked.end(), better);
    std::vector<Span> kept;
    for (const Span& s : ranked) {
      if (std::none_of(kept.begin(), kept.end(),
                       [&](const Span& k) { return k.start < s.end && s.start < k.end; })) {
        kept.push_back(s);
      }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    ASSERT_EQ(resolve_overlaps(in), kept) << "round " << round;
  }
}

}  // namespace
}  // namespace qr
