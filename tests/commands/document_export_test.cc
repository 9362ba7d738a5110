/*
 * Checks the export commands from file naming up to full round trips on Word, Excel and text
 * files. Data runs from cmd_load_files through cmd_redact_batch into an export, and the written
 * files are read back and compared with tokens, secrets or the loaded text. Exports need the
 * mappings of the batch that made their text, either from the request or from each item. Failing
 * batches are checked for what they leave on disk as well as for their message.
 */
#include "commands/document_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "commands/command_fixture.h"
#include "formats/docx_text.h"
#include "formats/export.h"
#include "formats/leak_check.h"
#include "formats/metadata_inspect.h"
#include "formats/package_fixture.h"
#include "formats/writer_fixture.h"
#include "formats/xlsx_names.h"
#include "formats/xlsx_text.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;
using json = nlohmann::json;

const std::string kData = std::string(QR_TEST_DATA_DIR) + "/commands/";

// shared decides whether the documents of a batch use one token table or number their tokens
// separately; the other rules stay fixed so that tests differ in this alone.
json rules(bool shared) {
  return {{"orgPerson", true},     {"contact", true},         {"amount", true},
          {"tech", true},          {"sharedMapping", shared}, {"placeholderStyle", "hex"},
          {"keepAmountUnit", true}};
}

// A missing file reads as an empty string, so a comparison with expected content fails without a
// separate check that the file exists.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // A directory is listed in no fixed order; sorting makes the result comparable with a literal
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ExportNames, StemAndExtensionTable) {
  struct Case {
    const char* what;
    std::string name, stem;
  };
  // A stem drops the folders, then the last extension, then leading dots, and falls back to 文档
  // when nothing is left. Control characters become spaces and the ends are trimmed: a, tab, b,
  // carriage return gives "a b". The NUL row states its length, 7, because the literal would
  // otherwise stop at the NUL; the DEL row splits its literal because \x7Fb would be read as a
  // single escape.
  const Case stems[] = {
      {"plain", "合同.docx", "合同"},
      {"last extension only, folders dropped", "a/b/报告.v2.pdf", "报告.v2"},
      {"empty", "", "文档"},
      {"only an extension (would be hidden)", ".docx", "文档"},
      {"a dot file", ".bashrc", "文档"},
      {"folder", "dir/", "文档"},
      {"only dots", "..", "文档"},
      {"many dots", "....", "文档"},
      {"leading dots hide the file", "..草稿.txt", "草稿"},
      {"line feed", "合同\n第二版.docx", "合同 第二版"},
      {"tab, carriage return, trailing space trimmed", "a\tb\r.txt", "a b"},
      {"NUL would cut the name at the system call", std::string("a\0b.txt", 7), "a b"},
      {"DEL and C1 controls",
       "a\x7F"
       "b\u0085c.txt",
       "a b c"},
      {"line and paragraph separators", "a\u2028b\u2029c.txt", "a b c"},
      {"only control characters", "\n\r\t.txt", "文档"},
      {"a dot after a line feed", "\n.docx", "文档"},
      {"other characters kept", "报告 (终稿)·v2—张.docx", "报告 (终稿)·v2—张"},
  };
  for (const auto& c : stems) EXPECT_EQ(export_name_stem(c.name), c.stem) << c.what;

  const std::string source = kData + "contract_a.docx";
  // A PDF is exported as text and named md. The match is case-sensitive, so PDF in capitals is
  // kept as it came.
  EXPECT_EQ(export_extension("pdf", std::nullopt), "md");
  EXPECT_EQ(export_extension("PDF", std::nullopt), "PDF");
  EXPECT_EQ(export_extension("txt", std::nullopt), "txt");
  EXPECT_EQ(export_extension("", std::nullopt), "");
  // The slashes are dropped and the dots stay, which leaves a single name part with no folder in
  // it.
  EXPECT_EQ(export_extension("/../../etc/x", std::nullopt), "....etcx");
  // docx is kept because the source is there to be rewritten. Without a source, or with one that
  // is gone, as for the xlsx below, only text can be written and the extension becomes txt.
  EXPECT_EQ(export_extension("docx", source), "docx");
  // Written as text, so named as text.
  EXPECT_EQ(export_extension("docx", std::nullopt), "txt");
  EXPECT_EQ(export_extension("xlsx", kData + "gone.xlsx"), "txt");
}

