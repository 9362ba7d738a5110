#include "redactor/rules/validators.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qr {
namespace {

TEST(ValidatorsTest, IdCard) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"11010519491231002X", true},
      {"11010519491231002x", true},   // lower-case x counts as X
      {"110105194912310021", false},  // wrong check character
      {"11010519491231002", false},   // 17 bytes
      {"11010519491231002XX", false},
      {"1101051949123100A2", false},  // non-digit among the first 17
      {"440524188001010014", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_id_card(c.text), c.valid) << c.text;
}

TEST(ValidatorsTest, BankCardLuhn) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"4111111111111111", true},
      {"4111111111111112", false},
      {"6222021234567890128", true},  // 19 digits
      {"4111111111111113", false},
      {"411111111111111", false},       // 15 digits
      {"41111111111111111111", false},  // 20 digits
      {"\xef\xbc\x94"
       "111111111111111",
       false},  // full-width 4 is not an ASCII digit
      {"0000000000000000", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_bank_card(c.text), c.valid) << c.text;
}

// The check against the textbook Luhn sum, over random numbers of every accepted length (about
// one in ten passes) with a stray byte now and then.
TEST(ValidatorsTest, BankCardAgreesWithTheLuhnSum) {
  auto luhn = [](const std::string& s) {
    if (s.size() < 16 || s.size() > 19) return false;
    int sum = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[s.size() - 1 - i] < '0' || s[s.size() - 1 - i] > '9') return false;
      int d = s[s.size() - 1 - i] - '0';
      if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
      sum += d;
    }
    return sum % 10 == 0;
  };
  std::mt19937 rng(7);
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s(15 + rng() % 6, '0');
    for (char& c : s) c = static_cast<char>('0' + rng() % 10);
    if (rng() % 50 == 0) s[rng() % s.size()] = static_cast<char>("/:A\xef"[rng() % 4]);
    ASSERT_EQ(is_valid_bank_card(s), luhn(s)) << s;
    valid += luhn(s);
  }
  EXPECT_GT(valid, 1000);
}

TEST(ValidatorsTest, UnifiedSocialCreditCode) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"91350100M000100Y43", true},  {"91350100M000100Y44", false},
      {"91350100m000100y43", true},  // letters are read in either case, the check character too
      {"91350100M000100y43", true},  {"91350100m000100y44", false},
      {"91350100I000100Y43", false},  // I is not in the alphabet
      {"91350100i000100Y43", false}, {"91350100M000100Y4", false},
      {"000000000000000000", true},  // r = 0 gives check "0"
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_uscc(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace qr
