/*
 * Checks how known originals in a text are replaced by the tokens already assigned to them. Each
 * case gives a text, a mapping list, a rule configuration and a whitelist, and compares the whole
 * output, so what must stay untouched is tested as strictly as what must change. Some originals
 * are found again by the detection rules and others by literal search, and many cases exist to
 * tell these two ways apart. The last test checks that a prepared MappingApplier agrees with the
 * one-call function.
 */
#include "redactor/engine/apply_mappings.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

// The source defaults to dict, as for the company names; the cases with numbers pass regex, the
// source of a value found by a rule.
MappingEntry entry(std::string token, std::string orig, EntityCategory category,
                   MatchSource source = MatchSource::dict) {
  return MappingEntry{std::move(token), std::move(orig), category, source, std::nullopt};
}

TEST(ApplyMappingsTest, Cases) {
  using C = EntityCategory;
  // With the default configuration "¥1,000元" becomes "¥〔金01〕元". With this switch off the same
  // mapping changes nothing: amounts are not replaced as bare literals, as "共1,000人" shows too.
  RuleConfig units_off;
  units_off.keepAmountUnit = false;
  struct Case {
    const char* name;
    std::string text;
    // Order counts only between entries with the same original, where the first token is used.
    // Between different originals the longer one wins: 北京甲公司 takes 〔企02〕 although 甲公司 is listed
    // before it.
    std::vector<MappingEntry> mappings;
    // An empty configuration keeps the rules at their defaults. Setting contact to false turns off
    // the rules for phones and cards, so a replacement in such a case can only come from the
    // literal search, and that search must still refuse a phone number glued to "+86".
    RuleConfig config;
    // A whitelisted original stays in the text even when the mapping list has a token for it.
    TextSet whitelist;
    std::string want;
  } cases[] = {
      {"org literal",
       "北京甲公司大厦",
       {entry("〔企01〕", "甲公司", C::org)},
       {},
       {},
       "北京〔企01〕大厦"},
      {"org inside ascii", "X甲公司Y", {entry("〔企01〕", "甲公司", C::org)}, {}, {}, "X〔企01〕Y"},
      {"ip literal",
       "服务器10.1.2.3上线",
       {entry("〔网01〕", "10.1.2.3", C::ip, MatchSource::regex)},
       {},
       {},
       "服务器〔网01〕上线"},
      {"ip inside longer",
       "110.1.2.34",
       {entry("〔网01〕", "10.1.2.3", C::ip, MatchSource::regex)},
       {},
       {},
       "110.1.2.34"},
      {"phone in digit run",
       "电话0013812345678",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "电话0013812345678"},
      {"phone between chinese",
       "电话13812345678转",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "电话〔号01〕转"},
      {"amount via rule",
       "¥1,000元",
       {entry("〔金01〕", "1,000", C::amount, MatchSource::regex)},
       {},
       {},
       "¥〔金01〕元"},
      {"amount not literal",
       "共1,000人",
       {entry("〔金01〕", "1,000", C::amount, MatchSource::regex)},
       {},
       {},
       "共1,000人"},
      {"amount units off",
       "¥1,000元",
       {entry("〔金01〕", "1,000", C::amount, MatchSource::regex)},
       units_off,
       {},
       "¥1,000元"},
      {"whitelisted orig",
       "甲公司",
       {entry("〔企01〕", "甲公司", C::org)},
       {},
       TextSet{"甲公司"},
       "甲公司"},
      {"first token wins",
       "甲公司",
       {entry("〔企01〕", "甲公司", C::org), entry("〔企07〕", "甲公司", C::org)},
       {},
       {},
       "〔企01〕"},
      {"longest literal",
       "北京甲公司",
       {entry("〔企01〕", "甲公司", C::org), entry("〔企02〕", "北京甲公司", C::org)},
       {},
       {},
       "〔企02〕"},
      // Numbers in their written forms are found again whole, by the rules and as literals.
      {"grouped phone via rule",
       "致电138 1234 5678。",
       {entry("〔号01〕", "138 1234 5678", C::phone, MatchSource::regex)},
       {},
       {},
       "致电〔号01〕。"},
      {"prefixed phone via rule",
       "致电+86-13812345678。",
       {entry("〔号01〕", "+86-13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "致电〔号01〕。"},
      {"full-width card via rule",
       "卡号６２２２０２１２３４５６７８９４",
       {entry("〔卡01〕", "６２２２０２１２３４５６７８９４", C::bank_card, MatchSource::regex)},
       {},
       {},
       "卡号〔卡01〕"},
      {"grouped card as a literal, rules off",
       "卡号6222-0212-3456-7894",
       {entry("〔卡01〕", "6222-0212-3456-7894", C::bank_card, MatchSource::regex)},
       RuleConfig{.contact = false},
       {},
       "卡号〔卡01〕"},
      {"card with digits after it via rule",
       "卡号6222 0212 3456 7894 12笔",
       {entry("〔卡01〕", "6222 0212 3456 7894", C::bank_card, MatchSource::regex)},
       {},
       {},
       "卡号〔卡01〕 12笔"},
      {"card after a row number via rule",
       "0001 6222-0212-3456-7894",
       {entry("〔卡01〕", "6222-0212-3456-7894", C::bank_card, MatchSource::regex)},
       {},
       {},
       "0001 〔卡01〕"},
      {"card with digits after it as a literal, rules off",
       "卡号6222 0212 3456 7894 12笔",
       {entry("〔卡01〕", "6222 0212 3456 7894", C::bank_card, MatchSource::regex)},
       RuleConfig{.contact = false},
       {},
       "卡号〔卡01〕 12笔"},
      // A number's digits inside a decimal number are no number, as a literal either.
      {"card digits in a decimal number",
       "6.1676407285472443E-4",
       {entry("〔卡01〕", "1676407285472443", C::bank_card, MatchSource::regex)},
       {},
       {},
       "6.1676407285472443E-4"},
      {"phone after a decimal point",
       "0.13812345678",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "0.13812345678"},
      {"phone before an exponent",
       "13812345678e+3",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "13812345678e+3"},
      {"phone after a full-width decimal",
       "１.13812345678",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "１.13812345678"},
      {"phone after a dot that ends a word",
       "No.13812345678",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "No.〔号01〕"},
      {"phone glued to a full-width digit",
       "１13812345678",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       {},
       {},
       "１13812345678"},
      {"phone inside a number after +86",
       "+8613812345678",
       {entry("〔号01〕", "13812345678", C::phone, MatchSource::regex)},
       RuleConfig{.contact = false},
       {},
       "+8613812345678"},
      {"empty list", "甲公司", {}, {}, {}, "甲公司"},
      {"only empty origs", "甲公司", {entry("〔企01〕", "", C::org)}, {}, {}, "甲公司"},
      {"empty text", "", {entry("〔企01〕", "甲公司", C::org)}, {}, {}, ""},
  };
  // The decimal cases turn on what stands before the dot. In "0.13812345678" a digit does, so the
  // digits after it belong to a decimal number and stay; in "No.13812345678" a letter does, so the
  // phone is replaced. A full-width １ counts as a digit in the same way. An exponent after the
  // digits, as in "13812345678e+3", also keeps them from being taken as a phone.
  for (const auto& c : cases) {
    EXPECT_EQ(apply_mappings_safely(c.text, c.mappings, c.config, c.whitelist), c.want) << c.name;
  }
}

TEST(ApplyMappingsTest, PreparedApplierGivesSameOutputAcrossPieces) {
  // Unlike in the table above, the phone entry keeps the default source dict, so this list mixes a
  // name and a number that share one source.
  std::vector<MappingEntry> m = {entry("〔企01〕", "甲公司", EntityCategory::org),
                                 entry("〔号01〕", "13812345678", EntityCategory::phone)};
  TextSet whitelist;
  // Built once and used for all the pieces, so anything one call left behind would show up in the
  // next.
  MappingApplier applier(m, whitelist);
  // The pieces cover both entries at once, a text with no match, an empty text, and the same name
  // twice in a row with nothing between.
  for (std::string piece : {"甲公司电话13812345678", "无", "", "甲公司甲公司"}) {
    // The expected value comes from the one-call function, so this proves agreement only; what the
    // right output is stands in the table of cases above.
    EXPECT_EQ(applier.apply(piece, RuleConfig{}),
              apply_mappings_safely(piece, m, RuleConfig{}, whitelist));
  }
}

}  // namespace
}  // namespace qr