class DocumentExportTest : public CommandTest {
 protected:
  // Builds the request and answers the command's result. Keys in extra are added to it or replace
  // those already set, which lets a test pass options such as scrubOfficeMetadata without spelling
  // out the rest.
  json export_redacted(json items, json mappings = json::array(), json extra = json::object()) {
    json req = {
        {"items", std::move(items)}, {"mappings", std::move(mappings)}, {"autoOpenFolder", false}};
    req.update(extra);
    return call("cmd_export_redacted", {{"req", req}});
  }
};

TEST_F(DocumentExportTest, RedactedNamesAndExtensions) {
  // An empty batch is no error: it answers the output folder with no paths, and the folder is
  // created all the same.
  EXPECT_EQ(export_redacted(json::array()),
            (json{{"outputDir", redacted_dir().string()}, {"exportedPaths", json::array()}}));
  EXPECT_TRUE(fs::is_directory(redacted_dir()));

  // The first item is rewritten from its source, so its redactedText is not used. The source of
  // 旧.docx is gone, so its text is written as txt. The empty name and .docx both become 文档 with
  // the extension txt, and the second of them has to take a number. The line feed in t\nxt turns
  // into a space, as in a stem.
  const json items = {
      {{"name", "合同.docx"},
       {"ext", "docx"},
       {"sourcePath", kData + "contract_a.docx"},
       {"redactedText", "unused"}},
      {{"name", "扫描.pdf"}, {"ext", "pdf"}, {"redactedText", "PDF 文字"}},
      {{"name", "旧.docx"},
       {"ext", "docx"},
       {"sourcePath", (root_ / "gone.docx").string()},
       {"redactedText", "只剩文字"}},
      {{"name", ""}, {"ext", "txt"}, {"redactedText", "无名"}},
      {{"name", ".docx"}, {"ext", "docx"}, {"redactedText", "只有扩展名"}},
      {{"name", "合同\n第二版.txt"}, {"ext", "t\nxt"}, {"redactedText", "换行"}},
  };
  auto out = export_redacted(items);
  ASSERT_TRUE(out.contains("exportedPaths")) << out.dump();
  const fs::path d = redacted_dir();
  EXPECT_EQ(out["exportedPaths"],
            (json{(d / "合同_已脱敏.docx").string(), (d / "扫描_已脱敏.md").string(),
                  (d / "旧_已脱敏.txt").string(), (d / "文档_已脱敏.txt").string(),
                  (d / "文档_已脱敏 (2).txt").string(), (d / "合同 第二版_已脱敏.t xt").string()}));
  EXPECT_EQ(file_text(d / "文档_已脱敏 (2).txt"), "只有扩展名");
  EXPECT_EQ(file_text(d / "扫描_已脱敏.md"), "PDF 文字");
  EXPECT_EQ(file_text(d / "旧_已脱敏.txt"), "只剩文字");
  // Reading it back as a Word file shows that a real package was written and not the text under a
  // docx name.
  EXPECT_TRUE(read_docx_text((d / "合同_已脱敏.docx").string()));

  // The same item once more: the file of the first export stays, so the new one takes (2).
  out = export_redacted(json::array({items[0]}));
  EXPECT_EQ(out["exportedPaths"][0], (d / "合同_已脱敏 (2).docx").string());
  // No staging folder is left behind.
  for (const auto& e : fs::directory_iterator(d)) {
    // rfind with position 0 tests for a prefix only, so a result of 0 would mean that a staging
    // folder is still there.
    EXPECT_NE(e.path().filename().string().rfind(".qr-export", 0), 0u) << e.path();
  }
}

