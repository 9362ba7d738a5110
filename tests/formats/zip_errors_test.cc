/*
 * Checks that zip_error_cause turns a libzip error into a Chinese message, adding the system or
 * zlib code where there is one.
 */
#include "formats/zip_errors.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>

namespace qr {
namespace {

TEST(ZipErrorsTest, LibzipFailuresReadInChineseWithTheirDetail) {
  struct Case {
    const char* name;
    int zip_code;
    int system_code;  // errno or zlib code, as libzip keeps it
    const char* cause;
  } cases[] = {
      {"not a zip", ZIP_ER_NOZIP, 0, "不是有效的 ZIP 压缩包"},
      {"inconsistent archive", ZIP_ER_INCONS, 0, "压缩包结构不一致，文件可能已损坏"},
      {"CRC", ZIP_ER_CRC, 0, "数据校验（CRC）失败，文件可能已损坏"},
      {"encrypted entry", ZIP_ER_NOPASSWD, 0, "条目已加密，需要密码"},
      {"zlib data error", ZIP_ER_ZLIB, -3, "解压数据出错：数据已损坏（zlib 错误码 -3）"},
      {"read refused by the system", ZIP_ER_READ, EACCES, "读取失败：没有访问权限（错误码 13）"},
      {"a code without a sentence", ZIP_ER_TELL, 0, "压缩包处理失败（libzip 错误码 30）"},
  };
  for (const auto& c : cases) {
    zip_error_t error;
    zip_error_init(&error);
    // The second code is read according to the first: -3 is a zlib code under ZIP_ER_ZLIB, while
    // EACCES is an errno under ZIP_ER_READ.
    zip_error_set(&error, c.zip_code, c.system_code);
    EXPECT_EQ(zip_error_cause(&error), c.cause) << c.name;
    zip_error_fini(&error);
  }
}

}  // namespace
}  // namespace qr
