// Opening and reading the user's files without ever blocking on something that is not a file.
//
// A FIFO or a device dropped onto the window would block a plain open() or read() forever; these
// helpers open without blocking, refuse anything but a regular file, and cap how much is read.
#ifndef QR_FORMATS_FILE_IO_H_
#define QR_FORMATS_FILE_IO_H_

#include <cstdint>
#include <string>

#include "base/result.h"

namespace qr {

// The cause given for a path that names a FIFO, a socket or a device.
inline constexpr char kNotRegularFileCause[] = "不是常规文件";

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens `path` for reading. The error is the cause alone: the system's text for a missing or
// unreadable file (os_error_text), "这是一个文件夹（错误码 21）" for a folder, and
// kNotRegularFileCause for anything else that is not a regular file.
Result<UniqueFd> open_regular_file(const std::string& path);

// Reads the whole regular file at `path`, failing with the cause alone; a file larger than
// `max_bytes` fails with "文件超过 {limit} 上限".
Result<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes);

// The cap on a mapping file, pack or lexicon the page names for import: far above any real one,
// low enough that a device or a huge file fails at once with a clear cause.
inline constexpr std::uint64_t kMaxImportFileBytes = 64ull << 20;

// As read_regular_file, and the bytes must be valid UTF-8 (else kNotUtf8Cause).
Result<std::string> read_regular_text_file(const std::string& path, std::uint64_t max_bytes);

// "256 MiB", "1 GiB": how a byte limit is named in error texts.
std::string byte_limit_text(std::uint64_t bytes);

}  // namespace qr

#endif  // QR_FORMATS_FILE_IO_H_
