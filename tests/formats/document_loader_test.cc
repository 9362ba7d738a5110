/*
 * Checks how a path turns into a display name and an extension, and how that extension picks the
 * way a file is read. Most tests write a small file to the temporary folder, load it by path and
 * compare the whole result or the exact error text. Successful loads give a name, a lower-cased
 * extension, the path, the content and an optional warning. Failures give one string that begins
 * with the name of the file, so a caller that loads many files can tell them apart.
 */
#include "formats/document_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "formats/document_path.h"
#include "formats/office_fixtures.h"
#include "formats/package_fixture.h"

namespace qr {
namespace {

TEST(DocumentPathTest, NameAndExtension) {
  struct Case {
    std::string path;
    std::string name;
    // No value means the name has no extension, while an empty string means it ends in a dot. The
    // loader treats them differently: README is read as txt, but "notes." is refused as an
    // unsupported format.
    std::optional<std::string> ext;
  };
  // A leading dot starts a name, not an extension, and trailing slashes or "." components are
  // dropped first. Bytes that are not valid UTF-8 cost the file its name but not a readable
  // extension: the first such case still gives txt, while an unreadable extension counts as none.
  const Case cases[] = {
      {"/home/u/Report.DOCX", "Report.DOCX", "DOCX"},
      {"/home/u/README", "README", std::nullopt},
      {"/home/u/.txt", ".txt", std::nullopt},
      {"/home/u/.profile", ".profile", std::nullopt},
      {"/home/u/notes.", "notes.", ""},
      {"/home/u/archive.tar.gz", "archive.tar.gz", "gz"},
      {"/home/u/..x", "..x", "x"},
      {"relative/a.md/", "a.md", "md"},
      {"a/b/.", "b", std::nullopt},
      {"./c.csv", "c.csv", "csv"},
      {"/", kUnnamedDocument, std::nullopt},
      {"", kUnnamedDocument, std::nullopt},
      {".", kUnnamedDocument, std::nullopt},
      {"/home/u/..", kUnnamedDocument, std::nullopt},
      {"/home/u/\xD5\xC5.txt", kUnnamedDocument, "txt"},
      {"/home/u/a.\xD5\xC5", kUnnamedDocument, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document_name(c.path), c.name) << c.path;
    EXPECT_EQ(path_extension(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(unicode_lower("DOCX"), "docx");
  EXPECT_EQ(unicode_lower("ÄΣ"), "äς");  // final sigma, as a full mapping gives
}

TEST(DocumentLoaderTest, RoutesByLowerCasedExtension) {
  const std::string dir = ::testing::TempDir();
  const auto docx = testing::build_zip(testing::describe_package<testing::ZipFixtureEntry>(
      {{"word/document.xml", testing::word_document("<w:p><w:r><w:t>正文</w:t></w:r></w:p>")}}));
  // A zip with the body but nothing that names it, and one whose workbook is gone: a document
  // cannot be read as empty, or its export reported as written.
  const auto unnamed_body = testing::build_zip(
      {{"word/document.xml", testing::word_document("<w:p><w:r><w:t>正文</w:t></w:r></w:p>")}});
  const auto no_workbook = testing::build_zip(testing::describe_package<testing::ZipFixtureEntry>(
      {{"xl/sharedStrings.xml", testing::shared_strings("<si><t>张三</t></si>")}}));
  struct Case {
    std::string file;
    std::string bytes;
    std::string ext;
    std::string content;  // empty with a non-empty error
    std::string error;
  };
  // The four bytes in data.CSV are not valid UTF-8, since D5 cannot follow D0 there, and they read
  // as 姓名 in GBK. The case shows that text files in that encoding load as proper characters.
  const Case cases[] = {
      {"Report.DOCX", docx, "docx", "正文", ""},
      {"README", "说明", "txt", "说明", ""},
      {".txt", "dot", "txt", "dot", ""},
      {"a.Markdown", "# 标题", "markdown", "# 标题", ""},
      {"data.CSV", "\xD0\xD5\xC3\xFB", "csv", "姓名", ""},
      {"empty.md", "", "md", "", ""},
      {"notes.", "x", "", "", "暂不支持的文件格式: ."},
      {"data.json", "{}", "", "", "暂不支持的文件格式: .json"},
      {"old.XLS", "x", "", "",
       "暂未检测到本地 LibreOffice 无头转换环境，请先用 WPS/Office 将 .xls 另存为 .xlsx 后导入。"},
      {"old.doc", "x", "", "",
       "暂未检测到本地 LibreOffice 无头转换环境，请先用 WPS/Office 将 .doc 另存为 .docx 后导入。"},
      {"book.xlsx", "not a zip", "", "", "解压 XLSX 失败: 不是有效的 ZIP 压缩包"},
      {"unnamed.docx", unnamed_body, "", "",
       "读取 DOCX 失败: 文件中没有 Word 正文部分（word/document.xml），可能已损坏或不是 Word 文档"},
      {"no_workbook.xlsx", no_workbook, "", "",
       "读取 XLSX 失败: 文件中没有工作簿部分（xl/workbook.xml），可能已损坏或不是 Excel 工作簿"},
  };
  for (const auto& c : cases) {
    const std::string path = testing::temp_file(c.file, c.bytes);
    auto loaded = load_document(path);
    // The error field picks the branch, not the content: empty.md has neither and must load as an
    // empty document.
    if (!c.error.empty()) {
      ASSERT_FALSE(loaded) << c.file;
      EXPECT_EQ(loaded.error(), c.file + "：" + c.error) << c.file;
      continue;
    }
    ASSERT_TRUE(loaded) << c.file << ": " << loaded.error();
    // Comparing the whole struct also proves that the name keeps its capitals while the extension
    // loses them, and that these formats carry no warning.
    EXPECT_EQ(*loaded, (LoadedFile{c.file, c.ext, path, c.content, std::nullopt})) << c.file;
  }
}

TEST(DocumentLoaderTest, PdfCarriesTheWarningAndJsonKeepsKeyOrder) {
  const std::string path = std::string(QR_TEST_DATA_DIR) + "/formats/text.pdf";
  auto loaded = load_document(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->ext, "pdf");
  EXPECT_EQ(loaded->warning, "文字版 PDF 脱敏后将导出为 .md 供 AI 使用，不覆盖原 PDF 排版。");
  EXPECT_TRUE(loaded->content.starts_with("Contract between Alpha Ltd and Beta Ltd\n"));

  const LoadedFile text{"a.txt", "txt", "/x/a.txt", "内容", std::nullopt};
  // A missing warning is written as null, so the key is present either way, and the keys keep this
  // order.
  EXPECT_EQ(to_json(text).dump(),
            R"({"name":"a.txt","ext":"txt","path":"/x/a.txt","content":"内容","warning":null})");
  // The key must start exactly one tail length before the end, which makes the warning the last
  // member. In a text of 100 bytes with a tail of 30, find has to return 70; a missing key gives
  // npos and fails.
  EXPECT_EQ(
      to_json(*loaded).dump().find("\"warning\":\"文字版"),
      to_json(*loaded).dump().size() -
          std::string(
              "\"warning\":\"文字版 PDF 脱敏后将导出为 .md 供 AI 使用，不覆盖原 PDF 排版。\"}")
              .size());
}

TEST(DocumentLoaderTest, MissingFileAndLossyPath) {
  auto missing = load_document(::testing::TempDir() + "gone.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "gone.txt：读取文件失败: 文件或文件夹不存在（错误码 2）");
  // The file is opened by its raw bytes, but the returned path has U+FFFD in place of each bad
  // byte, so it no longer spells the name on disk.
  const std::string path = testing::temp_file("\xD5\xC5.txt", "x");
  auto loaded = load_document(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->name, kUnnamedDocument);
  EXPECT_TRUE(loaded->path.ends_with("\xEF\xBF\xBD\xEF\xBF\xBD.txt"));
}

// Files are loaded several at a time: every failure starts with the name of its file, also for
// what is no regular file and for a name that is not valid UTF-8.
TEST(DocumentLoaderTest, EveryFailureNamesItsFile) {
  const std::string dir = ::testing::TempDir() + "named_failures/";
  // Clears what an earlier run left behind, because mkfifo fails when the pipe already exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "文件夹.docx");
  // A plain blocking open of a pipe waits until a writer appears, so this case also shows that
  // loading returns at once with an error.
  ASSERT_EQ(::mkfifo((dir + "管道.pdf").c_str(), 0600), 0);
  // The prefix is not simply the display name: bad bytes show as U+FFFD and the root as "/", where
  // document_name gives the unnamed title for both. Codes 21 and 2 are EISDIR and ENOENT on Linux.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir + "文件夹.docx", "文件夹.docx：打开 DOCX 失败: 这是一个文件夹（错误码 21）"},
      {dir + "管道.pdf", "管道.pdf：读取 PDF 文本层失败: 不是常规文件"},
      {dir + "没有.xlsx", "没有.xlsx：打开 XLSX 失败: 文件或文件夹不存在（错误码 2）"},
      {dir + "\xD5\xC5.txt",
       "\xEF\xBF\xBD\xEF\xBF\xBD.txt：读取文件失败: 文件或文件夹不存在（错误码 2）"},
      {"/", "/：读取文件失败: 这是一个文件夹（错误码 21）"},
      {"", "未命名文档：读取文件失败: 文件或文件夹不存在（错误码 2）"},
  };
  for (const auto& c : cases) {
    auto loaded = load_document(c.path);
    ASSERT_FALSE(loaded) << c.path;
    EXPECT_EQ(loaded.error(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace qr
