// Tokens keep their meaning for the whole session, at the command boundary: a batch seeded with
// the entries shown earlier keeps every seeded original's token and never gives an earlier token
// to another original; with one shared table a text found in one document is replaced in every
// document and export; restore flags what it cannot put back.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "formats/docx_text.h"

namespace qr {
namespace {

using testing::CommandTest;
using json = nlohmann::json;

const std::string kData = std::string(QR_TEST_DATA_DIR) + "/commands/";

json rules(bool shared) {
  return {{"orgPerson", true},     {"contact", true},         {"amount", true},
          {"tech", true},          {"sharedMapping", shared}, {"placeholderStyle", "hex"},
          {"keepAmountUnit", true}};
}

json doc(const std::string& id, const std::string& content) {
  return {{"id", id}, {"name", id + ".txt"}, {"content", content}};
}

json entry(const std::string& token, const std::string& orig, const std::string& category) {
  return {{"token", token}, {"orig", orig}, {"category", category}, {"source", "regex"}};
}

// The number of a minted token such as 〔号12〕.
int number_of(const std::string& token) { return std::stoi(token.substr(6, token.size() - 9)); }

class SessionTokensTest : public CommandTest {
 protected:
  // `docs` as a list: a braced list of one object would be that object.
  json redact(const std::vector<json>& docs, bool shared, const json& prior = nullptr,
              const json& whitelist = json::array()) {
    json req = {{"docs", json(docs)},
                {"whitelist", whitelist},
                {"dictRaw", ""},
                {"autoDictTerms", json::array()},
                {"rules", rules(shared)},
                {"offlineModelEnabled", true},
                {"enabledModelIds", {"tessfold"}}};
    if (!prior.is_null()) req["priorMappings"] = prior;
    const json out = call("cmd_redact_batch", {{"req", req}});
    EXPECT_TRUE(out.contains("results")) << out.dump() << last_error_;
    return out;
  }
};

const std::string kDocA = "联系人：李秀英，电话13912345678。";
const std::string kDocB = "负责人：张伟，电话18657123456。";
const std::string kDocC = "审核人：王芳，电话13700001111。";

// Document A alone shows 〔人01〕 and 〔号01〕; whatever the queue becomes afterwards, a batch
// seeded with what was shown keeps them for A's originals, and every new original gets a number
// no earlier token of its category used.
TEST_F(SessionTokensTest, SeededBatchKeepsEveryShownToken) {
  const json first = redact({doc("a", kDocA)}, true);
  const json ledger = first["globalMappings"];
  ASSERT_EQ(ledger.size(), 2u) << ledger.dump();
  std::map<std::string, std::string> shown;  // original -> token
  for (const auto& e : ledger) shown[e["orig"]] = e["token"];
  ASSERT_EQ(shown["李秀英"], "〔人01〕");
  ASSERT_EQ(shown["13912345678"], "〔号01〕");

  struct Case {
    const char* name;
    std::vector<json> docs;
  } cases[] = {
      {"two documents added before it", {doc("b", kDocB), doc("c", kDocC), doc("a", kDocA)}},
      {"it removed", {doc("b", kDocB), doc("c", kDocC)}},
      {"it edited", {doc("b", kDocB), doc("a", "另请王芳经理确认。" + kDocA)}},
      {"its label gone", {doc("a", "李秀英的电话13912345678已核对。")}},
      {"reordered", {doc("c", kDocC), doc("a", kDocA), doc("b", kDocB)}},
  };
  for (const auto& c : cases) {
    const json out = redact(c.docs, true, ledger);
    std::map<std::string, std::string> token_of;  // original -> token, this batch
    std::map<std::string, std::string> orig_of;   // token -> original, ledger and batch
    for (const auto& e : ledger) orig_of[e["token"]] = e["orig"];
    for (const auto& r : out["results"]) {
      for (const auto& e : r["mappings"]) {
        const std::string token = e["token"], orig = e["orig"];
        token_of[orig] = token;
        EXPECT_TRUE(!orig_of.contains(token) || orig_of[token] == orig)
            << c.name << ": " << token << " stands for " << orig_of[token] << " and " << orig;
        orig_of[token] = orig;
      }
    }
    for (std::size_t i = 0; i < c.docs.size(); ++i) {
      const std::string text = c.docs[i]["content"];
      const std::string redacted = out["results"][i]["redactedText"];
      for (const auto& [orig, token] : shown) {
        if (text.find(orig) == std::string::npos) continue;
        EXPECT_EQ(token_of[orig], token) << c.name << ": " << orig;
        EXPECT_EQ(redacted.find(orig), std::string::npos) << c.name << ": " << redacted;
      }
    }
    for (const auto& [orig, token] : token_of) {
      if (!shown.contains(orig)) {
        EXPECT_GT(number_of(token), 1) << c.name << ": " << orig;
      }
    }
  }
}

// With tables of their own, a document carries its own earlier tokens; the others number from 01
// as before.
TEST_F(SessionTokensTest, OwnTablesAreSeededPerDocument) {
  const json first = redact({doc("a", kDocA)}, false);
  json a = doc("a", "另请王芳经理确认。" + kDocA);
  a["priorMappings"] = first["results"][0]["mappings"];
  const json out = redact({doc("b", kDocB), a}, false);
  EXPECT_EQ(out["results"][0]["redactedText"], "负责人：〔人01〕，电话〔号01〕。");
  EXPECT_EQ(out["results"][1]["redactedText"],
            "另请〔人02〕确认。联系人：〔人01〕，电话〔号01〕。");
}

// What seeds and what does not: a token listed for two originals (two documents' own tables, or
// one in each bracket style) seeds neither, though its number stays used; numbers the batch's
// texts show as tokens are stepped over; an empty list is no list.
TEST_F(SessionTokensTest, SeedingRules) {
  struct Case {
    const char* name;
    json prior;
    std::string text;
    std::string redacted;
  } cases[] = {
      {"one token for two originals",
       {entry("〔人01〕", "李秀英", "person"), entry("〔人01〕", "张伟", "person")},
       kDocA,
       "联系人：〔人02〕，电话〔号01〕。"},
      {"the same token in the other style",
       {entry("〔人01〕", "李秀英", "person"), entry("【人01】", "张伟", "person")},
       kDocA,
       "联系人：〔人02〕，电话〔号01〕。"},
      {"an original listed twice keeps the first",
       {entry("〔人03〕", "李秀英", "person"), entry("〔人01〕", "李秀英", "person")},
       kDocA,
       "联系人：〔人03〕，电话〔号01〕。"},
      {"a number the text shows is stepped over",
       json::array({entry("〔号01〕", "13912345678", "phone")}), "见〔人01〕。" + kDocA,
       "见〔人01〕。联系人：〔人02〕，电话〔号01〕。"},
      {"an empty list", json::array(), kDocA, "联系人：〔人01〕，电话〔号01〕。"},
  };
  for (const auto& c : cases) {
    const json out = redact({doc("a", c.text)}, true, c.prior);
    EXPECT_EQ(out["results"][0]["redactedText"], c.redacted) << c.name;
  }
  // Without the key the reply is what it always was.
  EXPECT_EQ(redact({doc("a", kDocA)}, true, json::array()), redact({doc("a", kDocA)}, true));
}

// "本项目由李秀英负责。" holds no label, so no layer finds the name there; with one shared table
// it is replaced all the same, in the preview and in the export. The whitelist comes first, and
// documents with tables of their own stay independent.
TEST_F(SessionTokensTest, SharedTableReachesEveryDocument) {
  const std::vector<json> docs = {doc("a", "联系人：李秀英。请李秀英负责验收。"),
                                  doc("b", "本项目由李秀英负责。")};
  const json shared = redact(docs, true);
  EXPECT_EQ(shared["results"][0]["redactedText"], "联系人：〔人01〕。请〔人01〕负责验收。");
  EXPECT_EQ(shared["results"][1]["redactedText"], "本项目由〔人01〕负责。");
  EXPECT_EQ(shared["results"][1]["mappings"].size(), 1u);
  EXPECT_EQ(shared["globalMappings"].size(), 1u);

  EXPECT_EQ(redact(docs, false)["results"][1]["redactedText"], "本项目由李秀英负责。");
  EXPECT_EQ(redact(docs, true, nullptr, json::array({"李秀英"}))["results"][1]["redactedText"],
            "本项目由李秀英负责。");

  // An original shown earlier in the session is replaced though nothing finds it now.
  const json seeded = redact({doc("b", "本项目由李秀英负责。")}, true,
                             json::array({entry("〔人01〕", "李秀英", "person")}));
  EXPECT_EQ(seeded["results"][0]["redactedText"], "本项目由〔人01〕负责。");
}

// The export rewrites every item with the whole shared table, even when an item carries only its
// own list; with tables of their own, an item's own list is all it gets.
TEST_F(SessionTokensTest, RedactedExportAppliesTheSharedTableToEveryItem) {
  const json shared_list = {entry("〔企01〕", "星河科技有限公司", "org"),
                            entry("〔人01〕", "张三", "person"),
                            entry("〔号01〕", "13812345678", "phone")};
  const json item = {{"name", "contract_a.docx"},
                     {"ext", "docx"},
                     {"sourcePath", kData + "contract_a.docx"},
                     {"redactedText", "unused"},
                     {"mappings", json::array({entry("〔企01〕", "星河科技有限公司", "org")})}};
  for (bool shared : {true, false}) {
    const json req = {{"items", json::array({item})},
                      {"mappings", shared_list},
                      {"rules", rules(shared)},
                      {"autoOpenFolder", false}};
    const json out = call("cmd_export_redacted", {{"req", req}});
    ASSERT_EQ(out["exportedPaths"].size(), 1u) << out.dump();
    auto text = read_docx_text(out["exportedPaths"][0].get<std::string>());
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->find("星河科技有限公司"), std::string::npos) << *text;
    EXPECT_EQ(text->find("张三") == std::string::npos, shared) << *text;
    EXPECT_EQ(text->find("13812345678") == std::string::npos, shared) << *text;
  }
}

// What restore cannot put back is flagged in both bracket styles: a token no entry knows, a token
// of several originals (the ledger of documents numbered apart), a token that lost a bracket.
TEST_F(SessionTokensTest, RestoreFlagsWhatItCannotPutBack) {
  const json ledger = {entry("〔人01〕", "李秀英", "person"), entry("〔人01〕", "张伟", "person"),
                       entry("〔金04〕", "125,000", "amount"),
                       entry("【号02】", "13912345678", "phone")};
  struct Case {
    const char* name;
    std::string text;
    bool confirmed;
    std::string restored;
    int exact, fuzzy, unknown, ambiguous;
  } cases[] = {
      {"unknown, hex", "电话〔号04〕", false, "电话〔号04〕", 0, 0, 1, 0},
      {"unknown, lenticular", "【证01】【号02】", false, "【证01】13912345678", 1, 0, 1, 0},
      {"unknown stays when confirmed", "【词01】", true, "【词01】", 0, 0, 1, 0},
      {"several originals", "由〔人01〕负责", false, "由〔人01〕负责", 0, 0, 0, 1},
      {"several originals, confirmed", "由【人01】负责", true, "由【人01】负责", 0, 0, 0, 1},
      {"closing lost", "余款〔金04作为质保金", false, "余款〔金04作为质保金", 0, 1, 0, 0},
      {"closing lost, confirmed", "余款〔金04作为质保金", true, "余款125,000作为质保金", 1, 0, 0,
       0},
      {"opening lost, confirmed", "余款金04】作为质保金", true, "余款125,000作为质保金", 1, 0, 0,
       0},
  };
  json docs = json::array();
  for (const auto& c : cases) {
    docs.push_back({{"docId", c.name},
                    {"aiText", c.text},
                    {"mappings", ledger},
                    {"fuzzyConfirmed", c.confirmed}});
  }
  const json out = call("cmd_restore_batch", {{"docs", docs}});
  ASSERT_EQ(out.size(), std::size(cases)) << out.dump();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(out[i]["restoredText"], c.restored) << c.name;
    EXPECT_EQ(out[i]["exactCount"], c.exact) << c.name;
    EXPECT_EQ(out[i]["fuzzyCount"], c.fuzzy) << c.name;
    EXPECT_EQ(out[i]["unknownCount"], c.unknown) << c.name;
    EXPECT_EQ(out[i]["ambiguousCount"], c.ambiguous) << c.name;
  }
  EXPECT_EQ(out[3]["segments"][1], (json{{"kind", "ambiguous"},
                                         {"raw", "〔人01〕"},
                                         {"token", "〔人01〕"},
                                         {"candidates", {"李秀英", "张伟"}}}));
  EXPECT_EQ(out[0]["segments"][1], (json{{"kind", "unknown"}, {"raw", "〔号04〕"}}));
}

// Names with a compound surname become whole-name tokens.
TEST_F(SessionTokensTest, CompoundSurnamesAreNeverCut) {
  struct Case {
    std::string text, redacted;
  } cases[] = {
      {"联系人：夏侯天磊经理", "联系人：〔人01〕"},
      {"负责人：司马欣怡经理", "负责人：〔人01〕"},
      {"联系人：夏侯天磊。", "联系人：〔人01〕。"},
      {"联系人：欧阳明轩，电话13912345678", "联系人：〔人01〕，电话〔号01〕"},
  };
  for (const auto& c : cases) {
    const json out = redact({doc("a", c.text)}, true);
    EXPECT_EQ(out["results"][0]["redactedText"], c.redacted) << c.text;
  }
}

}  // namespace
}  // namespace qr
