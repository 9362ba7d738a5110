#include "restore/restore.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

MappingEntry entry(std::string token, std::string orig) {
  return MappingEntry{std::move(token), std::move(orig), EntityCategory::person, MatchSource::model,
                      std::nullopt};
}

std::string describe(const RestoreSegment& s) {
  if (auto* p = std::get_if<PlainSegment>(&s)) return "plain:" + p->text;
  if (auto* r = std::get_if<RestoredSegment>(&s)) return "restored:" + r->token + "=" + r->orig;
  auto& f = std::get<FuzzySegment>(s);
  return "fuzzy:" + f.raw + "~" + f.expected_token + "=" + f.orig;
}

TEST(RestoreTest, Cases) {
  using V = std::vector<std::string>;
  const std::vector<MappingEntry> both = {entry("〔人01〕", "甲某"), entry("〔人02〕", "乙某")};
  struct Case {
    const char* name;
    std::string text;
    bool confirmed;
    std::string restored;
    V segments;
    std::uint64_t exact, fuzzy;
  } cases[] = {
      {"exact",
       "请联系〔人01〕",
       false,
       "请联系甲某",
       {"plain:请联系", "restored:〔人01〕=甲某"},
       1,
       0},
      {"other brackets held back",
       "【人01】",
       false,
       "【人01】",
       {"fuzzy:【人01】~〔人01〕=甲某"},
       0,
       1},
      {"other brackets confirmed", "【人01】", true, "甲某", {"restored:〔人01〕=甲某"}, 1, 0},
      {"blanks inside",
       "〔 人 01 〕",
       false,
       "〔 人 01 〕",
       {"fuzzy:〔 人 01 〕~〔人01〕=甲某"},
       0,
       1},
      {"mixed brackets", "(人01）", true, "甲某", {"restored:〔人01〕=甲某"}, 1, 0},
      {"line break inside",
       "（人\n02）好",
       true,
       "乙某好",
       {"restored:〔人02〕=乙某", "plain:好"},
       1,
       0},
      {"ideographic space",
       "[\u3000人02\u3000]",
       false,
       "[\u3000人02\u3000]",
       {"fuzzy:[\u3000人02\u3000]~〔人02〕=乙某"},
       0,
       1},
      {"unknown token",
       "见〔人99〕。",
       false,
       "见〔人99〕。",
       {"plain:见", "plain:〔人99〕", "plain:。"},
       0,
       0},
      // What an outside service makes of a token is flagged, never left silently.
      {"one digit and no brackets",
       "〔人1〕人01",
       false,
       "〔人1〕人01",
       {"fuzzy:〔人1〕~〔人01〕=甲某", "fuzzy:人01~〔人01〕=甲某"},
       0,
       2},
      {"corner brackets", "「人01」", true, "甲某", {"restored:〔人01〕=甲某"}, 1, 0},
      {"full-width digits",
       "〔人０２〕",
       false,
       "〔人０２〕",
       {"fuzzy:〔人０２〕~〔人02〕=乙某"},
       0,
       1},
      {"extra leading zero", "【人002】", true, "乙某", {"restored:〔人02〕=乙某"}, 1, 0},
      {"no brackets in a sentence",
       "请人 02确认",
       true,
       "请乙某确认",
       {"plain:请", "restored:〔人02〕=乙某", "plain:确认"},
       1,
       0},
      {"ordinary counts stay",
       "成年人1名，人05，第3人01号",
       false,
       "成年人1名，人05，第3人01号",
       {"plain:成年人1名，人05，第3", "fuzzy:人01~〔人01〕=甲某", "plain:号"},
       0,
       1},
      {"adjacent tokens",
       "〔人01〕〔人02〕",
       false,
       "甲某乙某",
       {"restored:〔人01〕=甲某", "restored:〔人02〕=乙某"},
       2,
       0},
      {"no tokens", "普通文本", false, "普通文本", {"plain:普通文本"}, 0, 0},
      {"empty", "", false, "", {}, 0, 0},
  };
  for (const auto& c : cases) {
    DocRestoreResult r = restore_document("d1", c.text, both, c.confirmed);
    EXPECT_EQ(r.docId, "d1");
    EXPECT_EQ(r.restoredText, c.restored) << c.name;
    V segs;
    for (const auto& s : r.segments) segs.push_back(describe(s));
    EXPECT_EQ(segs, c.segments) << c.name;
    EXPECT_EQ(r.exactCount, c.exact) << c.name;
    EXPECT_EQ(r.fuzzyCount, c.fuzzy) << c.name;
  }
}

TEST(RestoreTest, LastEntryForATokenWins) {
  auto r = restore_document("d", "〔人01〕", {entry("〔人01〕", "甲某"), entry("〔人01〕", "乙某")},
                            false);
  EXPECT_EQ(r.restoredText, "乙某");
}

TEST(RestoreTest, RestorerServesManyTexts) {
  const std::vector<MappingEntry> list = {entry("〔人01〕", "甲某"), entry("【企01】", "某公司")};
  Restorer restorer(list);
  EXPECT_EQ(restorer.restore("a", "〔人01〕与【企01】", false).restoredText, "甲某与某公司");
  EXPECT_EQ(restorer.restore("b", "企01", true).restoredText, "某公司");
  EXPECT_EQ(restorer.restore("c", "企01", false).fuzzyCount, 1u);
}

TEST(RestoreTest, StripBrackets) {
  EXPECT_EQ(strip_brackets("〔人01〕"), "人01");
  EXPECT_EQ(strip_brackets("【 人 01 】"), "人01");
  EXPECT_EQ(strip_brackets("((【人01】))"), "人01");
  EXPECT_EQ(strip_brackets("()"), "");
  EXPECT_EQ(strip_brackets(""), "");
}

}  // namespace
}  // namespace qr
