/*
 * Drives the batch commands through the real dispatcher: loading files, redacting, restoring,
 * inspecting hidden metadata and reporting hardware. Each test builds its files under the
 * fixture's private home, passes JSON arguments to call and checks the parsed answer, or the error
 * text when the command fails. Several tests need two commands in order, because the security
 * status describes the run that the redact command recorded before it. Tests that depend on
 * preferences must save them, or damage the file, before the command runs.
 */
#include "commands/batch_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/command_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;
using json = nlohmann::json;

const std::string kData = std::string(QR_TEST_DATA_DIR) + "/commands/";

class BatchCommandsTest : public CommandTest {};

TEST_F(BatchCommandsTest, LoadFilesAnswersOneEntryPerPathInOrder) {
  std::ofstream(root_ / "note.txt") << "联系人：张三";
  const auto answer =
      call("cmd_load_files", {{"paths",
                               {(root_ / "note.txt").string(), (root_ / "missing.docx").string(),
                                kData + "contract_a.docx"}}});
  ASSERT_EQ(answer.size(), 3u) << answer.dump();
  EXPECT_EQ(answer[0]["Ok"]["content"], "联系人：张三");
  // An entry holds the one key Ok or Err, never both with a null in one of them; the size check
  // pins that for the loaded file.
  EXPECT_EQ(answer[0].size(), 1u);
  EXPECT_TRUE(answer[1].contains("Err"));
  EXPECT_TRUE(answer[1]["Err"].is_string());
  EXPECT_EQ(answer[2]["Ok"]["ext"], "docx");
  EXPECT_NE(answer[2]["Ok"]["content"].get<std::string>().find("星河科技有限公司"),
            std::string::npos);
  // The loaded file keeps its documented key order.
  const auto text = *run_command(*find_command("cmd_load_files"), app_,
                                 json{{"paths", {(root_ / "note.txt").string()}}});
  // The raw answer is compared here, because nlohmann::json sorts object keys and a parsed answer
  // would lose the order the command wrote.
  EXPECT_EQ(text.rfind("[{\"Ok\":{\"name\":\"note.txt\",\"ext\":\"txt\",", 0), 0u) << text;
  EXPECT_EQ(call("cmd_load_files", {{"paths", json::array()}}), json::array());
  // A NUL inside a path is refused before any file is touched.
  call("cmd_load_files", {{"paths", {std::string("a\0b", 3)}}});
  EXPECT_FALSE(last_error_.empty());
}

TEST_F(BatchCommandsTest, RedactBatchRecordsTheRunAndAnswersTheEngineOutput) {
  const json req = {
      {"docs", {{{"id", "d1"}, {"name", "a.txt"}, {"content", "联系人：张三，同事王五"}}}},
      {"whitelist", json::array()},
      {"dictRaw", "张三 => 人\n王五 => 人"},
      {"autoDictTerms", {"王五"}},
      {"rules",
       {{"orgPerson", true},
        {"contact", true},
        {"amount", true},
        {"tech", true},
        {"sharedMapping", true},
        {"placeholderStyle", "hex"},
        {"keepAmountUnit", true}}},
      {"offlineModelEnabled", false},
      {"sessionTerms", json::array()}};
  const auto out = call("cmd_redact_batch", {{"req", req}});
  ASSERT_TRUE(out.contains("results")) << out.dump();
  const std::string redacted = out["results"][0]["redactedText"];
  EXPECT_EQ(redacted.find("张三"), std::string::npos) << redacted;
  EXPECT_EQ(redacted.find("王五"), std::string::npos) << redacted;
  // 王五 stands in both dictRaw and autoDictTerms yet takes one entry, so the two names give two
  // mappings, and dictCount below is 2 as well.
  EXPECT_EQ(out["globalMappings"].size(), 2u);

  // The status is asked for after the batch because it reports the last recorded run. The request
  // switched the model off, so the name and backend labels both say that no model was in use.
  const auto status = call("cmd_get_security_status", json::object());
  EXPECT_EQ(status["lastLayerCounts"]["dictCount"], 2) << status.dump();
  EXPECT_TRUE(status["lastRedactDurationMs"].is_number());
  EXPECT_EQ(status["activeModelName"], "未启用模型");
  EXPECT_EQ(status["activeBackend"], "未启用模型");

  // An empty batch still runs and overwrites the last run with four zeros.
  json empty = req;
  // The dictionary stays filled, so the zeros below come from having no documents and not from
  // having no terms.
  empty["docs"] = json::array();
  EXPECT_EQ(call("cmd_redact_batch", {{"req", empty}})["results"], json::array());
  EXPECT_EQ(
      call("cmd_get_security_status", json::object())["lastLayerCounts"],
      (json{{"dictCount", 0}, {"regexCount", 0}, {"modelCount", 0}, {"lowConfidenceCount", 0}}));
}

