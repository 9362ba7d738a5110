// libzip's failures as Chinese causes. libzip's own texts ("Not a zip archive", "Zlib error:
// data error") reach the page behind a Chinese prefix, so each code gets a sentence here; the
// system part keeps its detail: an OS error through os_error_text, a zlib error by its number.
#ifndef QR_FORMATS_ZIP_ERRORS_H_
#define QR_FORMATS_ZIP_ERRORS_H_

#include <string>

struct zip_error;

namespace qr {

// The cause `error` describes: "不是有效的 ZIP 压缩包", "数据校验（CRC）失败，文件可能已损坏",
// "读取失败：没有访问权限（错误码 13）", "解压数据出错：数据已损坏（zlib 错误码 -3）"; a code
// without a sentence of its own reads "压缩包处理失败（libzip 错误码 N）".
std::string zip_error_cause(const zip_error* error);

// The cause of a bare libzip error code (no system part).
std::string zip_error_cause(int zip_code);

}  // namespace qr

#endif  // QR_FORMATS_ZIP_ERRORS_H_
