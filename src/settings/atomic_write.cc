/*
 * Turns a target path and a JSON text into a fixed sequence: find the parent folder, create it,
 * make the text, write a temporary file, flush it, close it, rename it. Each changing call goes
 * through the FileOps table the caller passes, and the kind picks one row of message texts and the
 * temporary name pattern. Once the temporary file may exist, a failing step removes it before
 * returning. The functions share no state beyond constant tables, so calls need no set-up.
 */
#include "settings/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/message.h"
#include "base/os_error.h"
#include "base/uuid.h"

namespace qr {
namespace {

// Tables are filled by position, so the field order must match the initialisers below. Each text
// but no_parent has one "{}": temp_name takes a fresh UUID, the others the cause of the failure.
struct KindTexts {
  const char* no_parent;
  const char* create_dir;
  const char* serialize;
  const char* temp_name;
  const char* create_temp;
  const char* write_temp;
  const char* flush_temp;
  const char* rename;
};

const KindTexts& texts_of(JsonFileKind kind) {
  static constexpr KindTexts kPreferences = {
      "偏好设置路径缺少父目录",   "创建配置目录失败: {}",         "序列化偏好设置失败: {}",
      ".settings.{}.tmp",         "创建临时配置文件失败: {}",     "写入临时配置文件失败: {}",
      "落盘临时配置文件失败: {}", "原子替换偏好设置文件失败: {}",
  };
  static constexpr KindTexts kDictionary = {
      "词库配置路径缺少父目录",       "创建配置目录失败: {}",
      "序列化词库配置失败: {}",       ".dictionary.{}.tmp",
      "创建临时词库配置文件失败: {}", "写入临时词库配置文件失败: {}",
      "落盘临时词库配置文件失败: {}", "原子替换词库配置文件失败: {}",
  };
  static constexpr KindTexts kProfile = {
      "词库包路径缺少父目录",       "创建词库包目录失败: {}",
      "序列化词库包失败: {}",       ".profile.{}.tmp",
      "创建临时词库包文件失败: {}", "写入临时词库包文件失败: {}",
      "落盘临时词库包文件失败: {}", "原子替换词库包文件失败: {}",
  };
  switch (kind) {
    case JsonFileKind::kPreferences:
      return kPreferences;
    case JsonFileKind::kDictionary:
      return kDictionary;
    case JsonFileKind::kProfile:
      break;
  }
  // kProfile leaves the switch by break, so every path through the function returns a table.
  return kProfile;
}

// The folder that holds `target`, or nullopt for a path without one (empty, or the root).
// A bare file name lives in the current folder, given as the empty path.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& target) {
  // Trailing slashes go first because parent_path() of "/data/x/" is "/data/x"; stripped to
  // "/data/x" it gives "/data". One slash is kept so that the root can be recognised below.
  std::string_view text = target.native();
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  if (text.empty() || text.find_first_not_of('/') == std::string_view::npos) return std::nullopt;
  return std::filesystem::path(text).parent_path();
}

// stat follows links, so a link to a folder counts as one. It asks the real file system even when
// the caller passes its own FileOps.
bool is_directory(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes everything, resuming after interruptions and short writes. Returns the cause on failure.
std::optional<std::string> write_all(const FileOps& ops, int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ops.write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    // A zero-byte write sets no errno and shortens nothing, so without this exit the loop could
    // repeat forever.
    if (n == 0) return std::string("磁盘未接受全部内容（写入 0 字节）");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

// Allocated once and never deleted, so the table stays usable while other static objects are being
// destroyed.
const FileOps& posix_file_ops() {
  static const auto* ops = new FileOps{
      .mkdir = [](const char* p, mode_t m) { return ::mkdir(p, m); },
      .open = [](const char* p, int f, mode_t m) { return ::open(p, f, m); },
      .write = [](int fd, const void* d, std::size_t n) { return ::write(fd, d, n); },
      .fsync = [](int fd) { return ::fsync(fd); },
      .close = [](int fd) { return ::close(fd); },
      .rename = [](const char* a, const char* b) { return ::rename(a, b); },
      .unlink = [](const char* p) { return ::unlink(p); },
  };
  return *ops;
}

bool is_atomic_write_temp_name(std::string_view name) {
  if (!name.ends_with(".tmp")) return false;
  for (const JsonFileKind kind :
       {JsonFileKind::kPreferences, JsonFileKind::kDictionary, JsonFileKind::kProfile}) {
    const std::string_view pattern = texts_of(kind).temp_name;
    const auto prefix = pattern.substr(0, pattern.find("{}"));
    // The 4 is the length of ".tmp": at least one character must stand between prefix and suffix.
    // ".settings..tmp" has 14 characters, 10 + 4, and is refused. What stands there is not checked
    // to be a UUID.
    if (name.starts_with(prefix) && name.size() > prefix.size() + 4) return true;
  }
  return false;
}

// Tries the deepest folder first and climbs only on ENOENT. For "/a/b/c" with just "/a" present, c
// fails, b is made, then c is tried again. Folders already there keep their mode.
int create_private_dirs(const std::filesystem::path& dir, const FileOps& ops) {
  if (dir.empty()) return 0;
  if (ops.mkdir(dir.c_str(), 0700) == 0) return 0;
  int err = errno;
  // Any other error counts as success if the folder is there, not just EEXIST: mkdir on a
  // read-only file system may report a different code.
  if (err != ENOENT) return is_directory(dir.c_str()) ? 0 : err;
  const auto parent = dir.parent_path();
  // The root is its own parent; stopping here ends the recursion.
  if (parent == dir) return err;
  if (const int rc = create_private_dirs(parent, ops); rc != 0) return rc;
  if (ops.mkdir(dir.c_str(), 0700) == 0) return 0;
  err = errno;
  // Another process may have created the folder since the first try, which is as good as creating
  // it here.
  return is_directory(dir.c_str()) ? 0 : err;
}

Status atomic_write_json(const std::filesystem::path& target, JsonFileKind kind,
                         const JsonTextFn& make_text, const FileOps& ops) {
  const KindTexts& t = texts_of(kind);
  const auto parent = parent_of(target);
  if (!parent) return Err(t.no_parent);
  if (const int err = create_private_dirs(*parent, ops); err != 0) {
    return Err(message(t.create_dir, os_error_text(err)));
  }
  // Made before the temporary file is opened, so a failure here has no file to clean up.
  auto text = make_text();
  if (!text) return Err(message(t.serialize, text.error()));

  // Staying in the target's folder keeps the rename within one file system, and the UUID keeps
  // concurrent writers off each other's file.
  const auto temp = *parent / message(t.temp_name, new_uuid_v4());
  const int fd = ops.open(temp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved first because the unlink may overwrite errno; the later failure branches do the same.
    const int err = errno;
    ops.unlink(temp.c_str());
    return Err(message(t.create_temp, os_error_text(err)));
  }
  if (auto cause = write_all(ops, fd, *text)) {
    ops.close(fd);
    ops.unlink(temp.c_str());
    return Err(message(t.write_temp, *cause));
  }
  // Flushed before the rename, so the target's name is not given to content still waiting to reach
  // the disk.
  int rc;
  do {
    rc = ops.fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ops.close(fd);
    ops.unlink(temp.c_str());
    return Err(message(t.flush_temp, os_error_text(err)));
  }
  ops.close(fd);
  if (ops.rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ops.unlink(temp.c_str());
    return Err(message(t.rename, os_error_text(err)));
  }
  return Ok();
}

Status atomic_write_json(const std::filesystem::path& target, JsonFileKind kind,
                         const std::string& text, const FileOps& ops) {
  // Capturing by reference is enough: the callback runs only during this call.
  return atomic_write_json(
      target, kind, [&]() -> Result<std::string> { return text; }, ops);
}

}  // namespace qr
