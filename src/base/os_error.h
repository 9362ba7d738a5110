// The cause text of an operating-system failure, in Chinese with the error number kept for
// whoever must look further: "没有访问权限（错误码 13）".
#ifndef QR_BASE_OS_ERROR_H_
#define QR_BASE_OS_ERROR_H_

#include <string>

namespace qr {

// "{what happened}（错误码 N）"; a number without a sentence of its own reads
// "系统错误（错误码 N）".
std::string os_error_text(int errnum);

// The cause given when a file that must be text is not valid UTF-8.
inline constexpr char kNotUtf8Cause[] = "内容不是有效的 UTF-8 文本";

}  // namespace qr

#endif  // QR_BASE_OS_ERROR_H_
