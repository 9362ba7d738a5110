/*
 * Checks how tokens in a returned text are put back from a mapping table, by comparing segments,
 * restored text and counts with literal expectations. The tests build a small table, run a restore
 * over a short text, and mostly flatten the resulting segments into strings so that a whole result
 * can be written as a list. A token matching an entry exactly is restored at once, while a loose
 * match is held back as fuzzy until the document is confirmed. Tokens without an entry, or with
 * several possible originals, stay in the text either way.
 */
#include "restore/restore.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

// Category and source are the same for every entry because the expectations here look only at
// tokens and originals.
MappingEntry entry(std::string token, std::string orig) {
  return MappingEntry{std::move(token), std::move(orig), EntityCategory::person, MatchSource::model,
                      std::nullopt};
}

// Turns a segment into one line of the form kind:raw~token=original, leaving out the parts a kind
// lacks. A restored segment shows the token as the table lists it, so 【人01】 confirmed against
// 〔人01〕 reads "restored:〔人01〕=甲某". A fuzzy or ambiguous one shows both spellings.
std::string describe(const RestoreSegment& s) {
  if (auto* p = std::get_if<PlainSegment>(&s)) return "plain:" + p->text;
  if (auto* r = std::get_if<RestoredSegment>(&s)) return "restored:" + r->token + "=" + r->orig;
  if (auto* u = std::get_if<UnknownSegment>(&s)) return "unknown:" + u->raw;
  if (auto* a = std::get_if<AmbiguousSegment>(&s)) {
    std::string out = "ambiguous:" + a->raw + "~" + a->token + "=";
    for (std::size_t i = 0; i < a->candidates.size(); ++i) {
      // Candidates are joined in the order they arrive, so comparing the string also checks that
      // order.
      out += (i == 0 ? "" : "|") + a->candidates[i];
    }
    return out;
  }
  // The last kind is fetched with std::get, which throws if the variant holds something else. A
  // new segment kind therefore needs its own branch above.
  auto& f = std::get<FuzzySegment>(s);
  return "fuzzy:" + f.raw + "~" + f.expected_token + "=" + f.orig;
}

std::vector<std::string> describe_all(const DocRestoreResult& r) {
  std::vector<std::string> out;
  for (const auto& s : r.segments) out.push_back(describe(s));
  return out;
}

TEST(RestoreTest, Cases) {
  using V = std::vector<std::string>;
  // The two tokens have different numbers and one original each, which is why no row below may
  // count an ambiguous match.
  const std::vector<MappingEntry> both = {entry("〔人01〕", "甲某"), entry("〔人02〕", "乙某")};
  // The row "ordinary counts stay" marks the limits for text without brackets. There 人1 stays
  // plain although 人01 is listed, and 人05 stays plain instead of being flagged as unknown, but 人01
  // is still a loose match even between 第3 and 号.
  struct Case {
    const char* name;
    std::string text;
    bool confirmed;
    std::string restored;
    V segments;
    // Confirming moves a loose match from one count to the other: 【人01】 gives exact 0 and fuzzy 1
    // when held back, exact 1 and fuzzy 0 when confirmed.
    std::uint64_t exact, fuzzy;
    std::uint64_t unknown = 0;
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
      {"unknown token flagged",
       "见〔人99〕。",
       false,
       "见〔人99〕。",
       {"plain:见", "unknown:〔人99〕", "plain:。"},
       0,
       0,
       1},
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
    EXPECT_EQ(r.unknownCount, c.unknown) << c.name;
    EXPECT_EQ(r.ambiguousCount, 0u) << c.name;
  }
}

