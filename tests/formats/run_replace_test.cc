/*
 * Checks that text split over runs can be replaced without moving unchanged text out of its run.
 * The first group feeds compute_run_preserving_replacements a replacer for the joined text,
 * through fixed tables and then random cases whose expected prefix and suffix are worked out
 * independently. The second group takes the change as a list of edits: spread_edits places edits
 * over pieces, and diff_text_edits derives such a list from a before and an after text. Offsets
 * are bytes of UTF-8, and no test depends on another having run.
 */
#include "formats/run_replace.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace qr {
namespace {

using Runs = std::vector<std::string>;

// A replacer that returns a fixed text whatever it is given, counting its calls.
struct Fixed {
  std::string result;
  // Points at the test's own counter, so the const call operator can still raise it and the test
  // can read the count afterwards.
  int* calls;
  std::string operator()(std::string_view) const {
    ++*calls;
    return result;
  }
};

TEST(RunPreservingReplacement, CaseTable) {
  struct Case {
    const char* name;
    Runs runs;
    std::string replaced;  // what the replacer returns for the joined text
    // nullopt stands for a result equal to the joined text; otherwise there is one entry per input
    // run, with emptied runs kept as "". In the worked example 说 is the common suffix, so the
    // token replacing 甲方 goes into the first run and the second becomes empty.
    std::optional<Runs> want;
  } cases[] = {
      {"unchanged", {"ab", "cd"}, "abcd", std::nullopt},
      {"all empty, non-empty result", {"", "", ""}, "X", Runs{"X", "", ""}},
      {"all empty, empty result", {"", ""}, "", std::nullopt},
      {"insert at border goes to earlier run", {"ab", "cd"}, "abXcd", Runs{"abX", "cd"}},
      {"append at end", {"ab", "cd"}, "abcdX", Runs{"ab", "cdX"}},
      {"append at end skips trailing empty run", {"ab", "cd", ""}, "abcdX", Runs{"ab", "cdX", ""}},
      {"insert at start", {"", "ab"}, "Xab", Runs{"X", "ab"}},
      {"change across border", {"ab", "cd"}, "aXd", Runs{"aX", "d"}},
      {"change starting at border", {"ab", "cd"}, "abYd", Runs{"ab", "Yd"}},
      {"change ending at border", {"ab", "cd"}, "aYcd", Runs{"aY", "cd"}},
      {"worked example", {"甲", "方", "说"}, "〔企01〕说", Runs{"〔企01〕", "", "说"}},
      {"token within first run", {"甲方", "丰"}, "〔企01〕丰", Runs{"〔企01〕", "丰"}},
      {"shared lead bytes are not a shared character", {"中"}, "丰", Runs{"丰"}},
      {"shared lead bytes at the tail", {"a中", "b"}, "a丰b", Runs{"a丰", "b"}},
      {"everything emptied", {"ab", "", "cd"}, "", Runs{"", "", ""}},
      {"insert between a and b passes over empty run", {"a", "", "b"}, "aXb", Runs{"aX", "", "b"}},
      {"change spanning three runs keeps the middle one",
       {"地址：上海市浦东新区张江路 ", "88 ", "号"},
       "地址：〔址01〕",
       Runs{"地址：〔址01〕", "", ""}},
      {"change starting at border passes over empty runs",
       {"ab", "", "", "cd"},
       "abXd",
       Runs{"ab", "", "", "Xd"}},
      {"change ending at border passes over empty runs",
       {"ab", "", "cd"},
       "aXcd",
       Runs{"aX", "", "cd"}},
      {"deletion inside one run",
       {"abc", "de"},
       "ac"
       "de",
       Runs{"ac", "de"}},
      {"deletion of a whole run", {"ab", "X", "cd"}, "abcd", Runs{"ab", "", "cd"}},
      {"repeated text counts as kept prefix", {"aa", "a"}, "aaaa", Runs{"aa", "aa"}},
  };
  for (const auto& c : cases) {
    int calls = 0;
    auto got = compute_run_preserving_replacements(c.runs, Fixed{c.replaced, &calls});
    // One call is expected even when all runs are empty; only a list without runs skips the
    // replacer.
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(RunPreservingReplacement, NoRunsNeverCallsReplacer) {
  int calls = 0;
  EXPECT_EQ(compute_run_preserving_replacements(Runs{}, Fixed{"X", &calls}), std::nullopt);
  EXPECT_EQ(calls, 0);
}

TEST(RunPreservingReplacement, ReplacerSeesJoinedTextOnce) {
  std::vector<std::string> seen;
  auto got = compute_run_preserving_replacements(Runs{"张", "", "三"}, [&](std::string_view s) {
    seen.emplace_back(s);
    return std::string("〔人01〕");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"张三"}));
  EXPECT_EQ(got, (Runs{"〔人01〕", "", ""}));
}

// Code-point boundaries of a UTF-8 text, the naive way, for the property test.
std::vector<std::size_t> char_starts(const std::string& s) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so every other byte starts a character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
  }
  // The end offset closes the last character: "a中" gives 0, 1, 4, and an empty text gives just 0.
  out.push_back(s.size());
  return out;
}

