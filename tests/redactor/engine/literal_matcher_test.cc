/*
 * Checks the search for many fixed strings in one pass over a text. The results of LiteralMatcher
 * are compared with a few worked examples and then, on random input, with a slow search written
 * out plainly in reference. The last test counts the work done instead of the matches, to hold the
 * search to linear time.
 */
#include "redactor/engine/literal_matcher.h"

#include <gtest/gtest.h>

#include <random>

namespace qr {
namespace {

using M = std::tuple<std::size_t, std::size_t, std::size_t>;

// Turns each match into a plain tuple of pattern index, start and end, which GoogleTest can
// compare and print without further help.
std::vector<M> run(const std::vector<std::string>& patterns, std::string_view text) {
  std::vector<M> out;
  for (auto m : LiteralMatcher(patterns).find_all(text))
    out.emplace_back(m.pattern, m.start, m.end);
  return out;
}

// Leftmost start first, longest at that start, scan resumes after it.
std::vector<M> reference(const std::vector<std::string>& patterns, std::string_view text) {
  std::vector<M> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool found = false;
    for (std::size_t s = pos; s < text.size() && !found; ++s) {
      std::size_t best_len = 0, best_p = 0;
      for (std::size_t p = 0; p < patterns.size(); ++p) {
        const auto& pat = patterns[p];
        // The strict comparison makes the first of two equal patterns win, since a later one of
        // the same length does not replace it. Empty patterns are skipped; a match of length zero
        // would never move the scan forward.
        if (!pat.empty() && pat.size() > best_len && text.substr(s).starts_with(pat)) {
          best_len = pat.size();
          best_p = p;
        }
      }
      if (best_len) {
        out.emplace_back(best_p, s, s + best_len);
        // Continuing behind the match keeps matches from overlapping: after "ab" in "abcd" the
        // search goes on at "cd", so "bcd" is not found.
        pos = s + best_len;
        found = true;
      }
    }
    if (!found) break;
  }
  return out;
}

TEST(LiteralMatcherTest, Examples) {
  EXPECT_EQ(run({"ab", "bcd"}, "abcd"), (std::vector<M>{{0, 0, 2}}));
  EXPECT_EQ(run({"Alpha", "Alpha Beta"}, "Alpha Beta Gamma Alpha"),
            (std::vector<M>{{1, 0, 10}, {0, 17, 22}}));
  // Offsets are in bytes, so five Chinese characters end at 15.
  EXPECT_EQ(run({"甲公司", "北京甲公司"}, "北京甲公司"), (std::vector<M>{{1, 0, 15}}));
  // The empty pattern never matches but still takes up an index, so "x" is reported as pattern 1.
  EXPECT_EQ(run({"", "x"}, "axa"), (std::vector<M>{{1, 1, 2}}));
  EXPECT_EQ(run({"a", "a"}, "a"), (std::vector<M>{{0, 0, 1}}));
  EXPECT_TRUE(run({}, "abc").empty());
}

TEST(LiteralMatcherTest, AgreesWithReferenceOnRandomInput) {
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    std::vector<std::string> patterns;
    int n = static_cast<int>(rng() % 8) + 1;
    for (int i = 0; i < n; ++i) {
      std::string p;
      int len = static_cast<int>(rng() % 5) + 1;
      // With only three letters and at most five of them, patterns often repeat, overlap or begin
      // with one another, which is where the choice between matches matters.
      for (int k = 0; k < len; ++k) p += static_cast<char>('a' + rng() % 3);
      patterns.push_back(p);
    }
    std::string text;
    // The length can be 0, so the empty text is covered as well.
    int len = static_cast<int>(rng() % 40);
    for (int k = 0; k < len; ++k) text += static_cast<char>('a' + rng() % 3);
    ASSERT_EQ(run(patterns, text), reference(patterns, text)) << text;
  }
}

// The export's matcher shares the dictionary's automata: one pass, however long the mapped texts
// (a mapped paragraph of thousands of characters that almost recurs after every short match).
TEST(LiteralMatcherTest, WorkIsLinearInTheTextWhateverThePatternLength) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "ab";
  for (const std::size_t length : {1, 4000}) {
    std::string long_pattern;
    for (std::size_t i = 0; i < length; ++i) long_pattern += "ab";
    // No "c" occurs in the text, so the long pattern never matches, yet the text follows it from
    // every "a". At length 4000 it has 8001 bytes, twice the text.
    const std::vector<std::string> patterns = {"a", long_pattern + "c", std::string("\xff")};
    std::size_t work = 0;
    const auto found = LiteralMatcher(patterns).find_all(text, &work);
    EXPECT_EQ(found.size(), 2000u);
    // The text has 4000 bytes, so the limit is 12000 steps for both lengths. Following the long
    // pattern to the end of the text again from each of the 2000 "a" matches would take about four
    // million.
    EXPECT_LE(work, 3 * text.size()) << length;
  }
}

}  // namespace
}  // namespace qr
