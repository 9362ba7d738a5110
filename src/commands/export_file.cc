#include "commands/export_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "base/uuid.h"
#include "formats/file_io.h"
#include "formats/file_manager.h"

namespace qr {
namespace {

constexpr int kLastNumber = 10000;
constexpr char kStagingPrefix[] = ".qr-export-";
constexpr char kStagedName[] = "export";

std::string_view strip_dots(std::string_view ext) {
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  return ext;
}

// True for the character at `pos` of UTF-8 `text` being a control character; `len` is its length.
bool control_at(std::string_view text, std::size_t pos, std::size_t* len) {
  const auto c = static_cast<unsigned char>(text[pos]);
  *len = 1;
  if (c < 0x20 || c == 0x7F) return true;
  const std::string_view rest = text.substr(pos);
  if (rest.size() >= 2 && c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0 &&
      static_cast<unsigned char>(rest[1]) >= 0x80) {
    *len = 2;  // U+0080..U+009F
    return true;
  }
  if (rest.starts_with("\u2028") || rest.starts_with("\u2029")) {
    *len = 3;
    return true;
  }
  return false;
}

std::string spaced_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0, len = 1; i < text.size(); i += len) {
    if (control_at(text, i, &len)) {
      out += ' ';
    } else {
      out += text.substr(i, len);
    }
  }
  return out;
}

// The longest prefix of `text` of at most `limit` bytes that ends on a UTF-8 character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Moves `from` to `to` unless something (a dangling link included) already sits at `to`: 0, or
// the errno (EEXIST when the name is taken).
int move_without_replacing(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link never replaces an existing name either.
  if (::linkat(from_dir, from, to_dir, to, 0) != 0) return errno;
  ::unlinkat(from_dir, from, 0);
  return 0;
}

// The private folder the writer works in, inside the export sub-folder; removed with what is
// left in it.
class StagingDir {
 public:
  static Result<StagingDir> create(const ExportFolder& folder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string name = kStagingPrefix + new_uuid_v4();
      if (::mkdirat(folder.fd.get(), name.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return Err(os_error_text(errno));
      }
      const int fd =
          ::openat(folder.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        const int err = errno;
        ::unlinkat(folder.fd.get(), name.c_str(), AT_REMOVEDIR);
        return Err(os_error_text(err));
      }
      return StagingDir(folder.fd.get(), std::move(name), fd);
    }
    return Err(os_error_text(EEXIST));
  }
  StagingDir(StagingDir&& other) noexcept
      : parent_(other.parent_), name_(std::move(other.name_)), fd_(std::move(other.fd_)) {
    other.name_.clear();
  }
  StagingDir(const StagingDir&) = delete;
  StagingDir& operator=(const StagingDir&) = delete;
  ~StagingDir() {
    if (name_.empty()) return;
    ::unlinkat(fd_.get(), kStagedName, 0);
    ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
  }

  int fd() const { return fd_.get(); }
  // A path that reaches the staged file through the open folder, whatever is renamed meanwhile.
  std::string staged_path() const { return message("/proc/self/fd/{}/{}", fd_.get(), kStagedName); }

 private:
  StagingDir(int parent, std::string name, int fd)
      : parent_(parent), name_(std::move(name)), fd_(fd) {}
  int parent_;
  std::string name_;
  UniqueFd fd_;
};

// Flushes the staged file to the disk (a crash right after the move must not leave an empty file
// under the final name) and narrows it to its owner when asked. Answers the cause on failure.
Status settle_staged(const StagingDir& staging, bool owner_only) {
  UniqueFd fd(::openat(staging.fd(), kStagedName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return Err(os_error_text(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Err(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return Err(kNotRegularFileCause);
  if (owner_only && ::fchmod(fd.get(), 0600) != 0) return Err(os_error_text(errno));
  if (::fsync(fd.get()) != 0) return Err(os_error_text(errno));
  return Ok();
}

}  // namespace

std::string export_stem(std::string_view stem) {
  std::string out = spaced_controls(stem);
  out.erase(0, std::min(out.find_first_not_of(". "), out.size()));
  out.erase(std::min(out.find_last_not_of(' ') + 1, out.size()));
  return out.empty() ? std::string("文档") : out;
}

std::string export_file_name(const ExportName& name, int number) {
  std::string tail = spaced_controls(name.tag);
  if (number > 1) tail += message(" ({})", number);
  const std::string ext = spaced_controls(strip_dots(name.extension));
  if (!ext.empty()) tail += message(".{}", ext);
  // A tail that alone passes the limit is left for the system to refuse.
  const std::size_t room = tail.size() < kMaxFileNameBytes ? kMaxFileNameBytes - tail.size() : 0;
  return std::string(utf8_prefix(export_stem(name.stem), room)) + tail;
}

Result<std::string> write_export_file(const ExportFolder& folder, const ExportName& name,
                                      const ExportWriter& writer, bool owner_only,
                                      std::string_view write_failed) {
  auto staging = StagingDir::create(folder);
  if (!staging) return Err(message(write_failed, staging.error()));
  QR_TRY(writer(staging->staged_path()));
  if (auto settled = settle_staged(*staging, owner_only); !settled) {
    return Err(message(write_failed, settled.error()));
  }
  for (int n = 1; n <= kLastNumber; ++n) {
    const std::string target = export_file_name(name, n);
    const int err =
        move_without_replacing(staging->fd(), kStagedName, folder.fd.get(), target.c_str());
    if (err == 0) return target;
    // Taken, perhaps only a moment ago by another program: the next number.
    if (err != EEXIST) return Err(message(write_failed, os_error_text(err)));
  }
  return Err(message(write_failed, "导出文件夹中的同名文件过多，没有可用的文件名"));
}

Result<std::string> write_export_bytes(const ExportFolder& folder, const ExportName& name,
                                       std::string_view bytes, std::string_view write_failed) {
  const ExportWriter write = [&](const std::string& path) -> Status {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return Err(message(write_failed, os_error_text(errno)));
    if (const int err = write_all_fd(fd.get(), bytes); err != 0) {
      return Err(message(write_failed, os_error_text(err)));
    }
    return Ok();
  };
  return write_export_file(folder, name, write, /*owner_only=*/true, write_failed);
}

Result<std::string> export_into_mapping_dir(const ExportName& name, std::string_view bytes,
                                            std::string_view write_failed, bool auto_open_folder) {
  auto folder = open_export_subdir(resolve_export_root_dir(), kMappingSubdir);
  if (!folder) return Err(std::move(folder).error());
  auto written = write_export_bytes(*folder, name, bytes, write_failed);
  if (!written) return Err(std::move(written).error());
  const auto path = folder->path / *written;
  // The file is written; a file manager that does not open is no failure of the export.
  if (auto_open_folder) (void)reveal_in_file_manager(path.string());
  return path_text(path);
}

void remove_export_file(const ExportFolder& folder, const std::string& file_name) {
  struct stat st;
  if (::fstatat(folder.fd.get(), file_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode)) {
    ::unlinkat(folder.fd.get(), file_name.c_str(), 0);
  }
}

bool is_export_staging_name(std::string_view name) {
  return name.starts_with(kStagingPrefix) && name.size() > sizeof kStagingPrefix - 1;
}

}  // namespace qr
