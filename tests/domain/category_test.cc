/*
 * Pins down how category codes, match ranks, byte spans and default settings behave. The category
 * tests look a text up with category_from_code and compare the answer with a slower but more
 * obvious route: trimming by hand, encoding a code point first, or walking the tables of
 * categories and codes. Those two tables share one index, so an entry's position in one is its
 * position in the other.
 */
#include "domain/category.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "domain/app_settings.h"
#include "domain/mapping.h"
#include "domain/model_records.h"
#include "domain/results.h"

namespace qr {
namespace {

TEST(CategoryFromCode, AcceptsOnlyTheBareCodeAfterTrimming) {
  struct Case {
    const char* input;
    std::optional<EntityCategory> want;
  };
  // Blanks around the code are dropped, including the ideographic space U+3000, but what remains
  // must be exactly one code: a doubled code, a trailing letter or an English name gives no
  // category.
  const Case cases[] = {
      {"人", EntityCategory::person},
      {" 人 ", EntityCategory::person},
      {"\t人\r\n", EntityCategory::person},
      {"\u3000人\u3000", EntityCategory::person},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"人人", std::nullopt},
      {"人a", std::nullopt},
      {"ren", std::nullopt},
      {"person", std::nullopt},
      {"企业", std::nullopt},
      {"㐀", std::nullopt},
      {"\xEF\xBB\xBF人", std::nullopt},  // a BOM is not White_Space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(category_from_code(c.input), c.want) << "input: [" << c.input << "]";
  }
}

TEST(CategoryFromCode, CodePointsAnswerAsTheirText) {
  // Every code point of the Basic Multilingual Plane: the answer of looking up its UTF-8 text.
  for (char32_t c = 0; c < 0x10000; ++c) {
    std::string text;
    // Surrogates have no UTF-8 form, so their text stays empty and the expected answer is no
    // category.
    if (c < 0xD800 || c > 0xDFFF) utf8_append(text, c);
    // Code points below U+0800 encode to one or two bytes and cannot be a code. U+4EBA encodes to
    // E4 BA BA, three bytes, and is looked up.
    const auto want = text.size() == 3 ? category_from_code(text) : std::nullopt;
    ASSERT_EQ(category_from_code_point(c), want) << "code point " << static_cast<unsigned>(c);
  }
}

TEST(CategoryFromCode, ThreeByteTextsAnswerAsTrimmingWould) {
  // Every three-byte text a category-like character, a blank or ASCII can make: the answer of
  // trimming first and then looking the code up.
  auto trimmed = [](std::string_view text) -> std::optional<EntityCategory> {
    const std::string_view code = trim(text);
    for (std::size_t i = 0; i < kEntityCategoryCount && code.size() == 3; ++i) {
      if (kEntityCategoryCodes[i] == code) return kAllEntityCategories[i];
    }
    return std::nullopt;
  };
  std::vector<std::string> texts = {"   ", "\u3000", "\u2003", "\u00a0a", "a\u00a0", " a ", "abc"};
  for (std::string_view code : kEntityCategoryCodes) texts.emplace_back(code);
  // Steps through the range by 7 to keep the sample small; the real codes were added just above.
  // There are no surrogates between U+3000 and U+A000, so the three hand-built bytes are always
  // valid UTF-8.
  for (char32_t c = 0x3000; c < 0xA000; c += 7) {
    std::string t;
    t += static_cast<char>(0xE0 | (c >> 12));
    t += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    t += static_cast<char>(0x80 | (c & 0x3F));
    texts.push_back(t);
  }
  for (const std::string& t : texts) EXPECT_EQ(category_from_code(t), trimmed(t)) << t;
}

TEST(CategoryFromCode, EveryCodeNamesItsOwnPosition) {
  for (std::size_t i = 0; i < kEntityCategoryCount; ++i) {
    const EntityCategory c = kAllEntityCategories[i];
    // A category's index must equal its place in the table, or lookups by index would return
    // another category's code.
    EXPECT_EQ(category_index(c), i);
    EXPECT_EQ(category_code(c).size(), 3u);
    EXPECT_EQ(category_from_code(category_code(c)), c);
  }
  EXPECT_EQ(category_code(EntityCategory::domain), "域");
  EXPECT_EQ(json_name(EntityCategory::credit_code), "credit_code");
}

TEST(MatchSource, HigherRankSortsFirst) {
  std::vector<MatchSource> s = {MatchSource::model, MatchSource::dict, MatchSource::regex,
                                MatchSource::model, MatchSource::dict};
  std::stable_sort(s.begin(), s.end(), [](auto a, auto b) { return rank(a) > rank(b); });
  EXPECT_EQ(s, (std::vector<MatchSource>{MatchSource::dict, MatchSource::dict, MatchSource::regex,
                                         MatchSource::model, MatchSource::model}));
}

TEST(Span, OffsetsCountBytes) {
  const std::string text = "甲乙";
  // The first character fills bytes 0 to 2 and the second bytes 3 to 5, so the span starts at 3
  // and its end, 6, is exclusive.
  const Span s{text.substr(3, 3), 3, 6, std::nullopt, MatchSource::dict, EntityCategory::person};
  EXPECT_EQ(s.text, "乙");
}

TEST(Defaults, RecordsAndBrackets) {
  const AppSettings d = AppSettings::default_settings();
  EXPECT_EQ(d.enabledModelIds, std::vector<std::string>{"tessfold"});
  EXPECT_EQ(d.globalShortcut, "Alt+Shift+R");
  EXPECT_EQ(d.activeProfileId, "default");
  EXPECT_EQ(d.rules, RuleConfig{});
  EXPECT_EQ(brackets(PlaceholderStyle::hex).open, "〔");
  EXPECT_EQ(brackets(PlaceholderStyle::lenticular).close, "】");
  EXPECT_EQ(diagnostic_name(ExecutionProviderKind::directml), "Directml");
}

}  // namespace
}  // namespace qr
