/*
 * Checks how found texts are given their numbered placeholder tokens. MappingTable hands out a
 * token for each new text and returns the same one when the text comes back, with a separate count
 * for each category. The tests go from the token's written form to reuse and confidence, and end
 * with a comparison against a plain map over thousands of shuffled lookups.
 */
#include "redactor/engine/mapping_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace qr {
namespace {

// Start and end are not set, because these tests depend only on text, category and confidence.
Span person(std::string text, std::optional<float> confidence = std::nullopt) {
  Span s;
  s.text = std::move(text);
  s.source = MatchSource::model;
  s.category = EntityCategory::person;
  s.confidence = confidence;
  return s;
}

TEST(MappingTableTest, TokenFormat) {
  // Numbers are padded to two digits, but this is a minimum, not a limit: 100 is written in full.
  EXPECT_EQ(format_token(PlaceholderStyle::hex, EntityCategory::person, 1), "〔人01〕");
  EXPECT_EQ(format_token(PlaceholderStyle::hex, EntityCategory::amount, 12), "〔金12〕");
  EXPECT_EQ(format_token(PlaceholderStyle::lenticular, EntityCategory::org, 3), "【企03】");
  EXPECT_EQ(format_token(PlaceholderStyle::hex, EntityCategory::phone, 100), "〔号100〕");
}

TEST(MappingTableTest, ReusesAndCountsPerCategory) {
  MappingTable t;
  auto a = t.token_for(person("甲某"), PlaceholderStyle::hex);
  auto b = t.token_for(person("乙某"), PlaceholderStyle::hex);
  auto c = t.token_for(person("甲某"), PlaceholderStyle::hex);
  Span phone;
  phone.text = "13812345678";
  phone.source = MatchSource::regex;
  phone.category = EntityCategory::phone;
  // The phone count starts at 01 although two persons already have numbers.
  auto d = t.token_for(phone, PlaceholderStyle::hex);
  EXPECT_EQ(a.occurrence.token, "〔人01〕");
  EXPECT_TRUE(a.minted);
  EXPECT_EQ(b.occurrence.token, "〔人02〕");
  EXPECT_EQ(c.occurrence.token, "〔人01〕");
  EXPECT_FALSE(c.minted);
  EXPECT_EQ(d.occurrence.token, "〔号01〕");
  // Four lookups leave three entries, because the second 甲某 adds none.
  EXPECT_EQ(t.entries().size(), 3u);
}

TEST(MappingTableTest, ReuseKeepsFirstCategoryAndTakesSpanConfidence) {
  MappingTable t;
  t.token_for(person("甲某", 0.9f), PlaceholderStyle::hex);
  Span org = person("甲某", 0.6f);
  // Only the category and confidence differ from the first lookup. The text alone decides whether
  // a token is reused, so this must not mint a token for org.
  org.category = EntityCategory::org;
  auto r = t.token_for(org, PlaceholderStyle::hex);
  EXPECT_EQ(r.occurrence.category, EntityCategory::person);
  EXPECT_EQ(r.occurrence.confidence, 0.6f);
  // The later 0.6 belongs to that one occurrence; the entry in the table keeps the 0.9 it was
  // created with.
  EXPECT_EQ(r.stored->confidence, 0.9f);
  auto plain = t.token_for(person("甲某"), PlaceholderStyle::hex);
  EXPECT_EQ(plain.occurrence.confidence, 0.9f);  // no own confidence: the stored one
}

TEST(MappingTableTest, HundredthPerson) {
  MappingTable t;
  TokenLookup last{};
  for (int i = 1; i <= 100; ++i) last = t.token_for(person("人" + std::to_string(i)), {});
  EXPECT_EQ(last.occurrence.token, "〔人100〕");
}

// The table against a plain map from text to token, over thousands of texts seen in shuffled
// order and again (the index grows many times), texts that are prefixes of one another, the
// empty text, categories taking turns, and taken keys to step over.
TEST(MappingTableTest, AgreesWithAPlainMapOverManyTexts) {
  std::vector<Span> spans;
  for (int i = 0; i < 3000; ++i) {
    // The number at the end makes each text unique, while the run of x and the shared digits make
    // some texts the beginning of others, such as "x甲1" and "x甲15".
    Span s = person(std::string(static_cast<std::size_t>(i % 7), 'x') + "甲" + std::to_string(i));
    s.category = static_cast<EntityCategory>(i % 3 == 0 ? 1 : i % 3 == 1 ? 4 : 10);
    spans.push_back(s);
  }
  spans.push_back(person(""));
  spans.push_back(person("x"));
  spans.push_back(person("xx"));
  std::mt19937 rng(7);
  std::vector<Span> order = spans;
  // Each text is in the list twice, so after the shuffle new texts and repeated ones come mixed,
  // at every size of the table.
  order.insert(order.end(), spans.begin(), spans.end());
  std::shuffle(order.begin(), order.end(), rng);

  TokenKeySet taken;
  // These numbers must never be handed out. With person 2 taken, the first person gets 1 and the
  // second gets 3.
  taken.add(EntityCategory::person, 2);
  taken.add(EntityCategory::phone, 1);
  taken.add(EntityCategory::phone, 3);
  taken.seal();
  // The table is given a pointer to the set, which is declared first and so outlives it.
  MappingTable table(&taken);
  std::map<std::string, std::string> expected;
  std::map<EntityCategory, std::uint64_t> counters;
  for (const Span& s : order) {
    TokenLookup got = table.token_for(s, PlaceholderStyle::hex);
    // fresh is true only the first time a text is seen, which is exactly when the table should
    // report a minted token.
    auto [it, fresh] = expected.try_emplace(s.text);
    if (fresh) {
      std::uint64_t& n = counters[s.category];
      // The count moves on at least once for each new text and then past any taken number. As n
      // refers to the stored counter, skipped numbers stay skipped.
      do ++n;
      while (taken.contains(s.category, n));
      it->second = format_token(PlaceholderStyle::hex, s.category, n);
    }
    ASSERT_EQ(got.minted, fresh) << s.text;
    ASSERT_EQ(got.occurrence.token, it->second) << s.text;
    ASSERT_EQ(got.stored->orig, s.text);
  }
  // Repeated lookups must not have added entries, so the table ends with one for each distinct
  // text, the empty one included.
  EXPECT_EQ(table.entries().size(), expected.size());
}

}  // namespace
}  // namespace qr
