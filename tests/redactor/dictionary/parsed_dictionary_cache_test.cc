#include "redactor/dictionary/parsed_dictionary_cache.h"

#include <gtest/gtest.h>

#include "redactor/dictionary/dict_dsl.h"

namespace qr {
namespace {

TEST(ParsedDictionaryCache, ReusesOnlyForTheSameTextAndAutoAddedNames) {
  ParsedDictionaryCache cache(2, std::size_t{1} << 20);
  const std::string text = "甲公司 => 企\n王某 | 老王 => 人";
  auto first = cache.get(text, {});
  EXPECT_EQ(*first, parse_dict_dsl(text, {}));
  EXPECT_EQ(cache.get(text, {}), first);

  struct Change {
    std::string text;
    std::vector<std::string> auto_added;
  } changes[] = {
      {text, {"甲公司"}},                       // marks a group auto-added
      {text + "\n", {}},                        // any change of the text
      {"甲公司 => 人\n王某 | 老王 => 人", {}},  // category
  };
  for (const Change& c : changes) {
    auto changed = cache.get(c.text, c.auto_added);
    EXPECT_NE(changed, first) << c.text;
    const TextSet auto_set(c.auto_added.begin(), c.auto_added.end());
    EXPECT_EQ(*changed, parse_dict_dsl(c.text, auto_set)) << c.text;
  }
  EXPECT_TRUE(cache.get(text, {"甲公司"})->front().autoAdded);
  // Bounded by count, and by memory: too large a text is read but not kept.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_NE(cache.get(text, {}), first);
  ParsedDictionaryCache tiny(4, 16);
  EXPECT_EQ(tiny.get(text, {})->size(), 2u);
  EXPECT_EQ(tiny.size(), 0u);
}

}  // namespace
}  // namespace qr
