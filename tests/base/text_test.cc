/*
 * Exercises the small helpers that the rest of the program builds on: white-space trimming, UTF-8
 * checks and repair, errno sentences, a value that can break, and a result type that carries
 * either a value or a message. The tests share no state. The table-driven ones print the input or
 * the row's name on a failure, so the row at fault can be told from its neighbours.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/guarded.h"
#include "base/os_error.h"
#include "base/result.h"

namespace qr {
namespace {

TEST(Trim, RemovesExactlyUnicodeWhiteSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\u3000王某\u3000", "王某"},  // ideographic space
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u0085x", "x"},
      {"\ufeffx", "\ufeffx"},              // BOM is not White_Space
      {"\u200bx\u200b", "\u200bx\u200b"},  // nor is zero-width space
      {"", ""},
      {" \u3000 ", ""},
      {"a\xff ", "a\xff"},  // invalid bytes stay
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Trim, CountsAll25WhiteSpaceCodePoints) {
  int n = 0;
  // The loop runs over the surrogates too and ends at U+10FFFF, so a range that is one code point
  // too wide shows up in the total even where the table above has no row for it.
  for (char32_t cp = 0; cp < 0x110000; ++cp) n += is_white_space(cp);
  EXPECT_EQ(n, 25);
}

TEST(Utf8, ValidationAndLossyConversion) {
  struct Case {
    std::string in;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"abc", true, "abc"},
      {"中文", true, "中文"},
      {"\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
      {"a\xffz", false, "a\uFFFDz"},
      {"\xe4\xb8", false, "\uFFFD"},  // truncated: one maximal subpart
      {"\xe4\xb8x", false, "\uFFFDx"},
      {"\xed\xa0\x80", false, "\uFFFD\uFFFD\uFFFD"},  // surrogate: each byte on its own
      {"\xc0\xaf", false, "\uFFFD\uFFFD"},            // overlong
      {"\xf4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
  }
  // Counts code points, not bytes: 中 takes three bytes, so the string has five bytes but three
  // characters.
  EXPECT_EQ(utf8_char_count("a中b"), 3u);
}

TEST(OsError, DescribesErrnoInChineseWithNumber) {
  struct Case {
    const char* name;
    // The expected texts spell out Linux numbers (ENAMETOOLONG is 36 there), which ties this table
    // to that platform.
    int errnum;
    const char* text;
  } cases[] = {
      {"missing file", ENOENT, "文件或文件夹不存在（错误码 2）"},
      {"no permission", EACCES, "没有访问权限（错误码 13）"},
      {"a folder where a file was wanted", EISDIR, "这是一个文件夹（错误码 21）"},
      {"name too long", ENAMETOOLONG, "文件名过长（错误码 36）"},
      {"disk full", ENOSPC, "磁盘空间不足（错误码 28）"},
      {"a number without a sentence", 131, "系统错误（错误码 131）"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_error_text(c.errnum), c.text) << c.name;
}

TEST(Guarded, BrokenValueGivesDefaultsAndDropsWrites) {
  Guarded<int> g(5);
  EXPECT_TRUE(g.write([](int& v) { v = 7; }));
  EXPECT_EQ(g.read([](const int& v) { return v; }), 7);
  try {
    g.write([](int&) { throw 1; });
  } catch (int) {
  }
  EXPECT_TRUE(g.broken());
  // A broken guard reads as a default int, so 0 comes back and not the 7 stored before the throw.
  EXPECT_EQ(g.read([](const int& v) { return v; }), 0);
  EXPECT_FALSE(g.write([](int& v) { v = 9; }));
}

TEST(ResultType, CarriesValueOrMessage) {
  auto half = [](int x) -> Result<int> {
    if (x % 2) return Err("奇数");
    return x / 2;
  };
  EXPECT_EQ(*half(4), 2);
  EXPECT_EQ(half(3).error(), "奇数");
  auto chained = [&](int x) -> Status {
    // QR_TRY leaves the lambda with the error of half: chained(1) returns 奇数, while chained(2)
    // goes on to Ok().
    QR_TRY(half(x));
    return Ok();
  };
  EXPECT_TRUE(chained(2));
  EXPECT_EQ(chained(1).error(), "奇数");
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

TEST(TextTest, ThreeByteCodePoint) {
  struct Case {
    const char* bytes;  // at least three bytes
    char32_t want;
  } cases[] = {
      {"经理", U'经'},
      {"\xe0\xa0\x80", 0x800},
      {"\xef\xbf\xbf", 0xFFFF},
      {"\xed\xa0\x80", 0xD800},  // a surrogate decodes; telling it apart is the caller's job
      {"abc", 0},
      {"\xe7\x41\x41", 0},
      {"\xe7\xbb\x41", 0},
      {"\xf0\x9f\x98\x80", 0},
      {"\xc2\xa5x", 0},
      {"\xe0\x80\x80", 0},
  };
  for (const auto& c : cases) {
    // The decoder gets a pointer without a length, so a row must own three readable bytes. For 经
    // (E7 BB 8F) the sum is 0x7000 + 0xEC0 + 0xF = 0x7ECF.
    EXPECT_EQ(three_byte_code_point(reinterpret_cast<const unsigned char*>(c.bytes)), c.want)
        << c.bytes;
  }
}

}  // namespace
}  // namespace qr
