/*
 * Turns a path into a checked descriptor, then into bytes, then into checked text.
 * open_regular_file does the type checks, read_regular_file reads through the descriptor it
 * returns, and read_regular_text_file adds the encoding test on top. A failure comes back as a
 * bare cause, without the path.
 */
#include "formats/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"

namespace qr {

// Closes the descriptor held so far and leaves `other` at -1. Without the self test, a self-move
// would close the descriptor and then keep its stale number.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

Result<UniqueFd> open_regular_file(const std::string& path) {
  // O_NONBLOCK keeps open() of a FIFO without a writer from waiting; it is cleared again below.
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (raw < 0) return Err(os_error_text(errno));
  UniqueFd fd(raw);
  struct stat st;
  // The type is asked of the open descriptor, not the path, so a rename in between cannot swap in
  // something else.
  if (::fstat(fd.get(), &st) != 0) return Err(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return Err(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Err(kNotRegularFileCause);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return Err(os_error_text(errno));
  return fd;
}

Result<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes) {
  QR_ASSIGN_OR_RETURN(const UniqueFd fd, open_regular_file(path));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Err(os_error_text(errno));
  const auto too_large = [&] {
    return Err(message("文件超过 {} 上限", byte_limit_text(max_bytes)));
  };
  // A size equal to the cap passes; a larger one fails before memory is reserved for it.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_large();
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_error_text(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read; the cap holds for what is actually read.
    if (out.size() + static_cast<std::uint64_t>(n) > max_bytes) return too_large();
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Result<std::string> read_regular_text_file(const std::string& path, std::uint64_t max_bytes) {
  auto bytes = read_regular_file(path, max_bytes);
  // A failed read skips this test and keeps its own cause.
  if (bytes && !is_valid_utf8(*bytes)) return Err(kNotUtf8Cause);
  return bytes;
}

std::string byte_limit_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  constexpr std::uint64_t kGiB = 1024 * kMiB;
  // Only whole multiples get a larger unit: 1.5 GiB becomes "1536 MiB".
  if (bytes >= kGiB && bytes % kGiB == 0) return message("{} GiB", bytes / kGiB);
  if (bytes >= kMiB && bytes % kMiB == 0) return message("{} MiB", bytes / kMiB);
  return message("{} 字节", bytes);
}

}  // namespace qr