std::vector<std::string> chars_of(const std::string& s) {
  auto b = char_starts(s);
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) out.push_back(s.substr(b[i], b[i + 1] - b[i]));
  return out;
}

// Random runs of mixed ASCII and CJK through a random substitution: the output always has one
// entry per run and concatenates to the result, and every character of the common prefix and
// suffix (counted in whole characters) stays in the run it came from.
TEST(RunPreservingReplacement, InvariantsHoldForRandomRunsAndSubstitutions) {
  // The fixed seed repeats the same cases on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 rng(20240501);
  // Characters take from one to four bytes, and 中 and 丰 share their first two, so a comparison by
  // bytes would cut inside a character.
  const std::vector<std::string> alphabet = {"a", "b", "中", "丰", "〔", "𠀀", "é"};
  auto pick = [&](std::size_t n) {
    // n must be at least 1, since n - 1 would wrap around at zero.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int iter = 0; iter < 5000; ++iter) {
    Runs runs(1 + pick(5));
    for (auto& r : runs) {
      // Each run gets zero to three characters, so empty runs turn up at the start, middle and
      // end.
      for (std::size_t k = pick(4); k > 0; --k) r += alphabet[pick(alphabet.size())];
    }
    std::string joined;
    for (const auto& r : runs) joined += r;
    const auto bounds = char_starts(joined);
    // Both cuts fall on character boundaries, which keeps the replaced text valid UTF-8. Equal
    // cuts make a pure insertion.
    std::size_t a = bounds[pick(bounds.size())], b = bounds[pick(bounds.size())];
    if (a > b) std::swap(a, b);
    std::string insert;
    for (std::size_t k = pick(3); k > 0; --k) insert += alphabet[pick(alphabet.size())];
    const std::string replaced = joined.substr(0, a) + insert + joined.substr(b);

    int calls = 0;
    auto got = compute_run_preserving_replacements(runs, Fixed{replaced, &calls});
    ASSERT_EQ(calls, 1);
    // Happens when nothing is cut or inserted, or when the inserted text equals what was cut.
    if (replaced == joined) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), runs.size());
    std::string cat;
    for (const auto& r : *got) cat += r;
    ASSERT_EQ(cat, replaced);

    // The common prefix and suffix in characters, computed independently.
    const auto jc = chars_of(joined), nc = chars_of(replaced);
    std::size_t pc = 0;
    while (pc < jc.size() && pc < nc.size() && jc[pc] == nc[pc]) ++pc;
    std::size_t qc = 0;
    // Counting stops at the characters the prefix left over, so the two never overlap: for "aaa"
    // to "aaaa" the prefix takes 3 and the suffix 0.
    while (qc < jc.size() - pc && qc < nc.size() - pc &&
           jc[jc.size() - 1 - qc] == nc[nc.size() - 1 - qc]) {
      ++qc;
    }
    std::size_t p = 0, q = 0;
    for (std::size_t i = 0; i < pc; ++i) p += jc[i].size();
    for (std::size_t i = 0; i < qc; ++i) q += jc[jc.size() - 1 - i].size();
    // In bytes of the joined text, [0, p) is the kept prefix, [p, d) the changed part and [d, end)
    // the kept suffix. For "abcd" to "aXd", p is 1 and d is 3.
    const std::size_t d = joined.size() - q;

    std::size_t s = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const std::size_t e = s + runs[i].size();
      const std::string& out = (*got)[i];
      // The run holds part of the prefix, so its output must begin with that part; with "ab", "cd"
      // and p = 1 the first run must begin with "a".
      if (s < p) {
        const std::string kept = joined.substr(s, std::min(e, p) - s);
        EXPECT_EQ(out.substr(0, kept.size()), kept) << "prefix left its run";
      }
      if (e > d) {
        const std::string kept = joined.substr(std::max(s, d), e - std::max(s, d));
        // Fatal on purpose: a shorter output would make the subtraction in the next check wrap
        // around.
        ASSERT_GE(out.size(), kept.size());
        EXPECT_EQ(out.substr(out.size() - kept.size()), kept) << "suffix left its run";
      }
      if (!out.empty()) {
        // An output that began with a continuation byte would mean a character was split between
        // two runs.
        EXPECT_NE(static_cast<unsigned char>(out[0]) & 0xC0, 0x80);
      }
      s = e;
    }
  }
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// Edits land in the runs that hold replaced characters and nowhere else.
TEST(SpreadEdits, CaseTable) {
  const auto run = [](std::string t) { return RunPiece{std::move(t), false}; };
  // The flag marks a piece such as a tab, which in these cases either stays whole or becomes empty
  // and never receives replacement text.
  const auto fixed = [](std::string t) { return RunPiece{std::move(t), true}; };
  struct Case {
    const char* name;
    std::vector<RunPiece> pieces;
    // Each edit is a begin, an end and the new text, with end exclusive, counted over the joined
    // pieces. In "abcdefgh", {1, 3, "X"} replaces "bc", and X lands in the run that held "b".
    TextEdits edits;
    Runs want;
  } cases[] = {
      {"text between two edits stays in its run",
       {run("ab"), run("cdef"), run("gh")},
       {{1, 3, "X"}, {5, 7, "Y"}},
       {"aX", "deY", "h"}},
      {"an edit over a tab removes the tab",
       {run("RMB"), fixed("\t"), run("88,000")},
       {{0, 10, "T"}},
       {"T", "", ""}},
      {"an edit next to a tab keeps it",
       {run("RMB"), fixed("\t"), run("88,000")},
       {{4, 10, "T"}},
       {"RMB", "\t", "T"}},
      {"an edit of only a tab goes to the run before",
       {run("a"), fixed("\t"), run("b")},
       {{1, 2, "-"}},
       {"a-", "", "b"}},
      {"an edit of only a leading tab goes to the run after",
       {fixed("\t"), run("b")},
       {{0, 1, "X"}},
       {"", "Xb"}},
      {"insertion at a border goes to the earlier run",
       {run("ab"), run("cd")},
       {{2, 2, "X"}},
       {"abX", "cd"}},
      {"insertion at the start of an empty first run",
       {run(""), run("ab")},
       {{0, 0, "X"}},
       {"X", "ab"}},
      {"three runs, three edits",
       {run("张三"), run("和"), run("李四")},
       {{0, 6, "〔人01〕"}, {9, 15, "〔人02〕"}},
       {"〔人01〕", "和", "〔人02〕"}},
  };
  for (const auto& c : cases) {
    auto got = spread_edits(c.pieces, c.edits);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
  // An empty edit list yields no value, not a copy of the pieces.
  EXPECT_FALSE(spread_edits({run("ab")}, {}).has_value());
}

// A whole-text replacer is turned into edits by a diff: separate replacements stay separate.
TEST(DiffTextEdits, CaseTable) {
  struct Case {
    std::string before, after;
    // Offsets refer to the text before the change: 张三和李四 has three bytes a character, so 李四 is [9,
    // 15) whatever the length of the first token.
    TextEdits want;
  } cases[] = {
      {"张三和李四", "〔人01〕和〔人02〕", {{0, 6, "〔人01〕"}, {9, 15, "〔人02〕"}}},
      {"〔人01〕说", "张三说", {{0, 11, "张三"}}},
      {"abc", "abc", {}},
      {"中", "丰", {{0, 3, "丰"}}},
      {"ab", "abX", {{2, 2, "X"}}},
  };
  for (const auto& c : cases) {
    const TextEdits got = diff_text_edits(c.before, c.after);
    // Checks first that the edits rebuild the after text, then that they are exactly the expected
    // ones, since one edit over the whole text would also pass the first check.
    EXPECT_EQ(apply_text_edits(c.before, got), c.after) << c.before;
    EXPECT_EQ(got, c.want) << c.before << " -> " << c.after;
  }
}

}  // namespace
}  // namespace qr
