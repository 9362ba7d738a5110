/*
 * Checks that bytes of unknown encoding come out as the right UTF-8 text or are refused with the
 * right error. Case tables feed decode_text_bytes, with inputs spelled out byte by byte or made by
 * encoded(), so that one literal serves as source and expected text. One test passes
 * decode_counting a fixed encoding to count malformed sequences, and the last goes through
 * read_text_with_fallback for failures of the path itself.
 */
#include "formats/text_decode.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>

#include "formats/office_fixtures.h"

namespace qr {
namespace {

// `utf8` written in the encoding ICU knows by `encoding`, as another program would save it.
std::string encoded(const char* encoding, const std::string& utf8) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(encoding, &status);
  // GB18030, the widest encoding used here, needs at most four bytes per UTF-16 unit. "备注\n" has
  // three units and gets 20 bytes, of which GBK fills 5.
  std::string out(static_cast<std::size_t>(text.length()) * 4 + 8, '\0');
  const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                    text.getBuffer(), text.length(), &status);
  ucnv_close(cnv);
  // A fatal ASSERT would not compile in a function that returns a value. After a failed open the
  // later ICU calls do nothing, so n is 0 and the result is empty.
  EXPECT_TRUE(U_SUCCESS(status)) << encoding;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Bytes that look like nothing: what an archive or an image holds.
std::string noise(std::size_t n) {
  std::string out;
  // The fixed seed repeats the same bytes in each run, and it must not be zero, which the shifts
  // would keep at zero. The first step gives 0x2B1F4D63, so the first byte is 0x63.
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    out.push_back(static_cast<char>(x));
  }
  return out;
}

constexpr char kContract[] =
    "合同编号：HT-2024-0318。甲方：杭州云栖科技有限公司，联系人张伟，电话 13812345678。"
    "乙方：北京星河数据服务有限公司，负责人李娜。\n";
// Big5 has no code for simplified forms such as 编; ICU would write a substitute and the text would
// not come back equal.
constexpr char kTraditional[] =
    "合約編號：HT-2024-0318。甲方：台北雲棲科技股份有限公司，聯絡人張偉，電話 0912345678。\n";

