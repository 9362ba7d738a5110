/*
 * Tests ZipArchive and the file reading used with it. Archives are built in memory: build_zip goes
 * through libzip, while build_zip_raw writes the bytes by hand for duplicate names, false sizes
 * and bombs. Once open_memory or open has succeeded, entries are read by index, and the bytes
 * inflated count against a limit per entry and one for the archive. A read that fails returns its
 * message and leaves the other entries readable.
 */
#include "formats/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/os_error.h"
#include "formats/file_io.h"
#include "formats/zip_fixture.h"

namespace qr {
namespace {

using testing::build_zip;
using testing::build_zip_raw;

TEST(ZipArchiveTest, EntriesInCentralDirectoryOrderWithExactNames) {
  const std::string bytes = build_zip({{"word/document.xml", "<doc/>"},
                                       {"[Content_Types].xml", "<Types/>"},
                                       {"word/", ""},
                                       {"odd\\dir\\", ""},
                                       {"名字.xml", "x", false, true}});
  auto za = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(za) << za.error();
  ASSERT_EQ(za->entry_count(), 5u);
  EXPECT_EQ(za->name(0), "word/document.xml");
  EXPECT_EQ(za->name(1), "[Content_Types].xml");
  EXPECT_EQ(za->name(4), "名字.xml");
  EXPECT_FALSE(za->is_directory(0));
  EXPECT_TRUE(za->is_directory(2));
  // Entry 3 ends in a backslash rather than a slash and still counts as a directory.
  EXPECT_TRUE(za->is_directory(3));
  EXPECT_EQ(za->find("[Content_Types].xml"), 1u);
  EXPECT_EQ(za->find("Word/document.xml"), std::nullopt);
  auto doc = za->read_text(0);
  ASSERT_TRUE(doc);
  EXPECT_EQ(*doc, "<doc/>");
  auto stored = za->read(4);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "x");
  // Six bytes from entry 0 plus one from entry 4; the name lookups and directory checks add
  // nothing.
  EXPECT_EQ(za->bytes_read(), 7u);
}

TEST(ZipArchiveTest, DuplicateNamesAreReadAndFindGivesTheFirst) {
  const std::string bytes = build_zip_raw({{"a.xml", "one"}, {"a.xml", "two"}});
  auto za = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(za) << za.error();
  ASSERT_EQ(za->entry_count(), 2u);
  // The second entry of the same name can be reached by its index, not through find.
  EXPECT_EQ(za->find("a.xml"), 0u);
  EXPECT_EQ(*za->read(1), "two");
}

TEST(ZipArchiveTest, EncryptedEntryCannotBeOpened) {
  const std::string bytes =
      build_zip({{"word/document.xml", "<doc/>"}, {"word/media/image1.png", "PNG", true}});
  auto za = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(za) << za.error();
  EXPECT_TRUE(za->check_openable(0));
  // One encrypted entry does not stop the archive from opening. check_openable gives the same
  // message as read, so a caller can turn an entry down before reading it.
  const Status st = za->check_openable(1);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "条目已加密，需要密码");
  auto r = za->read(1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "条目已加密，需要密码");
}

TEST(ZipArchiveTest, BrokenArchivesFailWithLibzipText) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  const std::string good = build_zip({{"a.xml", std::string(5000, 'a')}});
  // The last case is a real archive cut in half. A ZIP file keeps its directory of entries at the
  // end, so the cut removes it.
  const Case cases[] = {
      {"", "不是有效的 ZIP 压缩包"},
      {"PK\x03\x04 not really", "不是有效的 ZIP 压缩包"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old word file", "不是有效的 ZIP 压缩包"},
      {good.substr(0, good.size() / 2), "不是有效的 ZIP 压缩包"},
  };
  for (const auto& c : cases) {
    auto za = ZipArchive::open_memory(c.bytes);
    ASSERT_FALSE(za);
    EXPECT_EQ(za.error(), c.error);
  }
}

TEST(ZipArchiveTest, CorruptDataFailsTheRead) {
  std::string bytes = build_zip({{"a.xml", std::string(5000, 'a') + "tail"}});
  // Flip a byte inside the compressed data (after the 30-byte local header and the name).
  bytes[30 + 5 + 3] ^= 0x55;
  // The directory is intact, so opening succeeds and the damage shows when the entry is inflated.
  // The wording of that error is left open below.
  auto za = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(za) << za.error();
  auto r = za->read(0);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

TEST(ZipArchiveTest, CapsCountInflatedBytesNotClaimedSizes) {
  // Claims 10 bytes but inflates to 1 MiB.
  const std::string bytes =
      build_zip_raw({{"liar.xml", std::string(1024, '<'), 1024, true, 10}, {"ok.xml", "fine"}});
  auto za = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(za) << za.error();
  // The 4096 limit is passed for this one read and measured on the output: the claimed 10 bytes
  // would fit, the real 1024 times 1024 do not.
  auto r = za->read(0, 4096);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "条目解压后超过 4096 字节 上限");
  EXPECT_EQ(*za->read(1), "fine");
}

