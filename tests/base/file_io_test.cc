/*
 * Writes small files to a temporary directory and checks both the contents read back and the exact
 * error texts.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qr {
namespace {

TEST(FileIo, ReadsBytesAndReportsCauses) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("qr_file_io_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto text = (dir / "a.txt").string();
  const auto binary = (dir / "b.bin").string();
  std::ofstream(text) << "中文";
  // These two bytes are not valid UTF-8, so the byte reader returns them while the text reader
  // must refuse.
  std::ofstream(binary) << "\xff\xfe";

  EXPECT_EQ(*read_file_text(text), "中文");
  EXPECT_EQ(*read_file_bytes(binary), "\xff\xfe");
  EXPECT_EQ(read_file_text(binary).error(), "内容不是有效的 UTF-8 文本");
  EXPECT_EQ(read_file_text((dir / "missing").string()).error(),
            "文件或文件夹不存在（错误码 2）");
  EXPECT_EQ(read_file_text(dir.string()).error(), "这是一个文件夹（错误码 21）");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qr
