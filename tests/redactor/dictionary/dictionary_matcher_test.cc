/*
 * Checks which dictionary terms are found in a text, and where. Most cases run from dictionary
 * text through the parser into DictionaryMatcher::build and then find_spans, so blanks, repeated
 * terms and the whitelist are tested as they act together. Two further tests look at the built
 * term list itself and at one matcher used by several threads at once.
 */
#include "redactor/dictionary/dictionary_matcher.h"

#include <gtest/gtest.h>

#include <thread>

#include "redactor/dictionary/dict_dsl.h"

namespace qr {
namespace {

using C = EntityCategory;

// The range is half-open and counts bytes, not characters: in "你好Beta" the two Chinese characters
// take three bytes each, so Beta is 6 to 10.
struct Expected {
  std::string text;
  std::uint64_t start, end;
  C category;
};

std::vector<Expected> spans_of(const std::string& dict, const TextSet& whitelist,
                               std::string_view text) {
  auto m = DictionaryMatcher::build(parse_dict_dsl(dict, {}), whitelist);
  EXPECT_TRUE(m) << m.error();
  std::vector<Expected> out;
  // What holds for each dictionary span is checked here once, so the case table needs to list only
  // text, range and category. Comparing the span's text with the slice of the input ties the
  // offsets to the bytes actually found.
  for (const Span& s : m->find_spans(text)) {
    EXPECT_EQ(s.source, MatchSource::dict);
    EXPECT_FALSE(s.confidence.has_value());
    EXPECT_EQ(text.substr(s.start, s.end - s.start), s.text);
    out.push_back({s.text, s.start, s.end, s.category});
  }
  return out;
}

// EXPECT_EQ on the vectors of spans needs this comparison, and it must sit in the namespace of
// Expected to be found.
bool operator==(const Expected& a, const Expected& b) {
  return a.text == b.text && a.start == b.start && a.end == b.end && a.category == b.category;
}
// GoogleTest calls this when a comparison fails; without it the spans would be printed as raw
// bytes.
void PrintTo(const Expected& e, std::ostream* os) {
  *os << e.text << "[" << e.start << "," << e.end << ")" << json_name(e.category);
}

TEST(DictionaryMatcher, Cases) {
  struct Case {
    const char* name;
    std::string dict;
    TextSet whitelist;
    std::string text;
    std::vector<Expected> spans;
  } cases[] = {
      {"longest at the leftmost start",
       "Alpha\nAlpha Beta => 企",
       {},
       "Alpha Beta Gamma Alpha",
       {{"Alpha Beta", 0, 10, C::org}, {"Alpha", 17, 22, C::term}}},
      {"leftmost beats longer", "ab\nbcd", {}, "abcd", {{"ab", 0, 2, C::term}}},
      {"no groups", "", {}, "anything", {}},
      {"all blank or whitelisted", " \u3000 | x => 人", {"x"}, "x \u3000", {}},
      {"empty text", "王某 => 人", {}, "", {}},
      {"first group's category wins",
       "王某 => 人\n王某 => 企\n公司 | 王某 => 企",
       {},
       "王某",
       {{"王某", 0, 6, C::person}}},
      {"alias equal to its primary adds nothing",
       "甲 | 甲 => 企",
       {},
       "甲甲",
       {{"甲", 0, 3, C::org}, {"甲", 3, 6, C::org}}},
      {"whitelisted short term inside a longer one",
       "华东\n华东公司 => 企",
       {"华东"},
       "华东 华东公司",
       {{"华东公司", 7, 19, C::org}}},
      {"surrounding blanks are not part of a term",
       "\u3000王某\u3000 | \t老王  => 人",
       {},
       "王某与老王",
       {{"王某", 0, 6, C::person}, {"老王", 9, 15, C::person}}},
      {"offsets count bytes", "Beta => 项", {}, "你好Beta", {{"Beta", 6, 10, C::project}}},
      {"inside words, case-sensitive",
       "beta",
       {},
       "alphabeta BETA Beta",
       {{"beta", 5, 9, C::term}}},
      {"full-width and half-width differ", "ＡＢ", {}, "AB ＡＢ", {{"ＡＢ", 3, 9, C::term}}},
      {"invalid bytes in the text",
       "王某 => 人",
       {},
       "\xe7王某\x8b\xe7\x8e王某",
       {{"王某", 1, 7, C::person}, {"王某", 10, 16, C::person}}},
      {"a term that is not UTF-8 still matches byte for byte",
       "\xe7\x8e | 某 => 企",
       {},
       "王某",
       {{"\xe7\x8e", 0, 2, C::org}, {"某", 3, 6, C::org}}},
      {"whitelist is exact", "王某 => 人", {"王某 "}, "王某", {{"王某", 0, 6, C::person}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spans_of(c.dict, c.whitelist, c.text), c.spans) << c.name;
  }
}

TEST(DictionaryMatcher, TermsKeepListOrderAndTheirFirstCategory) {
  // The groups are made by hand because the parser would already have removed the blanks. This way
  // build itself meets a padded primary, a blank alias and an alias that repeats its primary.
  const std::vector<DictGroup> groups = {
      {" 甲公司 ", {"甲", " ", "甲公司"}, C::org, true},
      {"王某", {"甲"}, C::person, false},
  };
  auto m = DictionaryMatcher::build(groups, {});
  ASSERT_TRUE(m);
  // " 甲公司 " is trimmed, " " is dropped and the second 甲公司 adds nothing. 甲 appears again under 王某
  // but stays org, the category it was first given.
  const std::vector<DictionaryMatcher::Term> expected = {
      {"甲公司", C::org}, {"甲", C::org}, {"王某", C::person}};
  EXPECT_EQ(m->terms(), expected);
}

TEST(DictionaryMatcher, SharedAcrossThreads) {
  auto m = DictionaryMatcher::build(parse_dict_dsl("甲公司 => 企\n王某 => 人", {}), {});
  ASSERT_TRUE(m);
  std::string text;
  // Each repeat holds one person and one company, so 200 repeats give the 400 spans expected from
  // every thread.
  for (int i = 0; i < 200; ++i) text += "王某在甲公司。";
  std::vector<std::thread> threads;
  // Sized before any thread starts, so the vector never reallocates while they run, and each
  // thread writes only its own slot, which needs no lock.
  std::vector<std::size_t> counts(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop variable moves on while the thread runs; the rest is
    // shared by reference.
    threads.emplace_back([&, t] { counts[t] = m->find_spans(text).size(); });
  }
  // The counts may be read only after every thread has been joined, and the threads use m and text
  // by reference until then.
  for (auto& th : threads) th.join();
  for (const auto n : counts) EXPECT_EQ(n, 400u);
}

}  // namespace
}  // namespace qr