TEST_F(DocumentExportTest, ScrubFollowsTheRequestElseThePreference) {
  const json item = {{"name", "a.docx"},
                     {"ext", "docx"},
                     {"sourcePath", kData + "contract_a.docx"},
                     {"redactedText", ""}};
  // Reads the metadata of the first exported file back from disk. The source names 张三 as its
  // creator, so finding that name in an item's detail means the scrub did not happen.
  auto creator_kept = [&](const json& out) {
    const auto summary =
        inspect_document_metadata(out["exportedPaths"][0].get<std::string>()).value();
    for (const auto& i : summary.items) {
      if (i.detail.find("张三") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_FALSE(creator_kept(export_redacted(json::array({item}))));  // preference default: scrub
  // The request's false outranks the stored preference, which still says to scrub.
  EXPECT_TRUE(creator_kept(
      export_redacted(json::array({item}), json::array(), {{"scrubOfficeMetadata", false}})));
  settings_.scrubOfficeMetadata = false;
  save();
  // This request leaves the key out, so the preference saved just above decides.
  EXPECT_TRUE(creator_kept(export_redacted(json::array({item}))));
}

// Every item at fault is named with its cause, not only the first: the user mends them all at once.
TEST_F(DocumentExportTest, AFailingItemUndoesTheWholeBatch) {
  std::ofstream(root_ / "bad.docx") << "not a zip";
  fs::create_directory(root_ / "folder.docx");
  json items = json::array();
  for (int i = 1; i <= 5; ++i) {
    json item = {{"name", "f" + std::to_string(i) + ".txt"}, {"ext", "txt"}, {"redactedText", "x"}};
    // Items 3 and 5 point at a file that is no archive and at a folder, so the batch holds two
    // different causes. Their names carry a folder path, and the message must show f3.docx without
    // /home/u/.
    if (i == 3 || i == 5)
      item = {{"name", "/home/u/f" + std::to_string(i) + ".docx"},
              {"ext", "docx"},
              {"sourcePath", (root_ / (i == 3 ? "bad.docx" : "folder.docx")).string()},
              {"redactedText", "x"}};
    items.push_back(item);
  }
  const auto out = export_redacted(items);
  ASSERT_TRUE(out.is_string()) << out.dump();
  // Of the five documents two fail and three could have been written; the message gives all three
  // numbers and then one line for each failure, in item order.
  EXPECT_EQ(
      last_error_,
      "导出失败，未写入任何文件：5 份文档中有 2 份无法导出，为免只导出一部分，其余 3 份也未写入\n"
      "f3.docx：解压源 DOCX 失败: 不是有效的 ZIP 压缩包\n"
      "f5.docx：打开源 DOCX 失败: 这是一个文件夹（错误码 21）");
  // A file that was there before the batch stays; the batch's own earlier files go, so a retry
  // names its files as the first try would have.
  std::ofstream(redacted_dir() / "f1_已脱敏.txt") << "kept";
  // f1 in this batch would have been given the name with (2), because f1_已脱敏.txt exists already.
  // The undo must remove that new file and leave the older one alone.
  ASSERT_TRUE(export_redacted(items).is_string());
  EXPECT_EQ(names_in(redacted_dir()), (std::vector<std::string>{"f1_已脱敏.txt"}));
  EXPECT_EQ(file_text(redacted_dir() / "f1_已脱敏.txt"), "kept");
  // The later item goes first; erasing index 2 first would move f5 from index 4 to 3.
  items.erase(items.begin() + 4);
  items.erase(items.begin() + 2);
  const auto retried = export_redacted(items);
  ASSERT_TRUE(retried.is_object()) << retried.dump();
  EXPECT_EQ(retried["exportedPaths"].size(), 3u);
  // f1 takes (2) beside the kept file, while f2 and f4 get their plain names because the failed
  // tries left nothing behind. The name with (2) sorts first, as a space comes before a dot.
  EXPECT_EQ(names_in(redacted_dir()),
            (std::vector<std::string>{"f1_已脱敏 (2).txt", "f1_已脱敏.txt", "f2_已脱敏.txt",
                                      "f4_已脱敏.txt"}));
}

TEST_F(DocumentExportTest, RestoredExportRefusesUnconfirmedFuzzyMatches) {
  const json mapping = {{"token", "[人01]"},
                        {"orig", "张三"},
                        {"category", "person"},
                        {"source", "dict"},
                        {"confidence", nullptr}};
  // The first item holds the token exactly; the second holds a loose form of it that needs
  // confirming. One unconfirmed item is enough to stop both.
  json items = {{{"docId", "1"},
                 {"name", "a.txt"},
                 {"ext", "txt"},
                 {"aiText", "[人01] 好"},
                 {"fuzzyConfirmed", false}},
                {{"docId", "2"},
                 {"name", "b.txt"},
                 {"ext", "txt"},
                 {"aiText", "【人 01】 好"},
                 {"fuzzyConfirmed", false}}};
  json req = {{"items", items}, {"mappings", json::array({mapping})}, {"autoOpenFolder", false}};
  EXPECT_EQ(
      call("cmd_export_restored", {{"req", req}}),
      "导出失败，未写入任何文件：2 份文档中有 1 份无法导出，为免只导出一部分，其余 1 份也未写入\n"
      "b.txt：存在未确认的疑似被 AI 改写标记，已拦截批量导出，请先复核确认。");
  // The refusal leaves not even the output folder behind.
  EXPECT_FALSE(fs::exists(restored_dir()));

  req["items"][1]["fuzzyConfirmed"] = true;
  const auto out = call("cmd_export_restored", {{"req", req}});
  ASSERT_EQ(out["exportedPaths"].size(), 2u) << out.dump();
  EXPECT_EQ(file_text(restored_dir() / "a_已还原.txt"), "张三 好");
  // Once confirmed, the loose form is restored to the same text as the exact one.
  EXPECT_EQ(file_text(restored_dir() / "b_已还原.txt"), "张三 好");
}

// Tokens no entry knows wait for the user's confirmation like loose matches; a token of several
// originals waits for a table that gives it one, confirmed or not. Nothing is written meanwhile.
TEST_F(DocumentExportTest, RestoredExportRefusesUnknownAndAmbiguousTokens) {
  const auto entry = [](const char* token, const char* orig) {
    return json{{"token", token}, {"orig", orig}, {"category", "person"}, {"source", "dict"}};
  };
  // One token with two originals, as happens when the tables of separately numbered documents are
  // put together.
  const json two_documents = {entry("〔人01〕", "张三"), entry("〔人01〕", "李四")};
  // json::array is spelled out because braces around a single json value may be taken as a copy of
  // that value and not as a list of one.
  const json one = json::array({entry("〔人01〕", "张三")});
  struct Case {
    const char* name;
    json mappings;
    const char* ai_text;
    bool confirmed;
    // The last two ambiguous rows differ only in confirmed and expect the same refusal: confirming
    // says that the text may be used, but not which original is meant.
    const char* refusal;  // null: written
  } cases[] = {
      {"unknown, hex", one, "〔人01〕与〔号04〕", false,
       "存在未确认的未知标记（还原映射中没有对应原词），已拦截批量导出，请先复核确认。"},
      {"unknown, lenticular", one, "【词01】", false,
       "存在未确认的未知标记（还原映射中没有对应原词），已拦截批量导出，请先复核确认。"},
      {"unknown, confirmed", one, "〔人01〕与〔号04〕", true, nullptr},
      {"ambiguous", two_documents, "〔人01〕好", false,
       "存在对应多个原词的标记（待定来源），已拦截批量导出，请先为其指定原词。"},
      {"ambiguous, confirmed", two_documents, "〔人01〕好", true,
       "存在对应多个原词的标记（待定来源），已拦截批量导出，请先为其指定原词。"},
      {"one original", one, "〔人01〕好", false, nullptr},
  };
  for (const auto& c : cases) {
    // Clears the files of the row before. Otherwise the check for a missing folder would fail, and
    // a second file would be named with (2) and not a_已还原.txt.
    fs::remove_all(restored_dir());
    const json item = {{"docId", "1"},
                       {"name", "a.txt"},
                       {"ext", "txt"},
                       {"aiText", c.ai_text},
                       {"fuzzyConfirmed", c.confirmed}};
    const json req = {
        {"items", json::array({item})}, {"mappings", c.mappings}, {"autoOpenFolder", false}};
    const json out = call("cmd_export_restored", {{"req", req}});
    if (c.refusal != nullptr) {
      EXPECT_EQ(out, std::string("导出失败，未写入任何文件：1 份文档无法导出\na.txt：") + c.refusal)
          << c.name;
      EXPECT_FALSE(fs::exists(restored_dir())) << c.name;
    } else {
      ASSERT_EQ(out["exportedPaths"].size(), 1u) << c.name << out.dump();
      // No row that may be written maps the token to 李四, so that name in the output would have
      // leaked in from another row's table.
      EXPECT_EQ(file_text(restored_dir() / "a_已还原.txt").find("李四"), std::string::npos);
    }
  }
}

// The main road through the real dispatcher: load Word files, redact, export, read back.
class RoundTripTest : public DocumentExportTest {
 protected:
  // Loads both contracts, redacts them as d0 and d1 with the model off, and returns the batch
  // answer. The result for document i stands at index i of its results, an order that items
  // depends on.
  json load_and_redact(bool shared) {
    const auto loaded =
        call("cmd_load_files", {{"paths", {kData + "contract_a.docx", kData + "contract_b.docx"}}});
    json docs = json::array();
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
      // function that returns json.
      EXPECT_TRUE(loaded[i].contains("Ok")) << loaded.dump();
      docs.push_back({{"id", "d" + std::to_string(i)},
                      {"name", loaded[i]["Ok"]["name"]},
                      {"content", loaded[i]["Ok"]["content"]}});
    }
    loaded_ = loaded;
    return call(
        "cmd_redact_batch",
        {{"req",
          {{"docs", docs},
           {"whitelist", json::array()},
           {"dictRaw", "张三 => 人\n李四 => 人\n星河科技有限公司 => 企\n云帆信息有限公司 => 企"},
           {"autoDictTerms", json::array()},
           {"rules", rules(shared)},
           {"offlineModelEnabled", false}}}});
  }
  // Pairs each loaded contract with its redacted text. Call it after load_and_redact, which fills
  // loaded_. With own_mappings, an item carries its document's own table; without it, the export
  // has only the batch list to go by.
  json items(const json& batch, bool own_mappings) {
    json out = json::array();
    for (std::size_t i = 0; i < 2; ++i) {
      json item = {{"name", loaded_[i]["Ok"]["name"]},
                   {"ext", "docx"},
                   {"sourcePath", loaded_[i]["Ok"]["path"]},
                   {"redactedText", batch["results"][i]["redactedText"]}};
      if (own_mappings) item["mappings"] = batch["results"][i]["mappings"];
      out.push_back(item);
    }
    return out;
  }
  // The answer of cmd_load_files, kept because the exports need the source paths and the restore
  // tests compare with the original content.
  json loaded_;
};

// The four names are in the dictionary of load_and_redact; the two phone numbers are not, so the
// contact rule has to find them.
const char* const kSecrets[] = {"张三",        "李四",       "星河科技有限公司", "云帆信息有限公司",
                                "13812345678", "13987654321"};

TEST_F(RoundTripTest, SeparateMappingsExportWithoutAnyName) {
  const auto batch = load_and_redact(false);
  ASSERT_TRUE(batch.contains("results")) << batch.dump();
  const auto out = export_redacted(items(batch, true), batch["globalMappings"]);
  ASSERT_EQ(out["exportedPaths"].size(), 2u) << out.dump();
  for (std::size_t i = 0; i < 2; ++i) {
    auto text = read_docx_text(out["exportedPaths"][i].get<std::string>());
    ASSERT_TRUE(text) << text.error();
    for (const char* secret : kSecrets) {
      EXPECT_EQ(text->find(secret), std::string::npos) << secret << " in " << *text;
    }
    for (const auto& m : batch["results"][i]["mappings"]) {
      // Looking for the tokens as well proves that the names were replaced and not merely cut out.
      EXPECT_NE(text->find(m["token"].get<std::string>()), std::string::npos) << *text;
    }
  }
  // The batch list alone holds only the first document's entry per token: the second
  // document's own names would stay in clear text.
  const auto batch_only = export_redacted(items(batch, false), batch["globalMappings"]);
  // 李四 belongs to the second contract. With separate numbering its token is already taken in the
  // batch list by an original of the first contract, so the export finds no entry for this name.
  auto second = read_docx_text(batch_only["exportedPaths"][1].get<std::string>());
  ASSERT_TRUE(second);
  EXPECT_NE(second->find("李四"), std::string::npos) << *second;
}

// Separate tables number both contracts' tokens from 01: the second contract's reply comes back
// with its own names only when it carries its own table; the batch list would give it the first
// contract's.
TEST_F(RoundTripTest, SeparateMappingsRestoreEachReplyWithItsOwnTable) {
  const auto batch = load_and_redact(false);
  ASSERT_TRUE(batch.contains("results")) << batch.dump();
  const std::string second = loaded_[1]["Ok"]["content"].get<std::string>();
  // The reply is the redacted text unchanged, so a right restore must give back the loaded content
  // to the byte.
  json item = {{"docId", "d1"},
               {"name", "reply.txt"},
               {"ext", "txt"},
               {"aiText", batch["results"][1]["redactedText"]},
               {"fuzzyConfirmed", false},
               {"mappings", batch["results"][1]["mappings"]}};
  json req = {{"items", json::array({item})},
              {"mappings", batch["globalMappings"]},
              {"autoOpenFolder", false}};
  auto out = call("cmd_export_restored", {{"req", req}});
  ASSERT_EQ(out["exportedPaths"].size(), 1u) << out.dump();
  EXPECT_EQ(file_text(out["exportedPaths"][0].get<std::string>()), second);

  // Without its own table the item falls back to the batch list. The export still succeeds, since
  // the tokens are known there, but they lead to the first contract's names.
  req["items"][0].erase("mappings");
  out = call("cmd_export_restored", {{"req", req}});
  ASSERT_EQ(out["exportedPaths"].size(), 1u) << out.dump();
  EXPECT_NE(file_text(out["exportedPaths"][0].get<std::string>()), second);
}

TEST_F(RoundTripTest, SharedMappingExportsThenRestoresTheOriginals) {
  const auto batch = load_and_redact(true);
  ASSERT_TRUE(batch.contains("globalMappings")) << batch.dump();
  // With a shared table the batch list covers both documents, so the items need no tables of their
  // own.
  const auto out = export_redacted(items(batch, false), batch["globalMappings"]);
  ASSERT_EQ(out["exportedPaths"].size(), 2u) << out.dump();
  for (std::size_t i = 0; i < 2; ++i) {
    auto text = read_docx_text(out["exportedPaths"][i].get<std::string>());
    ASSERT_TRUE(text);
    for (const char* secret : kSecrets) EXPECT_EQ(text->find(secret), std::string::npos);
  }

  // The outside party answers in the first redacted document; it comes back restored.
  const json restore = {{"items",
                         {{{"docId", "d0"},
                           {"name", "contract_a.docx"},
                           {"ext", "docx"},
                           {"sourcePath", out["exportedPaths"][0]},
                           {"aiText", batch["results"][0]["redactedText"]},
                           {"fuzzyConfirmed", false}}}},
                        {"mappings", batch["globalMappings"]},
                        {"autoOpenFolder", false}};
  const auto back = call("cmd_export_restored", {{"req", restore}});
  ASSERT_EQ(back["exportedPaths"].size(), 1u) << back.dump();
  auto text = read_docx_text(back["exportedPaths"][0].get<std::string>());
  ASSERT_TRUE(text);
  // The export started from the redacted copy, so the original wording can come only from the
  // mappings; equality with the loaded text shows that nothing was left as a token.
  EXPECT_EQ(*text, loaded_[0]["Ok"]["content"].get<std::string>());
}

// A workbook whose sheet name, defined name and table column hold names, with a phone typed as a
// number: the redacted copy renames them, the restored copy gives the source's names, texts and
// number back.
TEST_F(RoundTripTest, WorkbookNamesAndNumbersComeBackFromARestore) {
  const std::string ns =
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  const fs::path source = root_ / "台账.xlsx";
  // The defined name refers to the sheet by its name, so renaming the sheet must change this
  // reference too.
  const std::string book =
      "<workbook " + ns +
      "><sheets><sheet name=\"北京星河科技有限公司\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
      "<definedNames><definedName name=\"张三名单\">'北京星河科技有限公司'!$A$2</definedName>"
      "</definedNames></workbook>";
  // The column name 欧阳思远 repeats the header text in cell A1. The two have to be renamed alike,
  // since a table's column names are expected to match its header cells.
  const std::string table =
      "<table " + ns +
      " id=\"1\" name=\"业绩表\" displayName=\"业绩表\" ref=\"A1:B2\"><tableColumns count=\"2\">"
      "<tableColumn id=\"1\" name=\"欧阳思远\"/><tableColumn id=\"2\" name=\"电话\"/>"
      "</tableColumns></table>";
  // Cells with t="s" hold an index into the shared strings: A1 is 0, 欧阳思远, and C2 is 3, the
  // customer line. B2 has no type, so its phone is a number. The formula in C1 uses both the table
  // column and the defined name, and so must follow both renames.
  writer_testing::write_zip(
      source,
      testing::describe_package<writer_testing::FixtureEntry>(
          {{"xl/workbook.xml", book},
           {"xl/sharedStrings.xml",
            "<sst " + ns +
                "><si><t>欧阳思远</t></si><si><t>电话</t></si><si><t>张三</t></si><si><t>客户："
                "北京星河科技有限公司</t></si></sst>"},
           {"xl/worksheets/sheet1.xml",
            "<worksheet " + ns +
                "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
                "t=\"s\"><v>1</v></c><c r=\"C1\"><f>COUNTA(业绩表[欧阳思远])+COUNTA(张三名单)</f>"
                "<v>2</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\">"
                "<v>16627085273</v></c><c r=\"C2\" "
                "t=\"s\"><v>3</v></c></row></sheetData><tableParts "
                "count=\"1\"><tablePart "
                "r:id=\"rId1\"/></tableParts></worksheet>"},
           {"xl/tables/table1.xml", table}}));
  const auto loaded = call("cmd_load_files", {{"paths", {source.string()}}});
  ASSERT_TRUE(loaded[0].contains("Ok")) << loaded.dump();
  const json& doc = loaded[0]["Ok"];
  const auto batch =
      call("cmd_redact_batch",
           {{"req",
             {{"docs", {{{"id", "d0"}, {"name", doc["name"]}, {"content", doc["content"]}}}},
              {"whitelist", json::array()},
              {"dictRaw", "张三 => 人\n欧阳思远 => 人\n北京星河科技有限公司 => 企"},
              {"autoDictTerms", json::array()},
              {"rules", rules(true)},
              {"offlineModelEnabled", false}}}});
  ASSERT_TRUE(batch.contains("results")) << batch.dump();
  const auto out = export_redacted({{{"name", doc["name"]},
                                     {"ext", "xlsx"},
                                     {"sourcePath", doc["path"]},
                                     {"redactedText", batch["results"][0]["redactedText"]}}},
                                   batch["globalMappings"]);
  ASSERT_EQ(out["exportedPaths"].size(), 1u) << out.dump();
  const std::string redacted = out["exportedPaths"][0].get<std::string>();
  std::vector<std::string> origs;
  for (const auto& m : batch["globalMappings"]) origs.push_back(m["orig"].get<std::string>());
  // Three originals come from the dictionary; the fourth is the phone number, found by the contact
  // rule.
  EXPECT_EQ(origs.size(), 4u) << batch.dump();
  // The exported package is searched for the originals themselves, so a name left in the workbook
  // part or the table part counts as well as one in a cell.
  EXPECT_EQ(testing::find_originals(redacted, origs), std::vector<std::string>{});

  const json restore = {{"items",
                         {{{"docId", "d0"},
                           {"name", "台账_已脱敏.xlsx"},
                           {"ext", "xlsx"},
                           {"sourcePath", redacted},
                           {"aiText", batch["results"][0]["redactedText"]},
                           {"fuzzyConfirmed", false}}}},
                        {"mappings", batch["globalMappings"]},
                        {"autoOpenFolder", false}};
  const auto back = call("cmd_export_restored", {{"req", restore}});
  ASSERT_EQ(back["exportedPaths"].size(), 1u) << back.dump();
  const fs::path restored = back["exportedPaths"][0].get<std::string>();
  auto text = read_xlsx_text(restored.string());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, doc["content"].get<std::string>());
  const auto entries = writer_testing::read_zip(restored);
  const std::string restored_book = writer_testing::entry_data(entries, "xl/workbook.xml");
  // The names are compared after parsing, because the rewritten XML need not match the source byte
  // for byte.
  EXPECT_EQ(read_workbook_names(restored_book).sheets, read_workbook_names(book).sheets);
  EXPECT_EQ(read_workbook_names(restored_book).defined, read_workbook_names(book).defined);
  EXPECT_EQ(read_table_names(writer_testing::entry_data(entries, "xl/tables/table1.xml")).columns,
            read_table_names(table).columns);
  const std::string sheet = writer_testing::entry_data(entries, "xl/worksheets/sheet1.xml");
  // The cell must again have no type attribute: a phone restored as a text cell would show the
  // same digits but no longer be a number.
  EXPECT_NE(sheet.find("<c r=\"B2\"><v>16627085273</v></c>"), std::string::npos) << sheet;
  // The formula has its original column and defined name back, so it agrees with the restored
  // table and workbook.
  EXPECT_NE(sheet.find("COUNTA(业绩表[欧阳思远])+COUNTA(张三名单)"), std::string::npos) << sheet;
}

TEST_F(RoundTripTest, SpreadsheetAndTextExportHoldOnlyTokens) {
  std::ofstream(root_ / "备忘.txt") << "张三的电话是 13812345678";
  const auto loaded =
      call("cmd_load_files", {{"paths", {kData + "staff.xlsx", (root_ / "备忘.txt").string()}}});
  ASSERT_TRUE(loaded[0].contains("Ok") && loaded[1].contains("Ok")) << loaded.dump();
  json docs = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    docs.push_back({{"id", "d" + std::to_string(i)},
                    {"name", loaded[i]["Ok"]["name"]},
                    {"content", loaded[i]["Ok"]["content"]}});
  }
  // 张三 is the only dictionary term; the phone number in both files is left to the contact rule.
  const auto batch = call("cmd_redact_batch", {{"req",
                                                {{"docs", docs},
                                                 {"whitelist", json::array()},
                                                 {"dictRaw", "张三 => 人"},
                                                 {"autoDictTerms", json::array()},
                                                 {"rules", rules(true)},
                                                 {"offlineModelEnabled", false}}}});
  ASSERT_TRUE(batch.contains("results")) << batch.dump();
  json items = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    items.push_back({{"name", loaded[i]["Ok"]["name"]},
                     {"ext", loaded[i]["Ok"]["ext"]},
                     {"sourcePath", loaded[i]["Ok"]["path"]},
                     {"redactedText", batch["results"][i]["redactedText"]}});
  }
  const auto out = export_redacted(items, batch["globalMappings"]);
  ASSERT_EQ(out["exportedPaths"].size(), 2u) << out.dump();
  // The workbook keeps its xlsx extension because its source was there to be rewritten.
  EXPECT_EQ(out["exportedPaths"][0], (redacted_dir() / "staff_已脱敏.xlsx").string());
  auto sheet = read_xlsx_text(out["exportedPaths"][0].get<std::string>());
  ASSERT_TRUE(sheet) << sheet.error();
  const std::string text = file_text(out["exportedPaths"][1].get<std::string>());
  for (const std::string& exported : {*sheet, text}) {
    EXPECT_EQ(exported.find("张三"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("13812345678"), std::string::npos) << exported;
    for (const auto& m : batch["globalMappings"]) {
      // Each token of the shared table must appear in both files, so the two documents have to
      // hold the same names and numbers. A value added to just one of them would fail here.
      EXPECT_NE(exported.find(m["token"].get<std::string>()), std::string::npos) << exported;
    }
  }
}

}  // namespace
}  // namespace qr