TEST(TextDecodeTest, EncodingChoice) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  // Literals are split where a letter after a hex escape would be read as part of it, and given a
  // length where they hold NUL bytes. EF BF BD is U+FFFD, the replacement character: in the
  // odd-tail case the lone D800 and the leftover 0x42 each become one, with the A between them
  // kept.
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
      {"UTF-8 cut short inside its last character", "合同\xE7\xBC", "合同\xEF\xBF\xBD"},
      {"UTF-8 with a stray NUL stays UTF-8", kContract + std::string(1, '\0') + kContract,
       kContract + std::string(1, '\0') + kContract},
      {"UTF-16LE with mark", std::string("\xFF\xFE\x32\x75\xB9\x65\x0A\x00", 8), "甲方\n"},
      {"UTF-16BE with mark", std::string("\xFE\xFF\x75\x32\x65\xB9", 6), "甲方"},
      {"UTF-16LE lone surrogate and odd tail", std::string("\xFF\xFE\x00\xD8\x41\x00\x42", 7),
       "\xEF\xBF\xBD"
       "A\xEF\xBF\xBD"},
      {"UTF-16LE without mark", encoded("UTF-16LE", kContract), kContract},
      {"UTF-16BE without mark", encoded("UTF-16BE", kContract), kContract},
      {"UTF-16LE without mark, ASCII only", encoded("UTF-16LE", "name,phone"), "name,phone"},
      {"UTF-16LE without mark, Chinese only", encoded("UTF-16LE", "联系人张伟负责人李娜"),
       "联系人张伟负责人李娜"},
      {"UTF-16BE without mark, Chinese only", encoded("UTF-16BE", "联系人张伟负责人李娜"),
       "联系人张伟负责人李娜"},
      {"GBK", "\xD5\xC5\xC8\xFD\x2C\xB5\xE7\xBB\xB0", "张三,电话"},
      {"GBK sentence", encoded("GBK", kContract), kContract},
      {"GBK word a letter statistic takes for KOI8-R", encoded("GBK", "备注\n"), "备注\n"},
      {"GBK words the detector takes for EUC-KR",
       encoded("GBK", "重命名词库包，栖砚文档脱敏专家_处室配置.toml"),
       "重命名词库包，栖砚文档脱敏专家_处室配置.toml"},
      {"GB18030 four-byte sequence", "\x81\x30\x81\x30\xD5\xC5", "\xC2\x80张"},
      {"GB18030 beyond the basic plane", encoded("gb18030", "𠮷野家，联系人张伟。\n"),
       "𠮷野家，联系人张伟。\n"},
      {"Big5 sentence", encoded("Big5", kTraditional), kTraditional},
      {"Big5 words", encoded("Big5", "張三，電話"), "張三，電話"},
      {"Shift_JIS sentence",
       encoded("Shift_JIS", "こんにちは、東京都の田中です。電話番号は03-1234-5678です。"),
       "こんにちは、東京都の田中です。電話番号は03-1234-5678です。"},
      {"EUC-KR sentence",
       encoded("EUC-KR",
               "안녕하세요. 저는 서울에 사는 김철수입니다. 전화번호는 010-1234-5678입니다."),
       "안녕하세요. 저는 서울에 사는 김철수입니다. 전화번호는 010-1234-5678입니다."},
      {"Latin-1 sentence",
       encoded("ISO-8859-1", "Le café est très bon, à côté de la gare. Où est la bibliothèque?\n"),
       "Le café est très bon, à côté de la gare. Où est la bibliothèque?\n"},
  };
  for (const auto& c : cases) {
    auto got = decode_text_bytes(c.bytes);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(TextDecodeTest, BinaryAndUndecidableBytesAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // A byte order mark does not exempt text from the control character check: U+0001 and U+0002 are
  // well-formed UTF-16 and still refused. The last two cases expect a different error, for bytes
  // that could be text in more than one encoding.
  const Case cases[] = {
      {"executable header",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0\x40\x10\0\0",
                   28),
       kNotTextFile},
      {"compressed or random bytes", noise(4096), kNotTextFile},
      {"image header",
       std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 29),
       kNotTextFile},
      {"marked UTF-16 holding controls", std::string("\xFF\xFE\x01\x00\x02\x00\x41\x00", 8),
       kNotTextFile},
      {"a Latin-1 word too short to tell", "caf\xE9", kUndecidableEncoding},
      {"a Japanese word too short to tell", encoded("Shift_JIS", "テスト"), kUndecidableEncoding},
  };
  for (const auto& c : cases) {
    auto got = decode_text_bytes(c.bytes);
    ASSERT_FALSE(got) << c.name << " decoded as " << *got;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
}

// The WHATWG gb18030 decoder's handling of malformed input, which texts the detector chose keep.
TEST(TextDecodeTest, Gb18030MalformedSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
    std::size_t malformed;
  };
  // 0x7F cannot follow the lead byte 0x81, so only the lead is replaced and 0x7F is read again as
  // itself. At the end of input, 81 30 is one unfinished sequence and counts once, not once per
  // byte.
  const Case cases[] = {
      {"malformed pair keeps the ASCII byte", "\xD5\xC5\x81\x7F", "张\xEF\xBF\xBD\x7F", 1},
      {"truncated at the end", "\xD5\xC5\x81\x30", "张\xEF\xBF\xBD", 1},
      {"lone 0x80 is the euro sign", "\xD5\xC5\x80", "张€", 0},
  };
  for (const auto& c : cases) {
    auto got = decode_counting("gb18030", c.bytes);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->text, c.want) << c.name;
    EXPECT_EQ(got->malformed, c.malformed) << c.name;
  }
}

TEST(TextDecodeTest, FileFailures) {
  EXPECT_EQ(*read_text_with_fallback(testing::temp_file("gbk.csv", "\xD0\xD5\xC3\xFB\r\n")),
            "姓名\r\n");
  // The leading colons are needed, since plain testing means qr::testing here. The codes in the
  // messages are the system's: 2 for a missing path, 21 for a folder.
  auto missing = read_text_with_fallback(::testing::TempDir() + "no-such.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "读取文件失败: 文件或文件夹不存在（错误码 2）");
  auto dir = read_text_with_fallback(::testing::TempDir());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "读取文件失败: 这是一个文件夹（错误码 21）");
  // This device never reaches an end, so it has to be refused by its file type before any attempt
  // to read it whole.
  auto dev = read_text_with_fallback("/dev/zero");
  ASSERT_FALSE(dev);
  EXPECT_EQ(dev.error(), "读取文件失败: 不是常规文件");
}

}  // namespace
}  // namespace qr
