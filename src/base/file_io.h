// Whole-file reads whose failure text is the cause alone (os_error_text, or the
// not-UTF-8 cause), for callers to put behind their own Chinese prefix.
#ifndef QR_BASE_FILE_IO_H_
#define QR_BASE_FILE_IO_H_

#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

Result<std::string> read_file_bytes(const std::string& path);

// As read_file_bytes, and the bytes must be valid UTF-8.
Result<std::string> read_file_text(const std::string& path);

// Writes all of `data` to `fd`, through short writes and signals: 0, or the errno of the failure.
int write_all_fd(int fd, std::string_view data);

}  // namespace qr

#endif  // QR_BASE_FILE_IO_H_
