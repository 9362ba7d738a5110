#include "redactor/dictionary/aho_corasick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/text.h"
#include "redactor/dictionary/utf8_automaton.h"

namespace qr {
void PrintTo(const AcMatch& m, std::ostream* os) {
  *os << "#" << m.pattern << "[" << m.start << "," << m.end << ")";
}

namespace {

// Leftmost-longest by definition: the smallest start with any match, the longest pattern there
// (the first listed among equal ones), then on from its end.
std::vector<AcMatch> oracle(const std::vector<std::string>& patterns, std::string_view text) {
  std::vector<AcMatch> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool found = false;
    for (std::size_t start = pos; start < text.size() && !found; ++start) {
      std::size_t best_len = 0;
      std::uint32_t best = 0;
      for (std::uint32_t i = 0; i < patterns.size(); ++i) {
        const auto& p = patterns[i];
        if (!p.empty() && p.size() > best_len && text.substr(start).starts_with(p)) {
          best_len = p.size();
          best = i;
        }
      }
      if (best_len != 0) {
        out.push_back({best, start, start + best_len});
        pos = start + best_len;
        found = true;
      }
    }
    if (!found) break;
  }
  return out;
}

// Every state rowed, only the root rowed, and the default mix.
constexpr std::size_t kLayouts[] = {1, 1000, LeftmostLongestMatcher::kRowMinChildren};

std::vector<AcMatch> run(const std::vector<std::string>& patterns, std::string_view text,
                         std::size_t row_min_children = LeftmostLongestMatcher::kRowMinChildren) {
  const std::vector<std::string_view> views(patterns.begin(), patterns.end());
  auto m = LeftmostLongestMatcher::build(views, row_min_children);
  EXPECT_TRUE(m) << m.error();
  auto found = m ? m->find_all(text) : std::vector<AcMatch>{};
  // The character-stepping automaton must agree wherever it applies.
  auto u = Utf8LeftmostLongestMatcher::build(views);
  if (std::all_of(patterns.begin(), patterns.end(), is_valid_utf8)) {
    EXPECT_TRUE(u) << u.error();
    if (u) {
      EXPECT_EQ(u->find_all(text), found) << "character steps";
    }
  } else {
    EXPECT_FALSE(u);
  }
  return found;
}

TEST(LeftmostLongest, ExamplesTable) {
  struct Case {
    std::vector<std::string> patterns;
    std::string text;
    std::vector<AcMatch> matches;
  } cases[] = {
      {{"Alpha", "Alpha Beta"}, "Alpha Beta Gamma Alpha", {{1, 0, 10}, {0, 17, 22}}},
      {{"ab", "bcd"}, "abcd", {{0, 0, 2}}},   // leftmost beats longer-later
      {{"bc", "abcd"}, "abcd", {{1, 0, 4}}},  // found later, starts earlier
      {{"a", "aaab"}, "aaaa", {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {{"a", "aaab"}, "aaab", {{1, 0, 4}}},
      {{"abc", "b"}, "abxabc", {{1, 1, 2}, {0, 3, 6}}},
      {{"x", "x"}, "xx", {{0, 0, 1}, {0, 1, 2}}},  // a repeated pattern keeps its first index
      {{"", "a"}, "ba", {{1, 1, 2}}},              // the empty pattern never matches
      {{}, "abc", {}},
      {{"abc"}, "", {}},
      {{"王某", "某公司"}, "甲王某公司", {{0, 3, 9}}},   // byte offsets, UTF-8 boundaries
      {{"Beta"}, "alphabeta BETA Beta", {{0, 15, 19}}},  // case-sensitive, inside words
      {{std::string("\xff\x00\x80", 3)}, std::string("\x00\xff\x00\x80\xff", 5), {{0, 1, 4}}},
  };
  for (const auto& c : cases) {
    for (const std::size_t layout : kLayouts) {
      EXPECT_EQ(run(c.patterns, c.text, layout), c.matches) << c.text << " layout " << layout;
    }
  }
}

TEST(LeftmostLongest, AgreesWithTheOracleOnRandomInput) {
  std::mt19937 rng(20240611);
  // Small alphabets make prefixes, suffixes and overlaps of patterns common. The fourth uses
  // bytes of broken UTF-8, the fifth is wide enough for states with many children, the last is
  // valid UTF-8 (for the character-stepping automaton) with invalid bytes in the texts only.
  const std::vector<std::vector<std::string>> alphabets = {
      {"a", "b"},
      {"a", "b", "c"},
      {"a", "b", "c", "d", "e"},
      {"\xe7\x8e\x8b", "\xe6", "\xff", std::string(1, '\0')},
      {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
      {"王", "某", "公", "司", "a"}};
  const std::size_t utf8_alphabet = alphabets.size() - 1;
  // Bytes that only the texts hold: a truncated character, a stray continuation byte, a lead
  // byte before a whole character.
  const std::vector<std::string> text_only = {"\xe7\x8e", "\x8b", "\xe7", "\xf0\x9f"};
  for (int round = 0; round < 3000; ++round) {
    const auto& alphabet = alphabets[round % alphabets.size()];
    auto pick = [&](std::size_t max_len) {
      std::string s;
      const std::size_t len = std::uniform_int_distribution<std::size_t>(0, max_len)(rng);
      for (std::size_t i = 0; i < len; ++i) {
        s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
      }
      return s;
    };
    std::vector<std::string> patterns;
    const int count = std::uniform_int_distribution<int>(0, alphabet.size() > 5 ? 60 : 12)(rng);
    for (int i = 0; i < count; ++i) {
      // Half of the patterns derive from earlier ones: a prefix, a suffix or an extension.
      if (!patterns.empty() && rng() % 2 == 0) {
        const std::string& base = patterns[rng() % patterns.size()];
        const std::size_t cut = base.empty() ? 0 : rng() % base.size();
        std::string derived;
        switch (rng() % 3) {
          case 0:
            derived = base.substr(0, cut);
            break;
          case 1:
            derived = base.substr(cut);
            break;
          default:
            derived = base + pick(3);
        }
        if (round % alphabets.size() != utf8_alphabet || is_valid_utf8(derived)) {
          patterns.push_back(std::move(derived));
        }
      } else {
        patterns.push_back(pick(6));
      }
    }
    std::string text = pick(80);
    if (round % alphabets.size() == utf8_alphabet) {
      for (int k = 0; k < 3; ++k) {
        const std::size_t at = text.empty() ? 0 : rng() % text.size();
        text.insert(at, text_only[rng() % text_only.size()]);
      }
    }
    const auto expected = oracle(patterns, text);
    for (const std::size_t layout : kLayouts) {
      ASSERT_EQ(run(patterns, text, layout), expected) << "round " << round << " layout " << layout;
    }
  }
}

// The character automaton steps over text at its root by the last bytes of its patterns' last
// characters. Texts here are mostly other characters, some sharing those bytes in their middle or
// at their end, with truncated and stray bytes, so that the skip lands inside characters.
TEST(LeftmostLongest, SkippingAtTheRootFindsWhatSteppingFinds) {
  std::mt19937 rng(7031);
  const std::vector<std::string> in_patterns = {"王", "某", "公", "司", "a", "7"};
  const std::vector<std::string> decoys = {
      "\xe4\xb8\x8b",  // 下: ends in 王's last byte
      "\xe5\x8b\x90",  // 勐: 王's last byte in its middle
      "\xe5\xb8\x8b",  // ends in 王's last byte, 司's in its middle
      "\xe7\x8e",      // 王 cut short
      "\x8b",         "\xb8", "\xe7", "\xf0\x9f\x98\x80", "\xf0\x9f\x98", "b", " ", "甲", "乙"};
  for (int round = 0; round < 2000; ++round) {
    auto pick = [&](const std::vector<std::string>& from, std::size_t len) {
      std::string s;
      for (std::size_t i = 0; i < len; ++i) s += from[rng() % from.size()];
      return s;
    };
    std::vector<std::string> patterns;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) patterns.push_back(pick(in_patterns, 1 + rng() % 4));
    std::string text;
    const std::size_t pieces = rng() % 200;
    for (std::size_t i = 0; i < pieces; ++i) {
      text += rng() % 8 == 0 ? pick(in_patterns, 1 + rng() % 3) : pick(decoys, 1);
    }
    const auto expected = oracle(patterns, text);
    ASSERT_EQ(run(patterns, text), expected) << "round " << round;
  }
}

TEST(LeftmostLongest, PathologicalLookaheadStaysCorrect) {
  // A long pattern that almost matches forces a look far ahead before each short match is
  // reported.
  const std::vector<std::string> patterns = {"a", std::string(200, 'a') + "b"};
  const std::string text = std::string(199, 'a') + "c" + std::string(200, 'a') + "b";
  for (const std::size_t layout : kLayouts) {
    EXPECT_EQ(run(patterns, text, layout), oracle(patterns, text));
  }
}

// A forward automaton that has found a short match must look ahead along a longer pattern that
// almost matches, then read that stretch again: N copies against a pattern of length L cost
// N x L. The work here must stay within a constant per character of the text, whatever L.
TEST(LeftmostLongest, WorkIsLinearInTheTextWhateverThePatternLength) {
  constexpr std::size_t kCopies = 2000;
  struct Copy {
    std::string unit, short_term, long_unit, tail;
  } copies[] = {{"ab", "a", "ab", "c"}, {"王某", "王", "王某", "甲"}};
  for (const Copy& c : copies) {
    std::string text;
    for (std::size_t i = 0; i < kCopies; ++i) text += c.unit;
    const std::size_t characters = 2 * kCopies;
    for (const std::size_t length : {1, 16, 256, 4000}) {
      std::string long_term;
      for (std::size_t i = 0; i < length; ++i) long_term += c.long_unit;
      const std::vector<std::string> patterns = {c.short_term, long_term + c.tail};
      const std::vector<std::string_view> views(patterns.begin(), patterns.end());
      const auto expected = oracle(patterns, text);
      ASSERT_EQ(expected.size(), kCopies);

      std::size_t work = 0;
      auto bytes = LeftmostLongestMatcher::build(views);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(bytes->find_all(text, &work), expected);
      EXPECT_LE(work, 3 * text.size()) << c.unit << " length " << length;

      auto chars = Utf8LeftmostLongestMatcher::build(views);
      ASSERT_TRUE(chars);
      EXPECT_EQ(chars->find_all(text, &work), expected);
      EXPECT_LE(work, 3 * characters) << c.unit << " length " << length;
    }
  }
}

TEST(LeftmostLongest, AllByteValuesInPatterns) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::vector<std::string> patterns = {all, all.substr(10, 20), std::string(1, '\xff')};
  const std::string text = "x" + all + all.substr(5, 40) + "\xff";
  for (const std::size_t layout : kLayouts) {
    EXPECT_EQ(run(patterns, text, layout), oracle(patterns, text));
  }
}

}  // namespace
}  // namespace qr
