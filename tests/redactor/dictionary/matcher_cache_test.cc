#include "redactor/dictionary/matcher_cache.h"

#include <gtest/gtest.h>

#include "redactor/dictionary/dict_dsl.h"

namespace qr {
namespace {

TEST(DictionaryMatcherCache, ReusesOnlyWhatFindsTheSameTerms) {
  DictionaryMatcherCache cache(2, std::size_t{64} << 20);
  const auto groups = parse_dict_dsl("甲公司 => 企\n王某 | 老王 => 人", {});
  const TextSet none;
  auto first = cache.get(groups, none);
  ASSERT_TRUE(first);

  // The same terms, even written differently (blanks, an auto-added mark): the same matcher.
  auto again = cache.get(parse_dict_dsl(" 甲公司 => 企\n王某|老王 => 人", {"甲公司"}), none);
  EXPECT_EQ(again->get(), first->get());

  // Whatever changes what is found gives a new matcher that finds it.
  struct Change {
    const char* dict;
    std::vector<std::string> whitelist;
    std::string text;
    std::size_t spans;
  } changes[] = {
      {"甲公司 => 企\n王某 | 老王 => 人", {"老王"}, "老王", 0},  // whitelist
      {"甲公司 => 人\n王某 | 老王 => 人", {}, "甲公司", 1},      // category
      {"甲公司 => 企\n王某 => 人", {}, "老王", 0},               // alias removed
  };
  for (const Change& c : changes) {
    TextSet whitelist(c.whitelist.begin(), c.whitelist.end());
    auto changed = cache.get(parse_dict_dsl(c.dict, {}), whitelist);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->get(), first->get()) << c.dict;
    auto expected = DictionaryMatcher::build(parse_dict_dsl(c.dict, {}), whitelist);
    EXPECT_EQ((*changed)->terms(), expected->terms());
    const auto spans = (*changed)->find_spans(c.text);
    EXPECT_EQ(spans.size(), c.spans) << c.dict;
    if (!spans.empty()) {
      EXPECT_EQ(spans[0].category, EntityCategory::person);
    }
  }
  // Bounded: two entries, so the first dictionary was dropped and is built anew.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_NE(cache.get(groups, none)->get(), first->get());

  // A matcher beyond the memory bound is handed out but never kept.
  DictionaryMatcherCache tiny(4, 16);
  ASSERT_TRUE(tiny.get(groups, none));
  EXPECT_EQ(tiny.size(), 0u);
}

}  // namespace
}  // namespace qr