// The model ids in force decide the labels the run records: the request's list when given (an
// empty list means no model), else the preferences' list.
TEST_F(BatchCommandsTest, RedactBatchModelIdsInForceTable) {
  struct Case {
    json request_ids;  // null: key left out
    std::vector<std::string> stored_ids;
    bool model_switch;
    std::string model_label, backend_label;
  };
  const std::string baseline = "内置启发式基线";
  // The first two rows differ only in the request. With the key left out, the stored tessfold is
  // used and the labels name the baseline on the CPU; with an empty list, the same stored id is
  // ignored and no model runs. The last row shows that the switch outranks a listed model.
  const Case cases[] = {
      {nullptr, {"tessfold"}, true, baseline, "CPU"},
      {json::array(), {"tessfold"}, true, "未启用模型", "未启用模型"},
      {nullptr, {}, true, "未启用模型", "未启用模型"},
      {{"uie"}, {"tessfold"}, true, "未启用模型", "未启用模型"},  // not installed
      {{"tessfold"}, {}, false, "未启用模型", "未启用模型"},
  };
  for (const auto& c : cases) {
    settings_.enabledModelIds = c.stored_ids;
    // settings_ is the fixture's own copy, so the row's ids reach the command only through the
    // file written here.
    save();
    json req = {{"docs", {{{"id", "d"}, {"name", "a.txt"}, {"content", "甲方：某某公司"}}}},
                {"whitelist", json::array()},
                {"dictRaw", ""},
                {"autoDictTerms", json::array()},
                {"rules",
                 {{"orgPerson", true},
                  {"contact", true},
                  {"amount", true},
                  {"tech", true},
                  {"sharedMapping", true},
                  {"placeholderStyle", "hex"},
                  {"keepAmountUnit", true}}},
                {"offlineModelEnabled", c.model_switch}};
    // The key is added only for a non-null row, because a missing list and an empty list mean
    // different things to the command.
    if (!c.request_ids.is_null()) req["enabledModelIds"] = c.request_ids;
    // A failed batch stops the test here; otherwise the status read next could still describe the
    // run of the row before.
    ASSERT_TRUE(call("cmd_redact_batch", {{"req", req}}).contains("results")) << last_error_;
    const auto status = call("cmd_get_security_status", json::object());
    EXPECT_EQ(status["activeModelName"], c.model_label) << req.dump();
    EXPECT_EQ(status["activeBackend"], c.backend_label) << req.dump();
  }
}

TEST_F(BatchCommandsTest, RedactBatchSurvivesDamagedPreferences) {
  // The model switch is on and the request lists no ids, so the command has to turn to the
  // preferences, which no longer parse. It must carry on and redact all the same.
  std::ofstream(root_ / ".qredaction" / "settings.json", std::ios::trunc) << "{broken";
  const json req = {{"docs", {{{"id", "d1"}, {"name", "a.txt"}, {"content", "电话 13812345678"}}}},
                    {"whitelist", json::array()},
                    {"dictRaw", ""},
                    {"autoDictTerms", json::array()},
                    {"rules",
                     {{"orgPerson", true},
                      {"contact", true},
                      {"amount", true},
                      {"tech", true},
                      {"sharedMapping", true},
                      {"placeholderStyle", "hex"},
                      {"keepAmountUnit", true}}},
                    {"offlineModelEnabled", true}};
  const auto out = call("cmd_redact_batch", {{"req", req}});
  ASSERT_TRUE(out.contains("results")) << out.dump();
  // The dictionary is empty, so finding the phone number is left to the contact rule and the
  // model.
  EXPECT_EQ(out["results"][0]["redactedText"].get<std::string>().find("13812345678"),
            std::string::npos);
}

TEST_F(BatchCommandsTest, RestoreBatchFuzzySwitchTable) {
  const json mapping = {{"token", "[人01]"},
                        {"orig", "张三"},
                        {"category", "person"},
                        {"source", "dict"},
                        {"confidence", nullptr}};
  struct Case {
    std::string text;
    bool confirmed;
    std::string restored;
    int exact, fuzzy;
  };
  // 【人 01】 differs from the token [人01] in its brackets and a space. Unconfirmed, it stays in the
  // text and counts as one fuzzy match; confirmed, it is replaced and counts as exact, with no
  // fuzzy match left.
  const Case cases[] = {
      {"请联系 [人01]。", false, "请联系 张三。", 1, 0},
      {"请联系 【人 01】。", false, "请联系 【人 01】。", 0, 1},
      {"请联系 【人 01】。", true, "请联系 张三。", 1, 0},
  };
  json docs = json::array();
  for (const auto& c : cases) {
    docs.push_back({{"docId", "d"},
                    {"aiText", c.text},
                    {"mappings", {mapping}},
                    {"fuzzyConfirmed", c.confirmed}});
  }
  // The rows go out in a single call, so entry i answers row i and a count leaking from one
  // document into the next would show.
  const auto out = call("cmd_restore_batch", {{"docs", docs}});
  ASSERT_EQ(out.size(), std::size(cases)) << out.dump();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(out[i]["restoredText"], cases[i].restored) << i;
    EXPECT_EQ(out[i]["exactCount"], cases[i].exact) << i;
    EXPECT_EQ(out[i]["fuzzyCount"], cases[i].fuzzy) << i;
  }
}