// A token no entry stands for is residue, whichever bracket style it came back in; a stretch
// with brackets and digits around a character that is no category code is ordinary text.
// Confirming a document puts back its loose matches, never a token nobody knows.
TEST(RestoreTest, UnknownTokensAreFlagged) {
  using V = std::vector<std::string>;
  const std::vector<MappingEntry> list = {entry("〔人01〕", "甲某")};
  struct Case {
    const char* name;
    std::string text;
    // Plain segments are not merged: （第12） is examined, found to be ordinary text and kept as a
    // segment of its own between 见 and 条. The rows with one bracket show that a lone 〔 or 】 is
    // enough to flag 金04, while a lone （ is not.
    V segments;
  } cases[] = {
      {"hex brackets", "电话〔号04〕", {"plain:电话", "unknown:〔号04〕"}},
      {"lenticular brackets",
       "【词01】与〔人01〕",
       {"unknown:【词01】", "plain:与", "restored:〔人01〕=甲某"}},
      {"square brackets", "[证01]", {"unknown:[证01]"}},
      {"blanks inside", "〔 卡 03 〕", {"unknown:〔 卡 03 〕"}},
      {"closing lost",
       "余款〔金04作为质保金",
       {"plain:余款", "unknown:〔金04", "plain:作为质保金"}},
      {"opening lost", "余款金04】作为", {"plain:余款", "unknown:金04】", "plain:作为"}},
      {"no category character", "见（第12）条", {"plain:见", "plain:（第12）", "plain:条"}},
      {"no brackets", "金04作为", {"plain:金04作为"}},
      {"other brackets, one side", "（金04作为", {"plain:（金04作为"}},
  };
  for (const auto& c : cases) {
    // The same segments are expected for both values, so confirming must not change an unknown
    // token.
    for (bool confirmed : {false, true}) {
      const DocRestoreResult r = restore_document("d", c.text, list, confirmed);
      std::uint64_t unknown = 0;
      std::string restored;
      for (const std::string& s : c.segments) {
        // The expected counts are derived from the segment list, so a row cannot contradict
        // itself. The restored string only records whether the row has a restored segment, which
        // is enough because no row has more than one.
        unknown += s.starts_with("unknown:");
        if (s.starts_with("restored:")) restored += "甲某";
      }
      EXPECT_EQ(describe_all(r), c.segments) << c.name;
      EXPECT_EQ(r.unknownCount, unknown) << c.name;
      EXPECT_EQ(r.fuzzyCount, 0u) << c.name;
      EXPECT_EQ(r.exactCount, restored.empty() ? 0u : 1u) << c.name;
    }
  }
}

// A token the table gives several originals for (documents numbered apart, an imported table
// beside the session's) is never put back, confirmed or not; the same original listed twice, or
// one token text per original in two bracket styles, is no ambiguity.
TEST(RestoreTest, TokensOfSeveralOriginalsAreHeldBack) {
  using V = std::vector<std::string>;
  // The exact token text is tried before the looser key. With 〔人01〕 and 【人01】 listed for different
  // originals, each spelling restores its own, but (人01) equals neither and fits both, so it is
  // ambiguous. The segment then names the token listed first and gives the candidates in table
  // order.
  struct Case {
    const char* name;
    std::vector<MappingEntry> list;
    std::string text;
    V segments;
  } cases[] = {
      {"two documents, exact token",
       {entry("〔人01〕", "甲某"), entry("〔人02〕", "丙某"), entry("〔人01〕", "乙某")},
       "由〔人01〕与〔人02〕",
       {"plain:由", "ambiguous:〔人01〕~〔人01〕=甲某|乙某", "plain:与", "restored:〔人02〕=丙某"}},
      {"loosened brackets",
       {entry("〔人01〕", "甲某"), entry("〔人01〕", "乙某")},
       "[人01]",
       {"ambiguous:[人01]~〔人01〕=甲某|乙某"}},
      {"damaged shape",
       {entry("〔人01〕", "甲某"), entry("【人01】", "乙某")},
       "人01确认",
       {"ambiguous:人01~〔人01〕=甲某|乙某", "plain:确认"}},
      {"imported table in the other style, exact tokens",
       {entry("〔人01〕", "甲某"), entry("【人01】", "乙某")},
       "〔人01〕【人01】",
       {"restored:〔人01〕=甲某", "restored:【人01】=乙某"}},
      {"imported table in the other style, loose token",
       {entry("〔人01〕", "甲某"), entry("【人01】", "乙某")},
       "(人01)",
       {"ambiguous:(人01)~〔人01〕=甲某|乙某"}},
      {"same original twice",
       {entry("〔人01〕", "甲某"), entry("〔人01〕", "甲某")},
       "〔人01〕",
       {"restored:〔人01〕=甲某"}},
  };
  for (const auto& c : cases) {
    for (bool confirmed : {false, true}) {
      const DocRestoreResult r = restore_document("d", c.text, c.list, confirmed);
      std::uint64_t ambiguous = 0;
      for (const std::string& s : c.segments) ambiguous += s.starts_with("ambiguous:");
      EXPECT_EQ(describe_all(r), c.segments) << c.name << " confirmed " << confirmed;
      EXPECT_EQ(r.ambiguousCount, ambiguous) << c.name;
      // None of the input texts contains 乙某, so finding it in the output means that it was put
      // back. That is right only where the text has 【人01】, the one token that stands for 乙某 alone.
      EXPECT_EQ(r.restoredText.find("乙某") != std::string::npos,
                c.text.find("【人01】") != std::string::npos)
          << c.name;
    }
  }
}

