// libzip's failure causes ("数据校验（CRC）失败…", "条目已加密，需要密码", "文件已存在") say nothing
// of which document or entry failed; every one reaching the page names its entry.
#include <gtest/gtest.h>

#include <fstream>

#include "formats/docx_rewrite.h"
#include "formats/package_fixture.h"
#include "formats/writer_fixture.h"
#include "formats/zip_fixture.h"

namespace qr {
namespace {

using testing::build_zip;

// Builds two packages that each have one unreadable picture entry, one damaged and one encrypted,
// runs both through the file rewrite, and requires the exact error text, so that losing either the
// entry's name or the cause fails the test.
TEST(ArchiveErrors, DamagedEntriesAreNamedInTheRewriteError) {
  writer_testing::TempDir dir("qr_archive_errors");
  const std::string doc =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>甲方</w:t></w:r></w:p></w:body></w:document>";
  const std::string media = "PNG-BYTES-THAT-GET-DAMAGED";
  std::string crc = build_zip(testing::describe_package<testing::ZipFixtureEntry>(
      {{"word/document.xml", doc}, {"word/media/image1.png", media, false, true}}));
  // Offset 3 is the first hyphen, 0x2D, which becomes 0x0D. The search works only because the
  // entry is stored: compressed, its bytes would not appear literally.
  crc[crc.find(media) + 3] ^= 0x20;  // stored, so the CRC no longer matches
  const std::string encrypted = build_zip(testing::describe_package<testing::ZipFixtureEntry>(
      {{"word/document.xml", doc}, {"word/media/image1.png", media, true}}));

  struct Case {
    std::string name, bytes, error;
  } cases[] = {
      {"crc.docx", crc, "读取 word/media/image1.png 失败: 数据校验（CRC）失败，文件可能已损坏"},
      {"enc.docx", encrypted, "读取 word/media/image1.png 失败: 条目已加密，需要密码"},
  };
  // Returns no edits for any text, so replacement plays no part in the expected failure.
  const Replacer identity = Replacer::from_edits([](std::string_view) { return TextEdits{}; });
  for (const auto& c : cases) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rewrite opens it.
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    auto status = transform_docx_file_with_options(
        (dir / c.name).string(), (dir / ("out-" + c.name)).string(), identity, false);
    // Stops the test here on unexpected success, since the next line reads an error that would not
    // exist.
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace qr
