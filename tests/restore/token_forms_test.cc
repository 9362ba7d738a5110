#include "restore/token_forms.h"

#include <gtest/gtest.h>

#include <random>

#include "base/text.h"
#include "redactor/rules/scan.h"
#include "restore/restore.h"

namespace qr {
namespace {

std::vector<std::string> scanner_matches(std::string_view text) {
  std::vector<std::string> out;
  for_each_match(token_scanner(), text, [&](const MatchGroups& m) {
    out.push_back(std::string(text.substr(m[0].start, m[0].end - m[0].start)) + "|" +
                  std::string(text.substr(m[2].start, m[2].end - m[2].start)));
  });
  return out;
}

std::vector<std::string> fast_matches(std::string_view text) {
  std::vector<std::string> out;
  for (auto m = next_token_match(text, 0); m; m = next_token_match(text, m->end)) {
    const std::string_view inner = text.substr(m->inner_start, m->inner_end - m->inner_start);
    // A key read on the way is the one the inner part gives.
    if (m->keyed) {
      EXPECT_EQ(std::optional(m->key), token_number(inner)) << inner;
    }
    out.push_back(std::string(text.substr(m->start, m->end - m->start)) + "|" + std::string(inner));
  }
  return out;
}

// Scanner matches ("m") and the damaged shapes between them ("d"), with their places and keys.
std::string shape_line(char kind, std::size_t start, std::size_t end, const TokenNumber* key) {
  std::string out = std::string(1, kind) + std::to_string(start) + "-" + std::to_string(end);
  if (key != nullptr) out += ":" + std::to_string(key->code) + "/" + std::to_string(key->number);
  return out + " ";
}

std::string shapes_one_pass(std::string_view text) {
  std::string out;
  for_each_token_shape(
      text, [&](const TokenMatch& m) { out += shape_line('m', m.start, m.end, nullptr); },
      [&](const DamagedToken& d) { out += shape_line('d', d.start, d.end, &d.key); });
  return out;
}

std::string shapes_apart(std::string_view text) {
  std::string out;
  std::size_t cursor = 0;
  const auto damaged_until = [&](std::size_t to) {
    for_each_damaged_token(text, cursor, to, [&](const DamagedToken& d) {
      out += shape_line('d', d.start, d.end, &d.key);
    });
  };
  for (auto m = next_token_match(text, 0); m; m = next_token_match(text, m->end)) {
    damaged_until(m->start);
    out += shape_line('m', m->start, m->end, nullptr);
    cursor = m->end;
  }
  damaged_until(text.size());
  return out;
}

// The hand-written search must find exactly what the scanner's regular expression finds, on
// texts dense in the pieces that decide a match: brackets of both sets, category characters,
// every kind of digit and blank, and broken UTF-8.
TEST(TokenFormsTest, SameMatchesAsTheScanner) {
  const std::vector<std::string> pieces = {
      "〔",     "〕",     "【", "】", "[",  "]",    "(",        ")",        "（",
      "）",     "「",     "」", "人", "企", "龥",   "龦",       "0",        "1",
      "9",      "０",     "９", "٣",  "𝟘",  " ",    "\t",       "\n",       "\u3000",
      "\u00a0", "\u2028", "a",  "，", "。", "\xff", "\xe4\xba", "\xef\xbc", "\xe3\x80"};
  const std::vector<std::string> opens = {"〔", "【", "[", "(", "（", "「"};
  const std::vector<std::string> closes = {"〕", "】", "]", ")", "）", "」"};
  const std::vector<std::string> blanks = {"", "", " ", "\u3000", "\n", "\u00a0"};
  const std::vector<std::string> digits = {"0", "1", "9", "０", "٣", "a"};
  std::mt19937 rng(7);
  auto any = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  std::size_t matched = 0;
  for (int round = 0; round < 40000; ++round) {
    std::string text;
    int len = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < len; ++i) {
      if (rng() % 3 == 0) {  // something close to a token
        text += any(opens) + any(blanks) + (rng() % 4 ? "人" : any(pieces)) + any(blanks);
        for (int d = static_cast<int>(rng() % 4); d >= 0; --d) text += any(digits);
        text += any(blanks) + any(closes);
      } else {
        text += any(pieces);
      }
    }
    auto expected = scanner_matches(text);
    matched += expected.size();
    ASSERT_EQ(fast_matches(text), expected) << text;
    // The one-pass search finds what the two searches find apart.
    ASSERT_EQ(shapes_one_pass(text), shapes_apart(text)) << text;
  }
  EXPECT_GT(matched, 5000u);  // the cases reach the match paths, not only the misses
}

// Minted shapes carry their key; numbers too long to be keys, and shapes only the regular
// expression decides, carry none.
TEST(TokenFormsTest, MatchesCarryTheKeyTheyRead) {
  struct Case {
    std::string_view text;
    bool keyed;
    TokenNumber key;
  };
  const Case cases[] = {
      {"见〔人01〕", true, {U'人', 1}},
      {"（企123456789012345678）", true, {U'企', 123456789012345678u}},
      {"【企1234567890123456789】", false, {}},
      {"〔人 01〕", false, {}},
  };
  for (const Case& c : cases) {
    const auto m = next_token_match(c.text, 0);
    ASSERT_TRUE(m.has_value()) << c.text;
    EXPECT_EQ(m->keyed, c.keyed) << c.text;
    if (c.keyed) {
      EXPECT_EQ(m->key, c.key) << c.text;
    }
  }
}

TEST(TokenFormsTest, NormalisedKeys) {
  struct Case {
    const char* inner;
    const char* key;  // "" when none
  } cases[] = {
      {"人01", "人01"},
      {"人1", "人01"},
      {"人 ０１", "人01"},
      {"人001", "人01"},
      {"人100", "人100"},
      {"人", ""},
      {"人0a", ""},
      {"a01", ""},
      {"人٣٣", ""},
      {"人1234567890123456789", ""},
      {"人0", "人00"},
      {"人10", "人10"},
      {"人123456789012345678", "人123456789012345678"},
  };
  for (const auto& c : cases) {
    auto key = normalised_token_key(c.inner);
    EXPECT_EQ(key.value_or(""), c.key) << c.inner;
  }
}

TEST(TokenFormsTest, CollectsKeysOfCategoryCodesOnly) {
  TextSet keys;
  collect_token_keys("附件〔人01〕、人 7）、「企3」、第12条、金05元、共3人", keys);
  EXPECT_EQ(keys, (TextSet{"人01", "企03", "金05"}));
}

// The numeric key set holds exactly the keys of the text set: every key found, no other
// number of any category (neighbours, other categories, the 18-digit edge, counters past it).
TEST(TokenFormsTest, NumericKeySetHoldsTheSameKeysAsTheTextSet) {
  const std::vector<std::string> texts = {
      "附件〔人01〕、人 7）、「企3」、第12条、金05元、共3人",
      "〔人０１〕人０２ 人 ０３，〔人01０〕《企 1》〈金\u30002〉",
      "\xff人01\xe4\xba企02〔人1234567890123456789〕〔人999999999999999999〕〔域0〕",
      "",
  };
  for (const std::string& text : texts) {
    TextSet strings;
    collect_token_keys(text, strings);
    TokenKeySet numbers;
    collect_token_keys(text, numbers);
    numbers.seal();
    EXPECT_EQ(numbers.size(), strings.size()) << text;
    for (std::size_t c = 0; c < kEntityCategoryCount; ++c) {
      const auto category = static_cast<EntityCategory>(c);
      for (std::uint64_t n :
           {0ull, 1ull, 2ull, 3ull, 5ull, 7ull, 10ull, 12ull, 100ull, 999999999999999999ull,
            1000000000000000000ull, 1ull << 60, (1ull << 60) + 1}) {
        const std::string key =
            key_text({three_byte_code_point(
                          reinterpret_cast<const unsigned char*>(category_code(category).data())),
                      n});
        EXPECT_EQ(numbers.contains(category, n), strings.contains(key)) << text << " " << key;
      }
    }
  }
}

// The numeric scan asks its questions in another order than the shape search; over random
// texts made of the pieces tokens and their damaged forms are made of (brackets of every kind,
// blanks, codes and other characters, ASCII and full-width digits, runs past 18 digits, broken
// bytes), it finds the same keys as the text set built from every damaged shape.
TEST(TokenFormsTest, NumericScanAgreesWithTheShapeSearchOnRandomTexts) {
  const std::vector<std::string> pieces = {
      "〔",
      "〕",
      "【",
      "】",
      "(",
      ")",
      "[",
      "]",
      "（",
      "）",
      "「",
      "」",
      "《",
      "》",
      " ",
      "\t",
      "\u00a0",
      "\u3000",
      "人",
      "企",
      "金",
      "密",
      "域",
      "第",
      "条",
      "元",
      "的",
      "0",
      "1",
      "7",
      "12",
      "05",
      "０",
      "３",
      "99",
      "1234567890",
      "12345678901234567890",
      "a",
      ",",
      "\xff",
      "\xe4\xba",
      "\xef\xbc",
  };
  std::mt19937 rng(20);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    TextSet strings;
    collect_token_keys(text, strings);
    TokenKeySet numbers;
    collect_token_keys(text, numbers);
    numbers.seal();
    ASSERT_EQ(numbers.size(), strings.size()) << text;
    for (const std::string& key : strings) {
      const auto category = category_from_code(std::string_view(key).substr(0, 3));
      const auto number = token_number(key);
      ASSERT_TRUE(category && number) << key;
      EXPECT_TRUE(numbers.contains(*category, number->number)) << text << " " << key;
    }
  }
}

}  // namespace
}  // namespace qr