// A token that lost one bracket on the way is a loose match over what is left of it, bracket
// included: confirmed, nothing of the token stays beside the original.
TEST(RestoreTest, TokenMissingOneBracket) {
  struct Case {
    const char* name;
    std::string text;
    std::string raw;       // the loose match, as it came back
    std::string restored;  // once confirmed
  } cases[] = {
      {"hex, closing lost", "余款〔金04作为质保金", "〔金04", "余款125,000作为质保金"},
      {"hex, closing lost at the end", "余款〔金04", "〔金04", "余款125,000"},
      {"hex, opening lost", "余款金04〕作为质保金", "金04〕", "余款125,000作为质保金"},
      {"hex, opening lost at the start", "金04〕作为质保金", "金04〕", "125,000作为质保金"},
      {"lenticular, closing lost", "余款【金04作为质保金", "【金04", "余款125,000作为质保金"},
      {"lenticular, closing lost at the end", "余款【金04", "【金04", "余款125,000"},
      {"lenticular, opening lost", "余款金04】作为质保金", "金04】", "余款125,000作为质保金"},
      {"lenticular, opening lost at the start", "金04】作为质保金", "金04】", "125,000作为质保金"},
  };
  // The texts carry both 〔 and 【 whatever style the table uses, so a damaged token has to match
  // even when its remaining bracket is of another style than the entry's.
  for (PlaceholderStyle style : kAllPlaceholderStyles) {
    const Brackets b = brackets(style);
    const std::vector<MappingEntry> list = {
        entry(std::string(b.open) + "金04" + std::string(b.close), "125,000")};
    for (const auto& c : cases) {
      const DocRestoreResult held = restore_document("d", c.text, list, false);
      // Without confirmation the text must come back unchanged, with the match reported only in
      // the segments and the count.
      EXPECT_EQ(held.restoredText, c.text) << c.name;
      ASSERT_EQ(held.fuzzyCount, 1u) << c.name;
      for (const auto& s : held.segments) {
        if (const auto* f = std::get_if<FuzzySegment>(&s)) {
          // The raw part must include the remaining bracket, since it is what gets replaced. If it
          // were only 金04, confirming would leave "余款〔125,000作为质保金".
          EXPECT_EQ(f->raw, c.raw) << c.name;
        }
      }
      const DocRestoreResult confirmed = restore_document("d", c.text, list, true);
      EXPECT_EQ(confirmed.restoredText, c.restored) << c.name;
      EXPECT_EQ(confirmed.exactCount, 1u) << c.name;
    }
  }
}

TEST(RestoreTest, RestorerServesManyTexts) {
  const std::vector<MappingEntry> list = {entry("〔人01〕", "甲某"), entry("【企01】", "某公司")};
  // One restorer takes several texts, and neither the id nor the confirmed flag may carry over
  // between calls: 企01 is restored in the second call and must be held back again in the third.
  Restorer restorer(list);
  EXPECT_EQ(restorer.restore("a", "〔人01〕与【企01】", false).restoredText, "甲某与某公司");
  EXPECT_EQ(restorer.restore("b", "企01", true).restoredText, "某公司");
  EXPECT_EQ(restorer.restore("c", "企01", false).fuzzyCount, 1u);
}

TEST(RestoreTest, StripBrackets) {
  EXPECT_EQ(strip_brackets("〔人01〕"), "人01");
  // Blanks go along with the brackets, inside the token as well as around it, and nested brackets
  // of different styles are all removed. Input made only of brackets gives an empty string.
  EXPECT_EQ(strip_brackets("【 人 01 】"), "人01");
  EXPECT_EQ(strip_brackets("((【人01】))"), "人01");
  EXPECT_EQ(strip_brackets("()"), "");
  EXPECT_EQ(strip_brackets(""), "");
}

}  // namespace
}  // namespace qr
