// The last check as the page meets it: a redacted export whose document still holds an original
// where nothing can rewrite it is refused like a document with an unparsable part, and the batch
// leaves no file behind; the restored export puts originals back on purpose and is not checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "formats/check/original_forms.h"
#include "formats/drawing_fixtures.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string paragraph(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// An OLE object whose stream holds `text` in UTF-16LE, NUL-terminated.
std::string ole_object(const std::string& text) {
  std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  cfb += std::string(504, '\0');
  cfb += std::string("\x07\x00", 2) + utf8_to_utf16(text, Utf16Order::little_endian);
  return cfb + std::string(64, '\0');
}

class ExportCheckTest : public testing::CommandTest {
 protected:
  fs::path document(const std::string& name, const std::string& ole_text) {
    const fs::path path = root_ / name;
    testing::write_file(
        path.string(),
        testing::document_bytes(paragraph("联系人张三"),
                                {{"word/embeddings/oleObject1.bin", ole_object(ole_text)}}));
    return path;
  }

  json item(const fs::path& path) {
    return {{"name", path.filename().string()},
            {"ext", "docx"},
            {"sourcePath", path.string()},
            {"redactedText", "联系人〔人01〕"}};
  }

  json mappings() const {
    return json::array({{{"token", "〔人01〕"},
                         {"orig", "张三"},
                         {"category", "person"},
                         {"source", "dict"},
                         {"confidence", nullptr}}});
  }

  json export_redacted(const json& items, bool scrub) {
    return call("cmd_export_redacted", {{"req",
                                         {{"items", items},
                                          {"mappings", mappings()},
                                          {"scrubOfficeMetadata", scrub},
                                          {"autoOpenFolder", false}}}});
  }
};

TEST_F(ExportCheckTest, AnObjectHoldingAnOriginalRefusesTheBatch) {
  const fs::path clean = document("a.docx", "备注：李四");
  const fs::path leaking = document("b.docx", "客户：张三");
  for (const bool scrub : {true, false}) {
    SCOPED_TRACE(scrub ? "scrub on" : "scrub off");
    const json answer = export_redacted(json::array({item(clean), item(leaking)}), scrub);
    ASSERT_TRUE(answer.is_string()) << answer.dump();
    EXPECT_EQ(
        answer.get<std::string>(),
        "导出失败，未写入任何文件：2 份文档中有 1 份无法导出，为免只导出一部分，其余 1 份也未写入\n"
        "b.docx：嵌入对象 word/embeddings/oleObject1.bin 中含有已脱敏的原文（UTF-16LE "
        "编码），无法改写，"
        "未导出此文档。请在 Office 中删除或替换该对象后重新导出。");
    // As for an unparsable part: the batch stops and what it wrote before is taken back.
    EXPECT_TRUE(!fs::exists(redacted_dir()) || fs::is_empty(redacted_dir()));
  }
  const json answer = export_redacted(json::array({item(clean)}), true);
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  ASSERT_EQ(answer["exportedPaths"].size(), 1u);
}

TEST_F(ExportCheckTest, TheRestoredExportIsNotChecked) {
  const fs::path leaking = document("b.docx", "客户：张三");
  const json answer = call("cmd_export_restored", {{"req",
                                                    {{"items",
                                                      {{{"docId", "d0"},
                                                        {"name", "b.docx"},
                                                        {"ext", "docx"},
                                                        {"sourcePath", leaking.string()},
                                                        {"aiText", "联系人〔人01〕"},
                                                        {"fuzzyConfirmed", false}}}},
                                                     {"mappings", mappings()},
                                                     {"autoOpenFolder", false}}}});
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  EXPECT_EQ(answer["exportedPaths"].size(), 1u);
}

}  // namespace
}  // namespace qr
