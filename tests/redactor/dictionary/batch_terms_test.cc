#include "redactor/dictionary/batch_terms.h"

#include <gtest/gtest.h>

#include <memory>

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

// The pipeline hands over the parsed-dictionary cache's own copy: found again by that object,
// and never by a pointer that does not own the groups asked about.
TEST(BatchTermsCache, FindsSharedGroupsByTheirOwnerAndStillByValue) {
  DictionaryMatcherCache matchers(8, std::size_t{64} << 20);
  BatchTermsCache cache(4, std::size_t{64} << 20);
  const auto shared = std::make_shared<const std::vector<DictGroup>>(
      parse_dict_dsl("甲公司 => 企\n王某 | 老王 => 人", {}));
  const std::vector<std::string> whitelist = {"乙公司"};
  auto first = cache.get(*shared, whitelist, matchers, shared);
  ASSERT_TRUE(first->matcher);
  EXPECT_EQ(cache.size(), 1u);

  const std::vector<DictGroup> equal_copy = *shared;
  const auto equal_shared = std::make_shared<const std::vector<DictGroup>>(*shared);
  const auto other = parse_dict_dsl("丙公司 => 企", {});
  struct Case {
    const char* what;
    const std::vector<DictGroup>* groups;
    std::shared_ptr<const std::vector<DictGroup>> owner;
    std::vector<std::string> whitelist;
    bool same;
  } cases[] = {
      {"same owner", shared.get(), shared, whitelist, true},
      {"equal copy, no owner", &equal_copy, nullptr, whitelist, true},
      {"equal copy, its own owner", equal_shared.get(), equal_shared, whitelist, true},
      {"same owner, other whitelist", shared.get(), shared, {"老王"}, false},
      {"other groups, owner of the first", &other, shared, whitelist, false},
  };
  for (const Case& c : cases) {
    auto got = cache.get(*c.groups, c.whitelist, matchers, c.owner);
    EXPECT_EQ(got == first, c.same) << c.what;
    DictionaryMatcherCache fresh_matchers(1, std::size_t{64} << 20);
    const BatchTerms fresh = build_batch_terms(*c.groups, c.whitelist, fresh_matchers);
    EXPECT_EQ(got->whitelist, fresh.whitelist) << c.what;
    EXPECT_EQ(got->dict_terms, fresh.dict_terms) << c.what;
    EXPECT_EQ(got->matcher->terms(), fresh.matcher->terms()) << c.what;
  }
}

}  // namespace
}  // namespace qr