TEST_F(BatchCommandsTest, InspectMetadataOfWordAndExcelFiles) {
  // The upper-case extension checks that the file type is recognised whatever the case of the
  // name.
  fs::copy_file(kData + "contract_a.docx", root_ / "A.DOCX");
  std::ofstream(root_ / "x.pdf") << "%PDF-1.4";
  const auto out = call("cmd_inspect_documents_metadata",
                        {{"paths", {(root_ / "A.DOCX").string(), (root_ / "x.pdf").string()}}});
  ASSERT_EQ(out.size(), 2u) << out.dump();
  EXPECT_GT(out[0]["totalCount"], 0) << out.dump();
  // The PDF is nothing but a header line; it yields no findings and, as checked below, no error
  // either.
  EXPECT_EQ(out[1]["totalCount"], 0);
  EXPECT_EQ(out[1]["items"], json::array());
  // A file that was read keeps the four keys it always had.
  EXPECT_FALSE(out[0].contains("error")) << out.dump();
  EXPECT_FALSE(out[1].contains("error")) << out.dump();
  // Each item says what the export does with it; the page words the export sheet from it.
  for (const auto& item : out[0]["items"]) {
    ASSERT_TRUE(item.contains("handling")) << item.dump();
    const std::string handling = item["handling"].get<std::string>();
    EXPECT_TRUE(handling == "redacted" || handling == "scrubbed" || handling == "unrewritable")
        << item.dump();
    if (item["kind"] == "author") {
      EXPECT_EQ(handling, "scrubbed") << item.dump();
    }
  }
}

// The answer is per file: each file that cannot be read gets its own error, in its place, and the
// files around it keep their findings. No file that could not be read is answered as clean.
TEST_F(BatchCommandsTest, InspectMetadataAnswersEachFileItsFindingsOrItsError) {
  fs::copy_file(kData + "contract_a.docx", root_ / "A.docx");
  fs::copy_file(kData + "staff.xlsx", root_ / "B.xlsx");
  std::ofstream(root_ / "broken.xlsx") << "not a zip";
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so both must
  // be refused by file type. Reading them first would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((root_ / "pipe.pdf").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* error;  // the start of its error; none for a file that is read
  };
  // The two readable files stand first and last with the four failures between them, so an error
  // that stopped the run or shifted the answers would reach B.xlsx.
  const Case cases[] = {
      {(root_ / "A.docx").string(), nullptr},
      {(root_ / "broken.xlsx").string(), "无法检查「broken.xlsx」的隐藏信息: 解压 XLSX 失败: "},
      {(root_ / "gone.docx").string(), "无法检查「gone.docx」的隐藏信息: 打开 DOCX 失败: "},
      {(root_ / "pipe.pdf").string(), "无法检查「pipe.pdf」的隐藏信息: 读取文件失败: 不是常规文件"},
      {"/dev/zero", "无法检查「zero」的隐藏信息: 读取文件失败: 不是常规文件"},
      {(root_ / "B.xlsx").string(), nullptr},
  };
  json paths = json::array();
  for (const auto& c : cases) paths.push_back(c.path);
  const auto out = call("cmd_inspect_documents_metadata", {{"paths", paths}});
  ASSERT_TRUE(out.is_array()) << out.dump();
  ASSERT_EQ(out.size(), std::size(cases)) << out.dump();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(out[i]["docPath"], c.path) << i;
    if (c.error == nullptr) {
      EXPECT_FALSE(out[i].contains("error")) << out[i].dump();
      continue;
    }
    ASSERT_TRUE(out[i].contains("error")) << out[i].dump();
    // Only the start is compared: the messages for broken.xlsx and gone.docx go on with a cause
    // after the last colon.
    EXPECT_TRUE(out[i]["error"].get<std::string>().starts_with(c.error)) << out[i].dump();
    EXPECT_EQ(out[i]["items"], json::array()) << i;
    EXPECT_EQ(out[i]["totalCount"], 0) << i;
  }
  // Indexes 0 and 5 are A.docx and B.xlsx. A row added to or moved in the table must be followed
  // here.
  EXPECT_GT(out[0]["totalCount"], 0) << out.dump();
  EXPECT_GT(out[5]["totalCount"], 0) << out.dump();
}

TEST_F(BatchCommandsTest, HardwareInfoFollowsTheArgumentElseThePreference) {
  settings_.computePreference = ComputePreference::cpu_only;
  save();
  // An explicit null counts as no argument, just like the missing key in the next call, so the
  // stored cpu_only answers both.
  EXPECT_EQ(call("cmd_get_hardware_info", {{"computePreference", nullptr}})["computePreference"],
            "cpu_only");
  EXPECT_EQ(call("cmd_get_hardware_info", json::object())["computePreference"], "cpu_only");
  EXPECT_EQ(call("cmd_get_hardware_info", {{"computePreference", "auto"}})["computePreference"],
            "auto");
  std::ofstream(root_ / ".qredaction" / "settings.json", std::ios::trunc) << "[";
  // With the preferences unreadable, the default auto answers and not the cpu_only saved earlier.
  EXPECT_EQ(call("cmd_get_hardware_info", json::object())["computePreference"], "auto");
}

}  // namespace
}  // namespace qr
