// The fast restore against the plain one kept in tests/support/restore_oracle.h: same segments,
// text and counts, on mapping lists and returned texts dense in the shapes that decide a match.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/restore_oracle.h"
#include "domain/records_json.h"
#include "restore/restore.h"
#include "restore/token_forms.h"

namespace qr {

// Failures show the result as the page would receive it.
void PrintTo(const DocRestoreResult& r, std::ostream* os) { *os << json::to_text(r); }

namespace {

MappingEntry entry(std::string token, std::string orig) {
  return MappingEntry{std::move(token), std::move(orig), EntityCategory::person, MatchSource::dict,
                      std::nullopt};
}

void expect_same(std::string_view text, const std::vector<MappingEntry>& list) {
  for (bool confirmed : {false, true}) {
    const DocRestoreResult fast = restore_document("d", text, list, confirmed);
    const DocRestoreResult plain = testing::restore_document_oracle("d", text, list, confirmed);
    ASSERT_EQ(fast, plain) << "text: " << text << " confirmed: " << confirmed;
    ASSERT_EQ(Restorer(list).restore_text(text, confirmed), plain.restoredText) << text;
  }
}

// Lists whose tokens overlap in every key: the same token for two originals (held back) or twice
// for one, tokens that differ only in brackets, blanks, digit width or leading zeros, tokens with
// no digits, only brackets, broken UTF-8 or numbers too long to be keys (two of them for two
// originals).
std::vector<std::vector<MappingEntry>> tricky_lists() {
  return {
      {},
      {entry("〔人01〕", "甲某"), entry("〔人02〕", "乙某"), entry("〔企01〕", "某公司")},
      {entry("〔人01〕", "甲某"), entry("〔人01〕", "乙某")},
      {entry("〔人01〕", "甲某"), entry("【人1】", "乙某"), entry("（人 ０１）", "丙某")},
      {entry("〔 人 01 〕", "甲某"), entry("((【人02】))", "乙某"), entry("人03", "丙某")},
      {entry("", "空"), entry("()", "括号"), entry("〔〕", "括号"), entry("〔人〕", "无数字")},
      {entry("〔人1234567890123456789〕", "长"), entry("〔人123456789012345678〕", "十八位")},
      {entry("〔\xff人01〕", "坏"), entry("〔人01\xe4〕", "坏尾"), entry("〔企\u300001〕", "宽空")},
      {entry("「人01」", "角"), entry("〔金05〕", "金额"), entry("〔第12〕", "条")},
      {entry("〔人01〕", "甲某"), entry("〔人01〕", "甲某"), entry("【人01】", "乙某")},
      {entry("〔人1234567890123456789〕", "长"), entry("〔人1234567890123456789〕", "又长"),
       entry("人1234567890123456789", "无括号")},
  };
}

TEST(RestoreDifferentialTest, TrickyCases) {
  const std::vector<std::string> texts = {
      "",
      "请联系〔人01〕和〔人02〕，〔企01〕盖章。",
      "【人01】(人02）（企 01）[ 人 01 ]〔人\n01〕",
      "〔人1〕人01 人 02 人\u300003 第12条 金05元 共3人 成年人1名",
      "「人01」『人02』〈企01〉《人1》〖人01〗〘人02〙［人01］｛人02｝＜人01＞{人1}<人2>",
      "〔人０１〕人０２ 人 ０３，〔人01０〕",
      "〔人1234567890123456789〕人1234567890123456789 〔人123456789012345678〕",
      "见〔人99〕。见〔人99",
      "\xff〔人01〕\xe4\xba〔人\xff"
      "01〕\xef\xbc",
      "（ 人 01 ）\u00a0人\u00a001\u00a0）（\t人\t01\t）",
      "〔人01〕〔人01〕〔人01〕人01人01",
      "〔〔人01〕〕((人02))",
      "价格：人民币12,345.00元，2024年12月31日，第3条第2款。",
      "〔宽\u300001〕〔企\u300001〕企\u300001",
  };
  for (const auto& list : tricky_lists()) {
    for (const std::string& text : texts) expect_same(text, list);
  }
}

// Random texts over the pieces of tokens and their damaged shapes, against random lists of
// the same pieces.
TEST(RestoreDifferentialTest, RandomTexts) {
  const std::vector<std::string> opens = {"〔", "【", "[",  "(",  "（", "「", "『", "〈",
                                          "《", "〖", "〘", "［", "｛", "＜", "{",  "<"};
  const std::vector<std::string> closes = {"〕", "】", "]",  ")",  "）", "」", "』", "〉",
                                           "》", "〗", "〙", "］", "｝", "＞", "}",  ">"};
  const std::vector<std::string> codes = {"人", "企", "金", "龥", "一", "龦", "a", "，"};
  const std::vector<std::string> blanks = {"",       "",       "",   " ",     "\t",
                                           "\u3000", "\u00a0", "\n", "\u2028"};
  const std::vector<std::string> digits = {"0", "1", "0", "1", "０", "１", "2", "٣"};
  const std::vector<std::string> filler = {"的",       "，",       "。", "：",   "（",
                                           "）",       "a",        " ",  "\xff", "\xe4\xba",
                                           "\xef\xbc", "\xe3\x80", "12"};
  std::mt19937 rng(11);
  auto any = [&](const std::vector<std::string>& v) -> const std::string& {
    return v[rng() % v.size()];
  };
  auto token_like = [&] {
    std::string t;
    if (rng() % 4) t += any(opens);
    t += any(blanks) + (rng() % 3 ? std::string("人") : any(codes)) + any(blanks);
    for (int d = static_cast<int>(rng() % 3); d >= 0; --d) t += any(digits);
    t += any(blanks);
    if (rng() % 4) t += any(closes);
    return t;
  };
  std::size_t restored = 0, held = 0, unknown = 0, ambiguous = 0;
  for (int round = 0; round < 5000; ++round) {
    std::vector<MappingEntry> list;
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
      list.push_back(entry(rng() % 2 ? "〔人0" + std::to_string(rng() % 4) + "〕" : token_like(),
                           "原文" + std::to_string(i)));
    }
    std::string text;
    for (int i = static_cast<int>(rng() % 10); i >= 0; --i) {
      const int pick = static_cast<int>(rng() % 5);
      if (pick == 0 && !list.empty()) {
        text += list[rng() % list.size()].token;
      } else {
        text += pick < 3 ? token_like() : any(filler);
      }
    }
    for (bool confirmed : {false, true}) {
      const DocRestoreResult fast = restore_document("d", text, list, confirmed);
      ASSERT_EQ(fast, testing::restore_document_oracle("d", text, list, confirmed)) << text;
      ASSERT_EQ(Restorer(list).restore_text(text, confirmed), fast.restoredText) << text;
      (confirmed ? restored : held) += confirmed ? fast.exactCount : fast.fuzzyCount;
      unknown += fast.unknownCount;
      ambiguous += fast.ambiguousCount;
    }
  }
  // The cases reach the restoring, holding-back and flagging paths, not only the misses.
  EXPECT_GT(restored, 1000u);
  EXPECT_GT(held, 500u);
  EXPECT_GT(unknown, 500u);
  EXPECT_GT(ambiguous, 500u);
}

// The minting side reads the same damaged shapes: every key the plain search finds whose
// character is a category code, none other.
TEST(RestoreDifferentialTest, TokenKeysOfTheMintingSide) {
  const std::vector<std::string> texts = {
      "附件〔人01〕、人 7）、「企3」、第12条、金05元、共3人",
      "〔人０１〕人０２ 人 ０３，〔人01０〕《企 1》〈金\u30002〉",
      "\xff人01\xe4\xba企02〔人1234567890123456789〕〔人123456789012345678〕",
  };
  for (const std::string& text : texts) {
    TextSet fast;
    collect_token_keys(text, fast);
    TextSet plain;
    for (const auto& shape : testing::restore_oracle_detail::damaged_shapes(text)) {
      if (category_from_code(std::string_view(shape.key).substr(0, 3))) plain.insert(shape.key);
    }
    EXPECT_EQ(fast, plain) << text;
  }
}

}  // namespace
}  // namespace qr
