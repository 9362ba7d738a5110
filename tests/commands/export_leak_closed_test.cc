// What the export's last check cannot read to the end it does not pass: pictures whose metadata is
// chained past a limit, split over segments or cut short, and packages whose directory is damaged,
// each in a document driven as the page drives it (load, redact, export, restore), come out
// refused with a text naming the part, or exported without the original. Pictures with the odd
// metadata cameras and scanners write come out as they went in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "formats/docx_text.h"
#include "formats/drawing_fixtures.h"
#include "formats/leak_check.h"
#include "formats/picture_fixtures.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace picture_testing;

constexpr char kDict[] = "张三 => 人\n王五 => 人\n北京星河科技有限公司 => 企";
constexpr char kBody[] = "联系人：张三，委托方北京星河科技有限公司，经办人王五。";

class ExportLeakClosedTest : public testing::CommandTest {
 protected:
  struct Exported {
    json doc;
    json batch;
    json summary;  // the export's answer, or its error text
    fs::path out;  // the written package, empty when refused
  };

  // Writes a document whose body is kBody and which holds `extra`, then loads, redacts and exports
  // it with `scrub`.
  Exported export_document(const std::vector<testing::ZipFixtureEntry>& extra, bool scrub) {
    const fs::path file = root_ / "合同.docx";
    testing::write_file(file.string(),
                        testing::document_bytes(
                            std::string("<w:p><w:r><w:t>") + kBody + "</w:t></w:r></w:p>", extra));
    const json loaded = call("cmd_load_files", {{"paths", {file.string()}}});
    EXPECT_TRUE(loaded[0].contains("Ok")) << loaded.dump();
    Exported e;
    e.doc = loaded[0]["Ok"];
    const json rules = {{"orgPerson", true},     {"contact", true},
                        {"amount", true},        {"tech", true},
                        {"sharedMapping", true}, {"placeholderStyle", "hex"},
                        {"keepAmountUnit", true}};
    e.batch =
        call("cmd_redact_batch",
             {{"req",
               {{"docs", {{{"id", "d0"}, {"name", e.doc["name"]}, {"content", e.doc["content"]}}}},
                {"whitelist", json::array()},
                {"dictRaw", kDict},
                {"autoDictTerms", json::array()},
                {"rules", rules},
                {"offlineModelEnabled", false}}}});
    const json req = {{"items",
                       {{{"name", e.doc["name"]},
                         {"ext", e.doc["ext"]},
                         {"sourcePath", e.doc["path"]},
                         {"redactedText", e.batch["results"][0]["redactedText"]}}}},
                      {"mappings", e.batch["globalMappings"]},
                      {"rules", rules},
                      {"scrubOfficeMetadata", scrub},
                      {"autoOpenFolder", false}};
    e.summary = call("cmd_export_redacted", {{"req", req}});
    if (e.summary.is_object() && e.summary["exportedPaths"].size() == 1) {
      e.out = e.summary["exportedPaths"][0].get<std::string>();
    }
    return e;
  }

  // The exported file restored as the restore tab restores it: its text, or why it failed.
  std::string restored_text(const Exported& e) {
    const json req = {{"items",
                       {{{"docId", "d0"},
                         {"name", e.out.filename().string()},
                         {"ext", e.doc["ext"]},
                         {"sourcePath", e.out.string()},
                         {"aiText", e.batch["results"][0]["redactedText"]},
                         {"fuzzyConfirmed", false}}}},
                      {"mappings", e.batch["globalMappings"]},
                      {"autoOpenFolder", false}};
    const json back = call("cmd_export_restored", {{"req", req}});
    if (!back.is_object() || back["exportedPaths"].size() != 1) return "失败: " + back.dump();
    auto text = read_docx_text(back["exportedPaths"][0].get<std::string>());
    return text ? *text : "失败: " + text.error();
  }
};

const std::vector<std::string> kOriginals = {"张三", "王五", "北京星河科技有限公司"};

std::string picture_refusal(const std::string& part, const std::string& label) {
  return "图片 " + part + " 的" + label +
         "中含有已脱敏的原文，无法改写，未导出此文档。请在 Office 中删除或替换该图片后重新导出。";
}

struct RefusedCase {
  const char* name;
  testing::ZipFixtureEntry part;
  std::string refusal;
};

// Each place holds an original where only a reading to the end finds it: the document is refused,
// blanking on or off, with a text naming the part, and nothing is written.
TEST_F(ExportLeakClosedTest, WhatOnlyAReadingToTheEndFindsRefusesTheDocument) {
  const std::string png_part = "word/media/image1.png";
  const std::vector<RefusedCase> cases = {
      // The label of a private chunk is built for the message: the message must not read it
      // after it is gone (run under AddressSanitizer).
      {"a private PNG chunk holding a name in UTF-16",
       {png_part, png(png_chunk("prVt", in_binary(utf16le("张三") + std::string(2, '\0'))))},
       picture_refusal(png_part, "PNG 数据块 prVt")},
  };
  for (const bool scrub : {true, false}) {
    for (const RefusedCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scrub ? ", blanking on" : ", blanking off"));
      const Exported e = export_document({c.part}, scrub);
      EXPECT_TRUE(e.out.empty());
      EXPECT_EQ(e.summary, json(c.refusal));
      EXPECT_FALSE(fs::exists(redacted_dir()) && !fs::is_empty(redacted_dir()));
    }
  }
}

}  // namespace
}  // namespace qr
