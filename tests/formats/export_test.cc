/*
 * Runs export_document_with_options and write_utf8_text on files in a temporary folder and checks
 * the bytes that land on disk. An existing source with the extension docx or xlsx comes out as a
 * zip package whose text has passed through the replacer. The other combinations in the table get
 * the given text as it stands, and the replacer is not called. A source that exists but can't be
 * read as a document gives an error and no fallback to text.
 */
#include "formats/export.h"

#include <gtest/gtest.h>

#include "formats/package_fixture.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::read_file;
using writer_testing::TempDir;

// With position 0, rfind tests only for a prefix. The four bytes open a zip entry's header, so an
// archive with no entries would not pass.
bool is_zip(const std::filesystem::path& p) { return read_file(p).rfind("PK\x03\x04", 0) == 0; }

TEST(ExportDocument, RewritesOnlyExistingDocxAndXlsxSources) {
  TempDir dir("qr_export");
  using writer_testing::FixtureEntry;
  writer_testing::write_zip(
      dir / "a.docx", testing::describe_package<FixtureEntry>(
                          {{"word/document.xml",
                            "<w:document><w:p><w:r><w:t>张三</w:t></w:r></w:p></w:document>"}}));
  writer_testing::write_zip(dir / "a.xlsx",
                            testing::describe_package<FixtureEntry>(
                                {{"xl/workbook.xml", "<workbook/>"},
                                 {"xl/sharedStrings.xml", "<sst><si><t>张三</t></si></sst>"}}));
  // Packages that name no main part: refused, and nothing is written.
  writer_testing::write_zip(
      dir / "unnamed.docx",
      {{"word/document.xml", "<w:document><w:p><w:r><w:t>张三</w:t></w:r></w:p></w:document>"}});
  // This one does go through describe_package, so what gets it refused is the absent workbook
  // part.
  writer_testing::write_zip(dir / "no_book.xlsx",
                            testing::describe_package<FixtureEntry>(
                                {{"xl/sharedStrings.xml", "<sst><si><t>张三</t></si></sst>"}}));
  std::filesystem::create_directories(dir / "folder.docx");

  struct Case {
    const char* name;
    std::optional<std::string> source;
    std::string ext;
    // Expected both from export_rewrites_source and from the form of the output, so the two can't
    // drift apart.
    bool rewritten;
  } cases[] = {
      {"docx with source", (dir / "a.docx").string(), "docx", true},
      {"xlsx with source", (dir / "a.xlsx").string(), "xlsx", true},
      {"docx without source", std::nullopt, "docx", false},
      {"docx whose source is gone", (dir / "gone.docx").string(), "docx", false},
      {"upper-case extension", (dir / "a.docx").string(), "DOCX", false},
      {"pdf", (dir / "a.docx").string(), "pdf", false},
      {"md", (dir / "a.docx").string(), "md", false},
      {"txt", std::nullopt, "txt", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The replacer gives its input back unchanged, so this count is the only sign that text went
    // through it.
    int calls = 0;
    const Replacer replacer = [&](std::string_view s) {
      ++calls;
      return std::string(s);
    };
    // Each case writes its own file, out0.bin to out7.bin. The neutral extension shows that the
    // format follows c.ext, not the output name.
    const auto out = dir / ("out" + std::to_string(n++) + ".bin");
    EXPECT_EQ(export_rewrites_source(c.ext, c.source), c.rewritten) << c.name;
    auto status =
        export_document_with_options(c.source, c.ext, "文本\r\n张三", replacer, out.string(), true);
    ASSERT_TRUE(status) << c.name << ": " << status.error();
    if (c.rewritten) {
      EXPECT_TRUE(is_zip(out)) << c.name;
      EXPECT_GT(calls, 0) << c.name;
    } else {
      // The \r\n has to survive, and nothing may be put before the text.
      EXPECT_EQ(read_file(out), "文本\r\n张三") << c.name;
      EXPECT_EQ(calls, 0) << c.name;
    }
  }
  // A folder exists, so it is handed to the rewriter, which cannot read it as a document.
  auto folder = export_document_with_options((dir / "folder.docx").string(), "docx", "x",
                                             [](std::string_view s) { return std::string(s); },
                                             (dir / "o.docx").string(), false);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().rfind("打开源 DOCX 失败: ", 0), 0u) << folder.error();
  const std::pair<const char*, const char*> refused[] = {
      {"unnamed.docx",
       "读取源 DOCX 失败: 文件中没有 Word 正文部分（word/document.xml），可能已损坏或不是 Word "
       "文档"},
      {"no_book.xlsx",
       "读取源 XLSX 失败: 文件中没有工作簿部分（xl/workbook.xml），可能已损坏或不是 Excel 工作簿"},
  };
  for (const auto& [name, error] : refused) {
    // extension() keeps the dot, so ".docx" becomes "docx" and the output is refused.docx. The two
    // names differ in extension, so their outputs don't collide.
    const std::string ext = std::filesystem::path(name).extension().string().substr(1);
    const auto out = dir / ("refused." + ext);
    auto status = export_document_with_options((dir / name).string(), ext, "x",
                                               [](std::string_view s) { return std::string(s); },
                                               out.string(), false);
    ASSERT_FALSE(status) << name;
    EXPECT_EQ(status.error(), error) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
}

TEST(WriteUtf8Text, CreatesFoldersAndOverwrites) {
  TempDir dir("qr_export");
  const auto out = dir / "新 文件夹/深/a_已脱敏.md";
  ASSERT_TRUE(write_utf8_text(out.string(), "first, longer text"));
  // Shorter than the first text, 6 bytes against 18, so a file that was not truncated would show
  // the old tail.
  ASSERT_TRUE(write_utf8_text(out.string(), "第二"));
  EXPECT_EQ(read_file(out), "第二");
  ASSERT_TRUE(write_utf8_text((dir / "empty.txt").string(), ""));
  EXPECT_TRUE(std::filesystem::exists(dir / "empty.txt"));

  // The unnamed stream closes at the end of the statement. A regular file now sits where the next
  // call needs a folder.
  std::ofstream(dir / "blocker") << "x";
  auto r = write_utf8_text((dir / "blocker/a.txt").string(), "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("创建输出目录失败: ", 0), 0u) << r.error();
  // Relies on the folder that the first write of this test created.
  r = write_utf8_text((dir / "新 文件夹").string(), "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("写入文件失败: 这是一个文件夹", 0), 0u) << r.error();
}

}  // namespace
}  // namespace qr
