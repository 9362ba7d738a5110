#include "formats/text_decode.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/office_fixtures.h"

namespace qr {
namespace {

TEST(TextDecodeTest, EncodingChoice) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"UTF-8", "甲方 A", "甲方 A"},
      {"UTF-8 with one mark", "\xEF\xBB\xBF甲方", "甲方"},
      {"UTF-8 with two marks; an inner one stays", "\xEF\xBB\xBF\xEF\xBB\xBF甲\xEF\xBB\xBF方",
       "甲\xEF\xBB\xBF方"},
      {"marked UTF-8 with invalid bytes",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b\xE4\xB8",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"UTF-16LE with mark", std::string("\xFF\xFE\x32\x75\xB9\x65\x0A\x00", 8), "甲方\n"},
      {"UTF-16BE with mark", std::string("\xFE\xFF\x75\x32\x65\xB9", 6), "甲方"},
      {"UTF-16LE lone surrogate and odd tail", std::string("\xFF\xFE\x00\xD8\x41\x00\x42", 7),
       "\xEF\xBF\xBD"
       "A\xEF\xBF\xBD"},
      {"UTF-16LE without mark reads as GB18030", std::string("\x32\x75\xB9\x65", 4), "2u筫"},
      {"GBK", "\xD5\xC5\xC8\xFD\x2C\xB5\xE7\xBB\xB0", "张三,电话"},
      {"GB18030 four-byte sequence", "\x81\x30\x81\x30\xD5\xC5", "\xC2\x80张"},
      {"GB18030 malformed pair keeps the ASCII byte", "\xD5\xC5\x81\x7F", "张\xEF\xBF\xBD\x7F"},
      {"GB18030 truncated at the end", "\xD5\xC5\x81\x30", "张\xEF\xBF\xBD"},
      {"GB18030 lone 0x80 is the euro sign", "\xD5\xC5\x80", "张€"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text_bytes(c.bytes), c.want) << c.name;
}

TEST(TextDecodeTest, FileFailures) {
  EXPECT_EQ(*read_text_with_fallback(testing::temp_file("gbk.csv", "\xD0\xD5\xC3\xFB\r\n")),
            "姓名\r\n");
  auto missing = read_text_with_fallback(::testing::TempDir() + "no-such.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "读取文件失败: No such file or directory (os error 2)");
  auto dir = read_text_with_fallback(::testing::TempDir());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "读取文件失败: Is a directory (os error 21)");
  auto dev = read_text_with_fallback("/dev/zero");
  ASSERT_FALSE(dev);
  EXPECT_EQ(dev.error(), "读取文件失败: 不是常规文件");
}

}  // namespace
}  // namespace qr
