/*
 * Turns a libzip error into one Chinese sentence. The libzip code picks the base text from a
 * table, and the kind of system part decides whether an OS error text or a zlib description with
 * its number is appended. The overload for a bare code wraps it in a temporary error and takes the
 * same path, so both share one wording.
 */
#include "formats/zip_errors.h"

#include <zip.h>

#include <string_view>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"

namespace qr {
namespace {

// The lookup runs through the whole table without stopping at a match, so keep each code once; an
// empty text would count as unlisted.
constexpr std::pair<int, std::string_view> kCauses[] = {
    {ZIP_ER_MULTIDISK, "不支持分卷压缩包"},
    {ZIP_ER_RENAME, "重命名临时文件失败"},
    {ZIP_ER_CLOSE, "关闭压缩包失败"},
    {ZIP_ER_SEEK, "定位失败"},
    {ZIP_ER_READ, "读取失败"},
    {ZIP_ER_WRITE, "写入失败"},
    {ZIP_ER_CRC, "数据校验（CRC）失败，文件可能已损坏"},
    {ZIP_ER_NOENT, "压缩包中没有这个条目"},
    {ZIP_ER_EXISTS, "文件已存在"},
    {ZIP_ER_OPEN, "无法打开文件"},
    {ZIP_ER_TMPOPEN, "无法创建临时文件"},
    {ZIP_ER_ZLIB, "解压数据出错"},
    {ZIP_ER_MEMORY, "内存不足"},
    {ZIP_ER_COMPNOTSUPP, "条目使用了不支持的压缩方式"},
    {ZIP_ER_EOF, "文件意外结束，可能不完整"},
    {ZIP_ER_INVAL, "参数无效"},
    {ZIP_ER_NOZIP, "不是有效的 ZIP 压缩包"},
    {ZIP_ER_INCONS, "压缩包结构不一致，文件可能已损坏"},
    {ZIP_ER_REMOVE, "删除文件失败"},
    {ZIP_ER_ENCRNOTSUPP, "条目使用了不支持的加密方式"},
    {ZIP_ER_NOPASSWD, "条目已加密，需要密码"},
    {ZIP_ER_WRONGPASSWD, "条目密码错误"},
    {ZIP_ER_COMPRESSED_DATA, "压缩数据无效，文件可能已损坏"},
};

// zlib's return codes, as libzip passes them on.
std::string_view zlib_cause(int code) {
  switch (code) {
    case -2:  // Z_STREAM_ERROR
      return "解压状态异常";
    case -3:  // Z_DATA_ERROR
      return "数据已损坏";
    case -4:  // Z_MEM_ERROR
      return "内存不足";
    case -5:  // Z_BUF_ERROR
      return "数据不完整";
    case -6:  // Z_VERSION_ERROR
      return "zlib 版本不兼容";
    default:
      return "解压失败";
  }
}

}  // namespace

// Only reads `error`: the caller still owns it and has to release it.
std::string zip_error_cause(const zip_error* error) {
  const int code = zip_error_code_zip(error);
  std::string_view cause;
  for (const auto& [c, text] : kCauses) {
    if (c == code) cause = text;
  }
  if (cause.empty()) return message("压缩包处理失败（libzip 错误码 {}）", code);
  const int system = zip_error_code_system(error);
  switch (zip_error_system_type(error)) {
    case ZIP_ET_SYS:
      // A system code of 0 carries no detail, so the base text stands alone.
      return system != 0 ? message("{}：{}", cause, os_error_text(system)) : std::string(cause);
    case ZIP_ET_ZLIB:
      return message("{}：{}（zlib 错误码 {}）", cause, zlib_cause(system), system);
    default:
      return std::string(cause);
  }
}

std::string zip_error_cause(int zip_code) {
  zip_error_t error;
  zip_error_init_with_code(&error, zip_code);
  std::string text = zip_error_cause(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace qr
