/*
 * Unpacks an archive entry by entry, treating each name and size in it as unreliable.
 * unpack_zip_package opens the file, checks the entry count and runs extract_entry for each index,
 * stopping at the first failure. A name must pass every path check before anything is created on
 * disk for it. One Budget is shared by all entries, so the size limit applies to the whole
 * archive. `*failure` starts as the archive's fault and is changed only where the disk or the
 * system is to blame.
 */
#include "models/zip_extract.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "formats/zip_errors.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

std::string zip_error_of(zip_t* za) { return zip_error_cause(zip_get_error(za)); }

// The archive reader's own containment test: no NUL, no root, and ".." never above the top.
bool is_enclosed_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.starts_with('/')) return false;
  // Tracks how deep the path is after each part. "a/../b" goes 1, 0, 1 and passes; "a/../../b"
  // reaches -1 and is refused. Empty parts and "." do not count.
  long depth = 0;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(pos, end - pos);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    pos = end + 1;
  }
  return true;
}

bool is_plain_component(const fs::path& c) {
  const std::string s = c.string();
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

// Compares whole components, so /models/ab is not inside /models/a, as a plain text prefix would
// suggest. It works on the names alone and does not resolve links.
bool inside(const fs::path& dest, const fs::path& out) {
  auto d = dest.begin();
  auto o = out.begin();
  for (; d != dest.end(); ++d, ++o) {
    if (o == out.end() || *d != *o) return false;
  }
  return true;
}

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Counts bytes as they are decompressed, not the sizes the archive declares. It holds references,
// so `limits` and `dest` must outlive it.
struct Budget {
  const ZipExtractLimits& limits;
  const fs::path& dest;
  std::uint64_t written = 0;
  std::uint64_t since_space_check = 0;
  bool disk_full = false;  // the last refusal was the disk's, not the archive's

  // Empty when the next `n` bytes may be written, else the cause.
  std::string take(std::uint64_t n) {
    written += n;
    if (written > limits.max_total_bytes) {
      return message("解压后的内容超过 {} 字节上限", limits.max_total_bytes);
    }
    since_space_check += n;
    // Asks for the free space once per 16 MiB, which is 256 full buffers of 64 KiB, to spare a
    // system call on each read. If statvfs() itself fails, extraction goes on.
    if (since_space_check >= (16u << 20)) {
      since_space_check = 0;
      struct statvfs vfs {};
      if (::statvfs(dest.c_str(), &vfs) == 0 &&
          static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize < limits.min_free_bytes) {
        disk_full = true;
        return "磁盘剩余空间不足";
      }
    }
    return {};
  }
};

// Fails with the archive refused unless `*failure` is set to the environment's fault.
Status extract_entry(zip_t* za, zip_uint64_t index, const fs::path& dest, Budget& budget,
                     InstallFailure* failure) {
  const auto disk_failed = [failure](std::string text) {
    *failure = InstallFailure::environment;
    return Err(std::move(text));
  };
  const char* raw_name = zip_get_name(za, index, 0);
  const std::string name = raw_name != nullptr ? raw_name : "";
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(za, index, 0));
  if (!file) return Err(message("读取 ZIP 条目失败: {}", zip_error_of(za)));

  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  // The upper 16 bits hold the Unix mode and 0xF000 masks its file type. A link with mode 0120777
  // is 0xA1FF, which masks to 0xA000.
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attr) == 0 &&
      opsys == ZIP_OPSYS_UNIX && attr != 0 && ((attr >> 16) & 0xF000) == 0xA000) {
    return Err(message("ZIP 离线包不允许包含符号链接条目: {}", name));
  }
  if (!is_enclosed_name(name))
    return Err(message("ZIP 离线包包含非法路径条目（Zip Slip）: {}", name));
  // A leading "/" was already refused above, so in effect this catches the leading backslash.
  if (name.starts_with('/') || name.starts_with('\\')) {
    return Err(message("ZIP 离线包包含非法绝对路径条目: {}", name));
  }
  // is_enclosed_name splits only at "/", so "a\..\b" was a single part to it. After this step it
  // splits in three and the ".." is found.
  std::string normalized = name;
  for (char& c : normalized) {
    if (c == '\\') c = '/';
  }
  fs::path relative;
  std::size_t pos = 0;
  while (pos <= normalized.size()) {
    std::size_t end = normalized.find('/', pos);
    if (end == std::string::npos) end = normalized.size();
    const std::string seg = normalized.substr(pos, end - pos);
    pos = end + 1;
    if (seg.empty() || seg == ".") continue;
    // Stricter than the depth test: "a/../b" passed there but is refused here.
    if (seg == "..") return Err(message("ZIP 离线包包含路径穿越条目（Zip Slip）: {}", name));
    // Refuses a colon anywhere in a part, so "C:/x" does not become a folder named "C:".
    if (seg.find(':') != std::string::npos) {
      return Err(message("ZIP 离线包包含非法盘符路径条目: {}", name));
    }
    relative /= seg;
  }
  for (const fs::path& c : relative) {
    if (!is_plain_component(c)) return Err(message("ZIP 离线包包含非法路径组件: {}", name));
  }
  // Names such as "./" leave no part at all and are skipped without an error.
  if (relative.empty()) return Ok();
  const fs::path out = dest / relative;
  if (!inside(dest, out)) return Err(message("ZIP 离线包条目超出解压目录边界: {}", name));

  std::error_code ec;
  // A trailing separator of either style marks a folder entry. The original name is tested because
  // `relative` has lost the separator.
  if (name.ends_with('/') || name.ends_with('\\')) {
    fs::create_directories(out, ec);
    if (ec) return disk_failed(message("创建 ZIP 解压子目录失败: {}", os_error_text(ec.value())));
    return Ok();
  }
  fs::create_directories(out.parent_path(), ec);
  if (ec) return disk_failed(message("创建 ZIP 解压父目录失败: {}", os_error_text(ec.value())));
  // O_NOFOLLOW makes the open fail if the last component is already a link. With O_TRUNC, a second
  // entry of the same name replaces the first.
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return disk_failed(message("创建解压文件失败: {}", os_error_text(errno)));
  std::vector<char> buf(1 << 16);
  Status result = Ok();
  // Failures leave the loop with break, not return, so that the descriptor is closed below.
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
    if (n < 0) {
      result =
          Err(message("解压模型文件失败: {}", zip_error_cause(zip_file_get_error(file.get()))));
      break;
    }
    if (n == 0) break;
    // Asked before the write, so bytes over the limit never reach the disk.
    if (std::string cause = budget.take(static_cast<std::uint64_t>(n)); !cause.empty()) {
      if (budget.disk_full) *failure = InstallFailure::environment;
      result = Err(message("解压模型文件失败: {}", cause));
      break;
    }
    if (const int err = write_all_fd(fd, std::string_view(buf.data(), static_cast<std::size_t>(n)));
        err != 0) {
      *failure = InstallFailure::environment;
      result = Err(message("解压模型文件失败: {}", os_error_text(err)));
      break;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

Status unpack_zip_package(const fs::path& archive, const fs::path& dest,
                          const ZipExtractLimits& limits, InstallFailure* failure) {
  // Gives a caller who passed null a local target, so the code below can write `*failure` without
  // testing it.
  InstallFailure ignored;
  if (failure == nullptr) failure = &ignored;
  // Unless a step below says otherwise, a failure is the archive's.
  *failure = InstallFailure::package_refused;
  const auto disk_failed = [failure](std::string text) {
    *failure = InstallFailure::environment;
    return Err(std::move(text));
  };
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return disk_failed(message("打开 ZIP 离线包失败: {}", os_error_text(errno)));
  FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    // Saved first because close() may change errno.
    const int err = errno;
    ::close(fd);
    return disk_failed(message("打开 ZIP 离线包失败: {}", os_error_text(err)));
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_filep_create(stream, 0, -1, &error);
  if (src == nullptr) {
    // Without a source nobody else owns the stream, so it is closed here. Once the source exists,
    // freeing it closes the stream.
    std::fclose(stream);
    const std::string text = zip_error_cause(&error);
    zip_error_fini(&error);
    return disk_failed(message("打开 ZIP 离线包失败: {}", text));
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (za == nullptr) {
    // A failed open leaves the source with the caller; after a successful one it belongs to the
    // archive.
    zip_source_free(src);
    const std::string text = zip_error_cause(&error);
    zip_error_fini(&error);
    return Err(message("解析 ZIP 离线包失败，文件可能已损坏: {}", text));
  }
  zip_error_fini(&error);
  // zip_discard closes without writing anything back and releases the source along with the
  // archive.
  std::unique_ptr<zip_t, decltype(&zip_discard)> owner(za, zip_discard);
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count > 0 && static_cast<std::uint64_t>(count) > limits.max_entries) {
    return Err(
        message("解压模型文件失败: {}", message("压缩包条目数超过 {} 个上限", limits.max_entries)));
  }
  Budget budget{limits, dest};
  for (zip_int64_t i = 0; i < count; ++i) {
    // Returns at the first failing entry. What was unpacked before it stays in `dest`, so clearing
    // the folder is left to the caller.
    QR_TRY(extract_entry(za, static_cast<zip_uint64_t>(i), dest, budget, failure));
  }
  return Ok();
}

}  // namespace qr
