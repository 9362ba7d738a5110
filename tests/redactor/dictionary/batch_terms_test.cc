#include "redactor/dictionary/batch_terms.h"

#include <gtest/gtest.h>

#include "redactor/dictionary/dict_dsl.h"

namespace qr {
namespace {

TEST(BatchTermsCache, ReusesOnlyForTheSameDictionaryAndWhitelist) {
  DictionaryMatcherCache matchers(8, std::size_t{64} << 20);
  BatchTermsCache cache(2, std::size_t{64} << 20);
  const auto groups = parse_dict_dsl("甲公司 => 企\n王某 | 老王 => 人", {});
  const std::vector<std::string> whitelist = {" 乙公司 ", "", "  "};
  auto first = cache.get(groups, whitelist, matchers);
  ASSERT_TRUE(first->matcher);
  EXPECT_EQ(first->whitelist, (TextSet{"乙公司"}));
  EXPECT_EQ(first->dict_terms, (TextSet{"甲公司", "王某", "老王"}));
  EXPECT_EQ(cache.get(groups, whitelist, matchers), first);

  // Any change to the inputs gives sets and a matcher built for them, equal to a fresh build.
  struct Change {
    const char* dict;
    std::vector<std::string> whitelist;
  } changes[] = {
      {"甲公司 => 企\n王某 | 老王 => 人", {"老王"}},          // whitelist entry
      {"甲公司 => 企\n王某 | 老王 => 人", {"乙公司"}},        // whitelist entry trimmed differently
      {"甲公司 => 人\n王某 | 老王 => 人", whitelist},         // category
      {"甲公司 => 企\n王某 => 人", whitelist},                // alias removed
      {"甲公司 => 企\n王某 | 老王 | 小王 => 人", whitelist},  // alias added
  };
  for (const Change& c : changes) {
    const auto changed_groups = parse_dict_dsl(c.dict, {});
    auto changed = cache.get(changed_groups, c.whitelist, matchers);
    EXPECT_NE(changed, first) << c.dict;
    DictionaryMatcherCache fresh_matchers(1, std::size_t{64} << 20);
    const BatchTerms fresh = build_batch_terms(changed_groups, c.whitelist, fresh_matchers);
    EXPECT_EQ(changed->whitelist, fresh.whitelist) << c.dict;
    EXPECT_EQ(changed->dict_terms, fresh.dict_terms) << c.dict;
    EXPECT_EQ(changed->matcher->terms(), fresh.matcher->terms()) << c.dict;
  }
  // Bounded by count: the first inputs were dropped and are built anew.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_NE(cache.get(groups, whitelist, matchers), first);

  // Terms beyond the memory bound are handed out but never kept; the bound counts the matcher
  // an entry keeps alive, not only the names.
  BatchTermsCache tiny(4, 16);
  EXPECT_TRUE(tiny.get(groups, whitelist, matchers)->matcher);
  EXPECT_EQ(tiny.size(), 0u);
  const std::size_t matcher_bytes = first->matcher->memory_bytes();
  ASSERT_GT(matcher_bytes, 4096u);  // far more than the names of two groups
  BatchTermsCache without_room(4, matcher_bytes);
  without_room.get(groups, whitelist, matchers);
  EXPECT_EQ(without_room.size(), 0u);
  BatchTermsCache with_room(4, 2 * matcher_bytes);
  with_room.get(groups, whitelist, matchers);
  EXPECT_EQ(with_room.size(), 1u);
}

}  // namespace
}  // namespace qr