TEST(ZipArchiveTest, ZipBombStopsAtThePartLimit) {
  // 64 MiB of "<" deflates to under 1 MiB; the limits are scaled down to keep the test quick.
  const std::string bytes = build_zip_raw({{"word/document.xml", std::string(1 << 20, '<'), 64}});
  ASSERT_LT(bytes.size(), 1u << 20);
  // The archive limit is far above the 64 MiB of content, so the 8 MiB part limit is what stops
  // the read.
  auto za = ZipArchive::open_memory(bytes, {.part_bytes = 8 << 20, .archive_bytes = 1 << 30});
  ASSERT_TRUE(za) << za.error();
  auto r = za->read_text(0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "条目解压后超过 8 MiB 上限");
  EXPECT_EQ(ZipLimits{}.part_bytes, 256u << 20);
  EXPECT_EQ(ZipLimits{}.archive_bytes, 1u << 30);
}

TEST(ZipArchiveTest, ArchiveTotalIsCapped) {
  // Five parts of 1 MiB each: every one is under the part limit, together they exceed 4 MiB.
  std::vector<testing::RawZipEntry> entries;
  for (int i = 0; i < 5; ++i)
    entries.push_back({"sheet" + std::to_string(i) + ".xml", std::string(1 << 20, 'x')});
  auto za = ZipArchive::open_memory(build_zip_raw(entries),
                                    {.part_bytes = 2 << 20, .archive_bytes = 4 << 20});
  ASSERT_TRUE(za) << za.error();
  // Four reads of 1 MiB reach exactly 4 MiB, which is still allowed. The fifth goes over the
  // total, although it is itself under the 2 MiB part limit.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(za->read(i)) << i;
  auto r = za->read(4);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "文档解压后总计超过 4 MiB 上限");
}

// The head of an entry inflates only those bytes: a bomb's head is read within a tiny allowance,
// a short entry gives all it has, and what was read is counted.
TEST(ZipArchiveTest, ReadHeadInflatesOnlyTheHead) {
  const std::string bytes = build_zip_raw(
      {{"bomb.bin", std::string(1 << 20, 'P'), 64}, {"short.bin", "PK"}, {"empty.bin", ""}});
  auto za = ZipArchive::open_memory(bytes, {.part_bytes = 1 << 10, .archive_bytes = 1 << 10});
  ASSERT_TRUE(za) << za.error();
  EXPECT_EQ(*za->read_head(0, 4), "PPPP");
  EXPECT_EQ(*za->read_head(1, 4), "PK");
  EXPECT_EQ(*za->read_head(2, 4), "");
  // Counts 4 + 2 + 0 bytes: asking for more than an entry holds is no error, and the missing bytes
  // are not counted.
  EXPECT_EQ(za->bytes_read(), 6u);
  EXPECT_FALSE(za->read(0)) << "the whole entry is over the allowance";
}

TEST(ZipArchiveTest, ReadTextRefusesInvalidUtf8) {
  // B2 is a UTF-8 continuation byte with no lead byte before it, so the text is invalid although
  // the entry inflates correctly.
  auto za = ZipArchive::open_memory(build_zip({{"a.xml", "<a>\xB2\xE2</a>"}}));
  ASSERT_TRUE(za);
  auto r = za->read_text(0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kNotUtf8Cause);
}

TEST(ZipArchiveTest, OpensFromAFileDescriptor) {
  const std::string path = ::testing::TempDir() + "zip_archive_fd.zip";
  testing::write_file(path, build_zip({{"a.txt", "hello"}}));
  auto fd = open_regular_file(path);
  ASSERT_TRUE(fd) << fd.error();
  // Ownership of the descriptor moves into the archive, so fd must not be used after this.
  auto za = ZipArchive::open(std::move(*fd));
  ASSERT_TRUE(za) << za.error();
  EXPECT_EQ(*za->read(0), "hello");
  ::unlink(path.c_str());
}

TEST(FileIoTest, RefusesWhatIsNotARegularFile) {
  const std::string dir = ::testing::TempDir() + "file_io_test_dir";
  ::mkdir(dir.c_str(), 0700);
  const std::string fifo = ::testing::TempDir() + "file_io_test_fifo";
  ::unlink(fifo.c_str());
  // mkfifo fails on an existing path, so a leftover from an earlier run is removed first. The
  // mkdir result is ignored, so a leftover directory does no harm.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {dir, "这是一个文件夹（错误码 21）"},
      {fifo, kNotRegularFileCause},  // must not block waiting for a writer
      {"/dev/null", kNotRegularFileCause},
      {dir + "/missing", "文件或文件夹不存在（错误码 2）"},
  };
  for (const auto& c : cases) {
    auto r = read_regular_file(c.path, 1024);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
  }
  ::unlink(fifo.c_str());
  ::rmdir(dir.c_str());
}

TEST(FileIoTest, ReadsWholeFileUpToTheLimit) {
  const std::string path = ::testing::TempDir() + "file_io_limit.txt";
  testing::write_file(path, std::string(100, 'a'));
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  EXPECT_EQ(*read_regular_file(path, 100), std::string(100, 'a'));
  auto r = read_regular_file(path, 99);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "文件超过 99 字节 上限");
  EXPECT_EQ(byte_limit_text(256ull << 20), "256 MiB");
  EXPECT_EQ(byte_limit_text(1ull << 30), "1 GiB");
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace qr
