#include "redactor/rules/rules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../../support/full_width_text.h"
#include "base/pattern.h"
#include "base/text.h"
#include "redactor/rules/number_rules.h"
#include "redactor/rules/rule_windows.h"

namespace qr {
namespace {

struct Found {
  EntityCategory category;
  std::string text;
  friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << json_name(f.category) << ":" << f.text;
}

std::vector<Found> found(std::string_view text, const RuleConfig& config = {},
                         const TextSet& whitelist = {}) {
  std::vector<Found> out;
  for (const Span& s : find_regex_spans(text, config, whitelist)) {
    EXPECT_EQ(s.source, MatchSource::regex);
    EXPECT_FALSE(s.confidence.has_value());
    EXPECT_EQ(s.text, text.substr(s.start, s.end - s.start));
    out.push_back({s.category, s.text});
  }
  return out;
}

RuleConfig units_off() {
  RuleConfig c;
  c.keepAmountUnit = false;
  return c;
}

TEST(RulesTest, EdgeCases) {
  using C = EntityCategory;
  struct Case {
    const char* name;
    std::string text;
    RuleConfig config;
    std::vector<Found> want;
  } cases[] = {
      {"phone after chinese", "请致电13812345678联系", {}, {{C::phone, "13812345678"}}},
      {"twelve digits", "138123456789", {}, {}},
      {"attached +86 is part of the number", "+8613812345678", {}, {{C::phone, "+8613812345678"}}},
      {"one separator",
       "13812345678,13912345678",
       {},
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"two separators",
       "13812345678, 13912345678",
       {},
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"full-width digits are digits",
       "电话13８１２３４５６７８",
       {},
       {{C::phone, "13８１２３４５６７８"}}},
      {"id card lower x", "身份证11010519491231002x。", {}, {{C::id_card, "11010519491231002x"}}},
      {"id card wrong check", "身份证110105194912310021。", {}, {}},
      {"id card and luhn",
       "号110105199001010256号",
       {},
       {{C::id_card, "110105199001010256"}, {C::bank_card, "110105199001010256"}}},
      {"bank card", "卡号4111111111111111", {}, {{C::bank_card, "4111111111111111"}}},
      {"twenty digits", "41111111111111111111", {}, {}},
      {"luhn fails", "4111111111111112", {}, {}},
      {"credit code", "代码91350100M000100Y43。", {}, {{C::credit_code, "91350100M000100Y43"}}},
      {"credit code with a small letter",
       "代码91350100m000100Y43。",
       {},
       {{C::credit_code, "91350100m000100Y43"}}},
      {"credit code with O", "代码91350100O000100Y43。", {}, {}},
      {"email", "邮箱a.b+c@ex-ample.com。", {}, {{C::email, "a.b+c@ex-ample.com"}}},
      {"amount keep unit", "¥1,000.50元", {}, {{C::amount, "1,000.50"}}},
      {"amount whole", "¥1,000.50元", units_off(), {{C::amount, "¥1,000.50元"}}},
      {"amount code", "USD 300万", {}, {{C::amount, "300"}}},
      {"amount code whole", "USD 300万", units_off(), {{C::amount, "USD 300万"}}},
      {"amount code inside word", "ABCUSD300", {}, {}},
      {"amount unit word", "共计25万元整", {}, {{C::amount, "25"}}},
      {"amount unit word whole", "共计25万元整", units_off(), {{C::amount, "25万元"}}},
      {"capital with yuan", "人民币壹万元整", {}, {{C::amount, "壹万元整"}}},
      {"capital without digit", "人民币拾万", {}, {}},
      {"capital a5", "人民币壹拾万", {}, {{C::amount, "壹拾万"}}},
      {"doc no", "国办发〔2023〕12号", {}, {{C::doc_no, "国办发〔2023〕12号"}}},
      {"doc no needs amount switch", "国办发〔2023〕12号", RuleConfig{.amount = false}, {}},
      {"private ip",
       "地址10.1.2.3 和 192.168.1.300",
       {},
       {{C::ip, "10.1.2.3"}, {C::ip, "192.168.1.300"}}},
      {"not private", "172.15.0.1 8.8.8.8", {}, {}},
      {"internal host", "访问host-a.corp.local即可", {}, {{C::domain, "host-a.corp.local"}}},
      {"two-label host", "访问db.local即可", {}, {}},
      {"secret tokens",
       "key=sk-abcdefABCDEF1234  AKIAABCDEFGHIJKLMNOP  ghp_abcdefghijABCDEFGHIJ12",
       {},
       {{C::secret, "sk-abcdefABCDEF1234"},
        {C::secret, "AKIAABCDEFGHIJKLMNOP"},
        {C::secret, "ghp_abcdefghijABCDEFGHIJ12"}}},
      {"all off",
       "13812345678 ¥100元 10.1.2.3",
       RuleConfig{.contact = false, .amount = false, .tech = false},
       {}},
      {"empty", "", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(found(c.text, c.config), c.want) << c.name;
}

// A guard only looks at the character next to a number: one character between two numbers
// (a line break between two cells, 、 or a comma in a list) is the right guard of the first and
// the left guard of the second, so both are found, whatever rules the two belong to (spans come
// rule by rule). A number inside a longer run of its class is still no match.
TEST(RulesTest, NumbersOneCharacterApartAreEachFound) {
  using C = EntityCategory;
  struct Case {
    const char* name;
    std::string text;
    std::vector<Found> want;
  } cases[] = {
      {"phones, line break",
       "13812345678\n13912345678\n15912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}, {C::phone, "15912345678"}}},
      {"phones, 、",
       "13812345678、13912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"phones, comma",
       "13812345678,13912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"phones, full-width comma",
       "13812345678，13912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"phones, space",
       "13812345678 13912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"phones, tab",
       "13812345678\t13912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      // A digit outside 0-9 sends the text to the patterns' Unicode form, over the whole text.
      {"phones, a full-width digit elsewhere",
       "１号13812345678、13912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"phones, a letter",
       "13812345678a13912345678",
       {{C::phone, "13812345678"}, {C::phone, "13912345678"}}},
      {"id card then phone",
       "11010519491231002X,13812345678",
       {{C::phone, "13812345678"}, {C::id_card, "11010519491231002X"}}},
      {"phone then id card",
       "13812345678\n11010519491231002X",
       {{C::phone, "13812345678"}, {C::id_card, "11010519491231002X"}}},
      {"id cards",
       "11010519491231002X、11010519491231002x",
       {{C::id_card, "11010519491231002X"}, {C::id_card, "11010519491231002x"}}},
      {"bank cards",
       "4111111111111111\n6222020200112233446 5500000000000004",
       {{C::bank_card, "4111111111111111"},
        {C::bank_card, "6222020200112233446"},
        {C::bank_card, "5500000000000004"}}},
      {"credit codes",
       "91350100M000100Y43;91350100M000100Y43",
       {{C::credit_code, "91350100M000100Y43"}, {C::credit_code, "91350100M000100Y43"}}},
      {"private addresses",
       "10.1.2.3,192.168.1.300",
       {{C::ip, "10.1.2.3"}, {C::ip, "192.168.1.300"}}},
      {"internal hosts", "a.b.corp,c.d.local", {{C::domain, "a.b.corp"}, {C::domain, "c.d.local"}}},
      {"secret tokens",
       "sk-abcdefABCDEF1234,AKIAABCDEFGHIJKLMNOP",
       {{C::secret, "sk-abcdefABCDEF1234"}, {C::secret, "AKIAABCDEFGHIJKLMNOP"}}},
      // The currency code's guard stands before it only; the unit word ending the first amount
      // is that guard for the second.
      {"currency codes", "RMB100元RMB200", {{C::amount, "100"}, {C::amount, "200"}}},
      {"phone inside a longer run", "138123456781391234567", {}},
      {"a phone and a run one digit too long",
       "13812345678\n139123456789",
       {{C::phone, "13812345678"}}},
      {"a run one digit too long and a phone",
       "139123456789\n13812345678",
       {{C::phone, "13812345678"}}},
      {"a phone after +86, then a phone",
       "+8613812345678,13912345678",
       {{C::phone, "+8613812345678"}, {C::phone, "13912345678"}}},
      {"an id card glued to a letter, then a phone",
       "11010519491231002Xa13812345678",
       {{C::phone, "13812345678"}}},
      {"bank cards joined into a run of 32 digits", "41111111111111115500000000000004", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.text), c.want) << c.name;
    // Both paths of the rule layer, windows and the whole-text scan, say the same.
    std::vector<Found> whole;
    for (const Span& s : find_regex_spans_whole_text(c.text, {}, {}))
      whole.push_back({s.category, s.text});
    EXPECT_EQ(whole, c.want) << c.name;
  }
}

RuleConfig contact_only() { return RuleConfig{.amount = false, .tech = false}; }

// Numbers as people and office templates write them: in groups, after a country prefix, in
// full-width digits and letters, a credit code in small letters. The span is the whole written
// form. Each form has its near misses, and text that only looks like a number stays as it is.
TEST(RulesTest, WrittenForms) {
  using C = EntityCategory;
  struct Case {
    const char* name;
    std::string text;
    std::vector<Found> want;
  } cases[] = {
      // Mobile numbers.
      {"phone, hyphens", "电话138-1234-5678。", {{C::phone, "138-1234-5678"}}},
      {"phone, blanks", "电话138 1234 5678。", {{C::phone, "138 1234 5678"}}},
      {"phone, +86 attached", "+8613812345678", {{C::phone, "+8613812345678"}}},
      {"phone, +86 and blanks", "手机+86 138 1234 5678", {{C::phone, "+86 138 1234 5678"}}},
      {"phone, +86 and a hyphen", "+86-13812345678", {{C::phone, "+86-13812345678"}}},
      {"phone, +86, blank, hyphens", "+86 138-1234-5678", {{C::phone, "+86 138-1234-5678"}}},
      {"phone, 0086", "008613812345678", {{C::phone, "008613812345678"}}},
      {"phone, 0086 and a blank", "0086 138 1234 5678", {{C::phone, "0086 138 1234 5678"}}},
      {"phone, 86", "8613812345678", {{C::phone, "8613812345678"}}},
      {"phone, 86 and a blank", "（86 13812345678）", {{C::phone, "86 13812345678"}}},
      {"phone, full-width digits",
       "１３８１２３４５６７８",
       {{C::phone, "１３８１２３４５６７８"}}},
      {"phone, full-width in groups",
       "１３８－１２３４－５６７８；１３８ １２３４ ５６７８",
       {{C::phone, "１３８ １２３４ ５６７８"}}},  // the full-width hyphen is no separator
      {"phone, full-width after +86",
       "+８６１３８１２３４５６７８",
       {{C::phone, "+８６１３８１２３４５６７８"}}},
      // A run of groups joined by one separator is read whole: a number only when all of it is
      // one, never its head or tail.
      {"phone near miss: a fourth group", "138 1234 5678 90", {}},
      {"phone near miss: a group before and after", "0001 138-1234-5678-1", {}},
      {"phone near miss: a group before", "0001-138-1234-5678", {}},
      {"phone near miss: a prefixed run of four groups", "+86 138 1234 5678 9", {}},
      {"phone, a group beside it behind the other separator",
       "0001 138-1234-5678 12",
       {{C::phone, "138-1234-5678"}}},
      {"phone, unbroken beside other digits", "0001 13812345678 12", {{C::phone, "13812345678"}}},
      {"phone near miss: mixed separators", "138-1234 5678", {}},
      {"phone near miss: two blanks", "138  1234  5678", {}},
      {"phone near miss: tabs", "138\t1234\t5678", {}},
      {"phone near miss: 4-3-4", "1381 234 5678", {}},
      {"phone near miss: 3-5-3", "138 12345 678", {}},
      {"phone near miss: 2-4-5", "13 8123 45678", {}},
      {"phone near miss: 3-4-3", "138 1234 567", {}},
      {"phone near miss: 3-4-5", "138-1234-56789", {}},
      {"phone near miss: landline 3-4-4", "010-1234-5678", {}},
      {"phone near miss: prefix 87", "8713812345678", {}},
      {"phone near miss: a full-width digit glued on", "１13812345678", {}},
      {"phone near miss: after a decimal point", "1.13812345678", {}},
      {"phone near miss: before an exponent", "13812345678E5 13812345678e-5", {}},
      {"phone: a dot after a letter is no decimal point",
       "No.13812345678",
       {{C::phone, "13812345678"}}},
      {"phone: E that starts a word", "13812345678Email", {{C::phone, "13812345678"}}},
      // Bank cards.
      {"card, blanks", "卡号6222 0212 3456 7894。", {{C::bank_card, "6222 0212 3456 7894"}}},
      {"card, hyphens", "卡号6222-0212-3456-7894。", {{C::bank_card, "6222-0212-3456-7894"}}},
      {"card, 19 digits 4-4-4-4-3",
       "6228 4800 1234 5678 903",
       {{C::bank_card, "6228 4800 1234 5678 903"}}},
      {"card, full-width digits",
       "６２２２０２１２３４５６７８９４",
       {{C::bank_card, "６２２２０２１２３４５６７８９４"}}},
      // A card in fours with a short group after it is the longer number when that passes Luhn,
      // and nothing else: its first sixteen digits are its head, not a card.
      {"card near miss: two digits after it, failing Luhn", "6222 0212 3456 7894 12", {}},
      {"card near miss: three digits after it, failing Luhn", "卡号6222 0212 3456 7894 123笔", {}},
      {"card near miss: a digit after it, failing Luhn", "卡号6222-0212-3456-7894-7笔", {}},
      {"card, the longer reading passing Luhn",
       "卡号6222-0212-3456-7894-5笔",
       {{C::bank_card, "6222-0212-3456-7894-5"}}},
      // Five groups of four: a code, whichever four of them pass Luhn.
      {"card near miss: five groups, the last four passing", "2812-0597-1218-3329-7842", {}},
      {"card near miss: a row number before it", "0001 6222 0212 3456 7894", {}},
      {"card near miss: a year before, digits after", "2023-6222-0212-3456-7894-12", {}},
      {"card near miss: two cards one blank apart", "6222 0212 3456 7895 6222 0212 3456 7894", {}},
      {"card near miss: three groups", "6222-0212-3456", {}},
      {"card near miss: no reading passing Luhn", "6222 0212 3456 7895 12", {}},
      // A run of the other separator is a run of its own.
      {"card, failing in blanks, then a card in hyphens from its last group",
       "6222 0212 3456 7895-1234-5678-9018",
       {{C::bank_card, "7895-1234-5678-9018"}}},
      {"card, unbroken after a group",
       "0001 6222021234567894 12",
       {{C::bank_card, "6222021234567894"}}},
      {"card near miss: mixed separators", "6222-0212 3456-7894", {}},
      {"card, a digit after it behind the other separator",
       "6222 0212 3456 7894-5",
       {{C::bank_card, "6222 0212 3456 7894"}}},
      {"card near miss: failing Luhn", "6222 0212 3456 7895", {}},
      {"card near miss: 3-4-4-5", "622 2021 2345 67894", {}},
      {"card near miss: 5-4-4-3", "62220 2123 4567 894", {}},
      {"card near miss: digits of a decimal number", "6.1676407285472443E-4", {}},
      {"card near miss: after a decimal point", "0.6222021234567894", {}},
      {"card near miss: before an exponent", "6222021234567894E+15", {}},
      // Identity cards.
      {"id card, blanks", "110105 19900307 1239", {{C::id_card, "110105 19900307 1239"}}},
      {"id card, hyphens", "身份证110105-19900307-1239。", {{C::id_card, "110105-19900307-1239"}}},
      {"id card, blanks, lower x", "110105 19491231 002x", {{C::id_card, "110105 19491231 002x"}}},
      {"id card, full-width",
       "１１０１０５１９９００３０７１２３９",
       {{C::id_card, "１１０１０５１９９００３０７１２３９"}}},
      {"id card, full-width X",
       "１１０１０５１９４９１２３１００２Ｘ",
       {{C::id_card, "１１０１０５１９４９１２３１００２Ｘ"}}},
      {"id card near miss: digits after it", "110105 19900307 1239 56", {}},
      {"id card near miss: after digits", "0001 110105 19900307 1239", {}},
      {"id card, digits after it behind the other separator",
       "110105-19900307-1239 56",
       {{C::id_card, "110105-19900307-1239"}}},
      {"id card near miss: mixed separators", "110105 19900307-1239", {}},
      {"id card near miss: 7-7-4", "1101051 9900307 1239", {}},
      {"id card near miss: 6-4-4-4", "110105 1990 0307 1239", {}},
      {"id card near miss: wrong check character", "110105 19900307 1238", {}},
      {"id card near miss: after a decimal point", "0.110105199003071239", {}},
      // Credit codes.
      {"credit code, small letters",
       "代码91350100m000100y43。",
       {{C::credit_code, "91350100m000100y43"}}},
      {"credit code, mixed case", "91350100M000100y43", {{C::credit_code, "91350100M000100y43"}}},
      {"credit code, full-width",
       "９１３５０１００Ｍ０００１００Ｙ４３",
       {{C::credit_code, "９１３５０１００Ｍ０００１００Ｙ４３"}}},
      {"credit code, full-width small letters",
       "９１３５０１００ｍ０００１００ｙ４３",
       {{C::credit_code, "９１３５０１００ｍ０００１００ｙ４３"}}},
      {"credit code, capitals after a small letter as before",
       "x91350100M000100Y43",
       {{C::credit_code, "91350100M000100Y43"}}},
      {"credit code near miss: small letters after a letter", "x91350100m000100y43", {}},
      {"credit code near miss: small o", "91350100o000100y43", {}},
      {"credit code near miss: wrong check character", "91350100m000100y44", {}},
      // Decimal numbers: a point with a digit after it makes one, on either side of which no
      // number stands; a point with anything else after it ends a sentence.
      {"phone near miss: before a decimal point", "19592872687.39", {}},
      {"phone, a full stop", "电话19592872687.请回电", {{C::phone, "19592872687"}}},
      {"phone, a full stop ending the text", "电话19592872687.", {{C::phone, "19592872687"}}},
      {"phone, a comma", "19592872687,39", {{C::phone, "19592872687"}}},
      {"phone, a unit", "19592872687元", {{C::phone, "19592872687"}}},
      {"phone in groups near miss: before a decimal point", "138 1234 5678.5", {}},
      {"id card near miss: before a decimal point", "110105199003071239.5", {}},
      {"id card, a full stop", "身份证110105199003071239.", {{C::id_card, "110105199003071239"}}},
      {"id card, a comma", "110105199003071239,5", {{C::id_card, "110105199003071239"}}},
      {"id card, a unit", "110105199003071239号", {{C::id_card, "110105199003071239"}}},
      {"card near miss: before a decimal point", "6222021234567894.00", {}},
      {"card near miss: before a lower-case exponent", "6222021234567894e3", {}},
      {"card, a full stop", "卡号6222021234567894.", {{C::bank_card, "6222021234567894"}}},
      {"card, a comma", "6222021234567894,00", {{C::bank_card, "6222021234567894"}}},
      {"card, a unit", "6222021234567894元", {{C::bank_card, "6222021234567894"}}},
      {"credit code near miss: after a decimal point", "loss,0.056174991678528026", {}},
      {"credit code near miss: before a decimal point", "056174991678528026.5", {}},
      {"credit code near miss: a number with an exponent", "6222234311340027e3", {}},
      {"credit code near miss: a number with an upper-case exponent", "6222234311340027E3", {}},
      {"credit code near miss: before an exponent", "91350100M000100Y43e5", {}},
      {"credit code, all digits",
       "代码056174991678528026。",
       {{C::credit_code, "056174991678528026"}}},
      {"credit code, a full stop",
       "代码91350100M000100Y43.",
       {{C::credit_code, "91350100M000100Y43"}}},
      {"credit code, a comma", "91350100M000100Y43,5", {{C::credit_code, "91350100M000100Y43"}}},
      {"credit code, a unit", "91350100M000100Y43号", {{C::credit_code, "91350100M000100Y43"}}},
      {"credit code, an e that starts a word",
       "91350100M000100Y43email",
       {{C::credit_code, "91350100M000100Y43"}}},
      // The full-width point and comma between full-width digits read as ASCII.
      {"phone near miss: full-width, before a decimal point", "１９５９２８７２６８７．３９", {}},
      {"phone, full-width, a full-width point ending the sentence",
       "电话１９５９２８７２６８７．请回电",
       {{C::phone, "１９５９２８７２６８７"}}},
      {"phones, full-width, a full-width comma",
       "１３８１２３４５６７８，１３９１２３４５６７８",
       {{C::phone, "１３８１２３４５６７８"}, {C::phone, "１３９１２３４５６７８"}}},
      {"card near miss: full-width, before a decimal point",
       "６２２２０２１２３４５６７８９４．００",
       {}},
      // Text that only looks like a number.
      {"dates", "2023-12-31、2023 12 31、1990-03-07、20231231", {}},
      {"amounts", "¥1,381,234,567.80元，6,222,021,234.56元", {}},
      {"version numbers", "v13.8.1234.5678、1.138.1234.5678、13.81.2345.678", {}},
      {"order numbers", "订单号PO-20231225-0001、202312250001、DD 2023 1225 3456", {}},
      {"phone-like, wrong grouping", "1381-2345-678、13812-345-678、138-12-345-678", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.text, contact_only()), c.want) << c.name;
    std::vector<Found> whole;
    for (const Span& s : find_regex_spans_whole_text(c.text, contact_only(), {}))
      whole.push_back({s.category, s.text});
    EXPECT_EQ(whole, c.want) << c.name;
  }
}

// An amount in full-width figures is read as its ASCII form: the full-width comma and point
// between full-width digits are its separators, so the whole number is one span, its unit kept
// or taken as for ASCII figures. Elsewhere ，and ．stay punctuation.
TEST(RulesTest, AmountsInFullWidthFigures) {
  using C = EntityCategory;
  struct Case {
    const char* name;
    std::string text;
    std::vector<Found> units_kept, units_dropped;
  } cases[] = {
      {"unit word",
       "金额１，０００．５０元",
       {{C::amount, "１，０００．５０"}},
       {{C::amount, "１，０００．５０元"}}},
      {"symbol and unit",
       "￥１２，３４５．００元整",
       {{C::amount, "１２，３４５．００"}},
       {{C::amount, "￥１２，３４５．００元"}}},
      {"symbol, no unit",
       "¥１２，３４５．００。",
       {{C::amount, "１２，３４５．００"}},
       {{C::amount, "¥１２，３４５．００"}}},
      {"currency code",
       "USD １，２００",
       {{C::amount, "１，２００"}},
       {{C::amount, "USD １，２００"}}},
      {"ASCII separators between full-width digits",
       "共１,０００.５０万元",
       {{C::amount, "１,０００.５０"}},
       {{C::amount, "１,０００.５０万元"}}},
      {"a full-width point ending the sentence",
       "共计１００元．另",
       {{C::amount, "１００"}},
       {{C::amount, "１００元"}}},
      {"a list, not an amount", "第１，２条；１．５倍", {}, {}},
      {"a full-width comma after ASCII digits stays punctuation",
       "金额1，000元",
       {{C::amount, "000"}},
       {{C::amount, "000元"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.text), c.units_kept) << c.name;
    EXPECT_EQ(found(c.text, units_off()), c.units_dropped) << c.name;
    for (const RuleConfig& config : {RuleConfig{}, units_off()}) {
      std::vector<Found> whole;
      for (const Span& s : find_regex_spans_whole_text(c.text, config, {}))
        whole.push_back({s.category, s.text});
      EXPECT_EQ(whole, found(c.text, config)) << c.name;
    }
  }
}

TEST(RulesTest, WhitelistedAmountStillTakesItsRange) {
  TextSet whitelist{"¥100元"};
  EXPECT_EQ(found("¥100元", units_off(), whitelist), std::vector<Found>{});
  EXPECT_EQ(found("¥100元", RuleConfig{}, TextSet{"100"}), std::vector<Found>{});
  TextSet phone{"13812345678"};
  EXPECT_EQ(found("电话13812345678", RuleConfig{}, phone), std::vector<Found>{});
}

TEST(RulesTest, OffsetsAreBytes) {
  auto spans = find_regex_spans("甲乙13812345678", RuleConfig{}, {});
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 6u);
  EXPECT_EQ(spans[0].end, 17u);
}

TEST(RulesTest, SecretMarkers) {
  EXPECT_EQ(detect_secret_markers("机密文件，绝密，机密"),
            (std::vector<std::string>{"机密", "绝密"}));
  EXPECT_EQ(detect_secret_markers("属于工作秘密"), (std::vector<std::string>{"工作秘密"}));
  EXPECT_TRUE(detect_secret_markers("").empty());
}

// The rules run only in windows around the ASCII runs that could be a match; the result must be
// the whole-text scan's, span for span, on texts dense with near misses: numbers one digit too
// long or short, guards shared by two matches, amounts with and without units and symbols,
// codes inside words, and a non-ASCII digit (which turns the windows off).
TEST(RulesTest, WindowsFindExactlyWhatTheWholeTextScanFinds) {
  const std::vector<std::string> pieces = {
      "13812345678", "1381234567", "138123456789", "110105199003077777", "11010519900307777x",
      "6222020200112233445", "622202020011223", "91350100M000100Y43", "91350100m000100Y43",
      "a@b.cn", "x.y@example.com", "@", "¥", "￥", "$", "€", "£", "RMB", "USD", "xRMB", "1,000.50",
      "120", "3.5", "万", "亿", "元", "美元", "人民币", "港币", "日元", "千", " ", "\t", "，", ",",
      ".", "-", "_", "甲", "公司", "〔2023〕", "(2021)", "[2020]", "（2019）", "号", "第", "12",
      "国办发", "壹万元整", "人民币壹拾万", "sk-abcdefghijklmnop", "AKIA0123456789ABCDEF",
      "ghp_abcdefghij0123456789", "10.1.2.3", "192.168.1.300", "172.16.0.1", "host-a.corp.local",
      "db.local", "x", "Z", "\xe7", "\x8b",
      // Numbers in their written forms and what
      // breaks them.
      "138 1234 5678", "138-1234-5678", "+86", "0086", "86 ", "6222 0212 3456 7894",
      "6222-0212-3456-7894 903", "110105 19900307 1239", "110105-19491231-002x",
      "91350100m000100y43", "E", "e-", "E+5", "0.", "１３８", "１２３４５６７８", "Ｘ", "ｍ"};
  const std::string non_ascii_digit = "\xd9\xa3";  // ARABIC-INDIC DIGIT THREE
  std::mt19937 rng(20);
  RuleConfig units_kept, units_dropped;
  units_dropped.keepAmountUnit = false;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    if (round % 50 == 0) text.insert(rng() % (text.size() + 1), non_ascii_digit);
    TextSet whitelist;
    if (round % 7 == 0) whitelist.insert(pieces[rng() % pieces.size()]);
    for (const RuleConfig& config : {units_kept, units_dropped}) {
      auto key = [](const std::vector<Span>& spans) {
        std::vector<std::tuple<std::size_t, std::size_t, EntityCategory, std::string>> out;
        for (const Span& s : spans) out.emplace_back(s.start, s.end, s.category, s.text);
        return out;
      };
      ASSERT_EQ(key(find_regex_spans(text, config, whitelist)),
                key(find_regex_spans_whole_text(text, config, whitelist)))
          << text;
    }
  }
}

// The anchor pass decides which pattern table runs; it must see a non-ASCII decimal digit exactly
// where the patterns' own class does.
TEST(RulesTest, AnchorPassSeesTheSameDigitsAsThePatterns) {
  for (const char* text : {"合同金额120万元", "全角１２３", "\xd9\xa3", "\xf0\x9d\x9f\x8e", "Ⅻ⑤",
                           "¼", "〇一二", "\xe0\x99\xa6", "\xc2", "abc\xf0\x9f\x98\x80", ""}) {
    EXPECT_EQ(scan_anchors(text).non_ascii_digit, has_non_ascii_digit(text)) << text;
  }
  EXPECT_TRUE(scan_anchors("全角１２３").non_ascii_digit);
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// The hand-written number rules find what the patterns find, capture for capture (bank cards as
// Luhn weighs them, the others before any check character): random texts made of the pieces
// numbers are written with (digit groups of every length, both separators, prefixes, decimal
// points and exponents, letters of both cases, cards with digits before and after them, runs of
// groups) and of the characters around them.
TEST(NumberRulesTest, AgreeWithThePatterns) {
  const std::vector<std::string> pieces = {"1",
                                           "13",
                                           "138",
                                           "1234",
                                           "5678",
                                           "12345",
                                           "0",
                                           "00",
                                           "86",
                                           "+",
                                           "+86",
                                           "0086",
                                           "6222",
                                           "0212",
                                           "19",
                                           "20",
                                           "1990",
                                           "0307",
                                           "123",
                                           "X",
                                           "x",
                                           "M",
                                           "m",
                                           "Y",
                                           "y",
                                           "I",
                                           "i",
                                           "z",
                                           " ",
                                           "-",
                                           ".",
                                           "E",
                                           "e",
                                           "E-",
                                           "e+",
                                           "a",
                                           "_",
                                           "，",
                                           "甲",
                                           "	",
                                           "  ",
                                           "13812345678",
                                           "110105",
                                           "19900307",
                                           "1239",
                                           "6222021234567894",
                                           "91350100M000100Y43",
                                           "91350100m000100y43",
                                           "138 1234 5678",
                                           "138-1234-5678",
                                           "6222 0212 3456 7894",
                                           "6222-0212-3456-7894",
                                           "7894",
                                           "0001 ",
                                           " 12",
                                           "-5",
                                           ".39",
                                           "e3",
                                           "-7842",
                                           "056174991678528026",
                                           "6222234311340027"};
  std::mt19937 rng(31);
  std::size_t matches = 0, cards = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 14);
    for (int k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    for (RuleId rule :
         {RuleId::mobile_phone, RuleId::id_card, RuleId::bank_card, RuleId::credit_code}) {
      const auto by_hand = numbers_by_hand(rule, text);
      const auto by_pattern = numbers_by_pattern(rule, text);
      ASSERT_EQ(by_hand.size(), by_pattern.size()) << "rule " << rule_index(rule) << ": " << text;
      for (std::size_t i = 0; i < by_hand.size(); ++i) {
        ASSERT_EQ(by_hand[i].start, by_pattern[i].start) << text;
        ASSERT_EQ(by_hand[i].end, by_pattern[i].end) << text;
      }
      matches += by_hand.size();
      if (rule == RuleId::bank_card) cards += by_hand.size();
    }
  }
  EXPECT_GT(matches, 1500u);  // the pieces make numbers often enough to test the forms
  EXPECT_GT(cards, 400u);     // cards with digits before or after them among them
}

// Full-width digits and letters, and the commas and points between full-width digits, read as
// ASCII: a text with some of them written full-width gives the number and amount spans of the
// ASCII text, over the same characters, on both paths of the rule layer.
TEST(NumberRulesTest, FullWidthReadsAsAscii) {
  const std::vector<std::string> pieces = {"13812345678",
                                           "138 1234 5678",
                                           "138-1234-5678",
                                           "+86",
                                           "0086",
                                           "86",
                                           " ",
                                           "-",
                                           ".",
                                           "E",
                                           "x",
                                           "110105199003071239",
                                           "110105 19900307 1239",
                                           "11010519491231002x",
                                           "6222021234567894",
                                           "6222 0212 3456 7894",
                                           "91350100M000100Y43",
                                           "91350100m000100y43",
                                           "1",
                                           "甲",
                                           "，",
                                           "a",
                                           "1,000.50",
                                           ".5",
                                           ",",
                                           "元",
                                           "万",
                                           "¥",
                                           "USD"};
  std::mt19937 rng(43);
  const RuleConfig numbers_and_amounts{.tech = false};
  std::size_t spans = 0, amounts = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string ascii;
    const int count = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < count; ++k) ascii += pieces[rng() % pieces.size()];
    const auto wide = testing::widen(ascii, [&](std::size_t) { return rng() % 3 == 0; });
    using testing::ascii_read_span_keys;
    const auto want =
        ascii_read_span_keys(find_regex_spans(ascii, numbers_and_amounts, {}), &wide.offset);
    ASSERT_EQ(ascii_read_span_keys(find_regex_spans(wide.text, numbers_and_amounts, {})), want)
        << wide.text;
    ASSERT_EQ(ascii_read_span_keys(find_regex_spans_whole_text(wide.text, numbers_and_amounts, {})),
              want)
        << wide.text;
    spans += want.size();
    for (const auto& key : want) amounts += std::get<2>(key) == EntityCategory::amount;
  }
  EXPECT_GT(spans, 500u);
  EXPECT_GT(amounts, 200u);
}

// Guards at the ends of the text, shared between two numbers, and of every width: the rules over
// these texts find what the whole-text scan finds.
TEST(NumberRulesTest, GuardsAsTheWholeTextScan) {
  const std::vector<std::string> texts = {
      "13812345678",
      "13812345678\n13912345678",
      "13812345678,13912345678",
      "13812345678，13912345678",
      "13812345678😀13912345678",
      "a13812345678b",
      "é13812345678é",
      "\t11010519491231002X\t",
      "11010519491231002x11010519491231002X",
      "11010519491231002X_11010519491231002X",
      "4111111111111111",
      "4111111111111111 4111111111111111",
      "x91350100M000100Y43y",
      "a91350100M000100Y43b",
      "91350100M000100Y43，91350100M000100Y43",
      "电话：13812345678；身份证：11010519491231002X；卡号：6222020200112233445",
  };
  for (const std::string& text : texts) {
    auto key = [](const std::vector<Span>& spans) {
      std::vector<std::tuple<std::size_t, std::size_t, EntityCategory>> out;
      for (const Span& s : spans) out.emplace_back(s.start, s.end, s.category);
      return out;
    };
    EXPECT_EQ(key(find_regex_spans(text, {}, {})), key(find_regex_spans_whole_text(text, {}, {})))
        << text;
  }
}

// The name baseline reads its surnames, title words and labelled colons from the same pass;
// malformed bytes are stepped over one by one, so a character right after one is still seen.
TEST(RulesTest, AnchorPassNotesWhereNamesCanStand) {
  struct Case {
    std::string text;
    std::vector<std::size_t> surnames, title_starts, colons;
  };
  const Case cases[] = {
      {"联系人：王五", {12}, {}, {9}},
      {"联系人:张三,a:b", {10}, {}, {9}},
      {":李", {1}, {}, {}},  // a colon that opens the text has no label before it
      {"请张经理审批", {3}, {6}, {}},
      {"\xe7王\xe0\x80\x80主任\xff：", {1, 10}, {7}, {14}},  // 任 is a surname too
      {"经", {}, {0}, {}},  // the text's last character, read without a fourth byte
      {"abc", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const TextAnchors a = scan_anchors(c.text);
    EXPECT_EQ(a.surnames, c.surnames) << c.text;
    EXPECT_EQ(a.title_starts, c.title_starts) << c.text;
    EXPECT_EQ(a.colons, c.colons) << c.text;
  }
}

// Text that is not strict UTF-8 goes to the patterns, where a guard may be a stray byte.
TEST(NumberRulesTest, InvalidUtf8IsSeen) {
  EXPECT_TRUE(scan_anchors("13812345678").valid_utf8);
  EXPECT_TRUE(scan_anchors("电话😀").valid_utf8);
  for (const char* bad : {"\xe7", "\x8b", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\xf8", "ab\xe7\x94"}) {
    EXPECT_FALSE(scan_anchors(bad).valid_utf8) << bad;
  }
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// Markers are searched only around 密 and after 内, and written-out amounts only in the runs of
// their own characters around a capital digit: both must find what the whole-text scan finds,
// with markers and amounts touching, overlapping, at the ends, and next to stray bytes.
TEST(RulesTest, MarkerAndCapitalAmountWindowsAsTheWholeText) {
  const std::vector<std::string> pieces = {
      "绝密", "机密",   "秘密", "工作秘密", "内部资料", "内部",     "密",      "内", "工作",
      "秘",   "人民币", "人民", "币",       "壹",       "伍",       "玖",      "零", "拾",
      "万",   "亿",     "元",   "圆",       "角",       "分",       "整",      "正", " ",
      "\t",   "，",     "a",    "1",        "\xe5",     "\xaf\x86", "\xe5\xaf"};
  std::mt19937 rng(41);
  RuleConfig units_kept, units_dropped;
  units_dropped.keepAmountUnit = false;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 16);
    for (int k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(detect_secret_markers(text), secret_markers_whole_text(text)) << text;
    for (const RuleConfig& config : {units_kept, units_dropped}) {
      auto key = [](const std::vector<Span>& spans) {
        std::vector<std::tuple<std::size_t, std::size_t, EntityCategory>> out;
        for (const Span& s : spans) out.emplace_back(s.start, s.end, s.category);
        return out;
      };
      ASSERT_EQ(key(find_regex_spans(text, config, {})),
                key(find_regex_spans_whole_text(text, config, {})))
          << text;
    }
  }
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// The amounts are decided by hand: digit groups too short or too long, decimals without
// digits, blanks, scale words with and without units, two symbols or amounts in a row, long
// group chains, and written-out amounts with and without a capital digit, currency word, unit
// or tail all give the whole-text scan's spans, with units kept and dropped.
TEST(AmountRulesTest, AsTheWholeTextScan) {
  std::string many_groups = "¥1";
  for (int i = 0; i < 70; ++i) many_groups += ",000";
  const std::vector<std::string> texts = {"¥1,234.56元",
                                          "¥1,2345",
                                          "¥ 5万",
                                          "¥5 万元",
                                          "¥5千",
                                          "¥5千元",
                                          "¥5百美元",
                                          "$5",
                                          "$$5",
                                          "¥¥5",
                                          "¥5.元",
                                          "￥5.5.5元",
                                          "1,234,567.89万元",
                                          "12,34元",
                                          "1.5亿元",
                                          "3 \t 人民币",
                                          "¥1,234,",
                                          "5万人民币",
                                          "5亿美金",
                                          "5千元",
                                          "€3.5",
                                          "£20英镑",
                                          "¥3,000,000.00",
                                          "1,000,000元",
                                          many_groups + "元",
                                          many_groups + ".5万",
                                          "价格¥12元，另付$3美元",
                                          "5元5元",
                                          "5万5万元",
                                          "a1,234.5 港币",
                                          "1,234 5元",
                                          "¥1,234 5元",
                                          "$ 1,000.00 万 美元",
                                          "合同金额¥123,456.00元，请审批",
                                          "100万元整",
                                          "0.5元",
                                          "¥.5元",
                                          "1.,000元",
                                          "人民币壹万元整",
                                          "人民币 壹拾贰万叁仟元整",
                                          "人民币零零元",
                                          "壹元",
                                          "零元",
                                          "人民币伍",
                                          "人民币伍佰",
                                          "人民币零零",
                                          "人民币壹拾万",
                                          "壹佰元零角伍分正",
                                          "人民币壹万圆正",
                                          "伍伍伍",
                                          "拾元",
                                          "万壹元",
                                          "人民币\t伍万元",
                                          "人民币人民币壹元",
                                          "壹万元整整",
                                          "人民币拾万元整"};
  RuleConfig units_kept, units_dropped;
  units_dropped.keepAmountUnit = false;
  for (const std::string& text : texts) {
    for (const RuleConfig& config : {units_kept, units_dropped}) {
      auto key = [](const std::vector<Span>& spans) {
        std::vector<std::tuple<std::size_t, std::size_t, EntityCategory>> out;
        for (const Span& s : spans) out.emplace_back(s.start, s.end, s.category);
        return out;
      };
      EXPECT_EQ(key(find_regex_spans(text, config, {})),
                key(find_regex_spans_whole_text(text, config, {})))
          << text;
    }
  }
}

}  // namespace
}  // namespace qr
