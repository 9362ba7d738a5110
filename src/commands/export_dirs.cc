#include "commands/export_dirs.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/file_manager.h"
#include "settings/settings_store.h"

namespace qr {
namespace {

constexpr int kLastNumber = 10000;

std::optional<std::string> custom_export_dir() {
  const auto loaded = load_settings_or_defaults();
  if (!loaded.settings.customExportDir) return std::nullopt;
  auto trimmed = trim(*loaded.settings.customExportDir);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string candidate_name(std::string_view stem, std::string_view ext, int n) {
  if (n == 1) return ext.empty() ? std::string(stem) : message("{}.{}", stem, ext);
  return ext.empty() ? message("{} ({})", stem, n) : message("{} ({}).{}", stem, n, ext);
}

bool taken(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

std::string_view strip_dots(std::string_view ext) {
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  return ext;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

}  // namespace

void write_json(json::Writer& w, const ExportDirInfo& v) {
  w.begin_object();
  w.field("defaultDir", v.defaultDir);
  w.field("effectiveDir", v.effectiveDir);
  w.field("isCustom", v.isCustom);
  w.end_object();
}

std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

std::filesystem::path default_export_dir() {
  std::filesystem::path base = ".";
  if (const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); docs && *docs) {
    base = docs;
  } else if (const char* home = g_get_home_dir(); home && *home) {
    base = home;
  }
  return base / "栖砚文档脱敏专家" / "导出";
}

std::filesystem::path resolve_export_root_dir() {
  if (auto custom = custom_export_dir()) return *custom;
  return default_export_dir();
}

std::filesystem::path unique_output_path(const std::filesystem::path& folder, std::string_view stem,
                                         std::string_view extension) {
  const auto ext = strip_dots(extension);
  for (int n = 1; n < kLastNumber; ++n) {
    auto candidate = folder / candidate_name(stem, ext, n);
    if (!taken(candidate)) return candidate;
  }
  return folder / candidate_name(stem, ext, kLastNumber);
}

Status create_export_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Err(message("创建导出目录失败: {}", os_error_text(ec.value())));
  return Ok();
}

Status create_export_subdir(const std::filesystem::path& dir) {
  QR_TRY(create_export_dir(dir.parent_path()));
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    return Err(message("创建导出目录失败: {}", os_error_text(errno)));
  }
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0)
    return Err(message("创建导出目录失败: {}", os_error_text(errno)));
  if (!S_ISDIR(st.st_mode)) {
    return Err(message("创建导出目录失败: {} 不是文件夹（符号链接不被跟随）", path_text(dir)));
  }
  return Ok();
}

Result<std::filesystem::path> write_new_export_file(const std::filesystem::path& folder,
                                                    std::string_view stem,
                                                    std::string_view extension,
                                                    std::string_view bytes,
                                                    std::string_view write_failed) {
  const auto ext = strip_dots(extension);
  for (int n = 1; n <= kLastNumber; ++n) {
    const auto path = folder / candidate_name(stem, ext, n);
    if (taken(path)) continue;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another program took the name since the look-up: move on to the next number.
      if (errno == EEXIST || errno == ELOOP) continue;
      return Err(message(write_failed, os_error_text(errno)));
    }
    Status written = write_all(fd, bytes);
    if (::close(fd) != 0 && written) written = Err(os_error_text(errno));
    if (!written) {
      ::unlink(path.c_str());
      return Err(message(write_failed, written.error()));
    }
    return path;
  }
  return Err(message(write_failed, "导出文件夹中的同名文件过多，没有可用的文件名"));
}

ExportDirInfo cmd_get_export_dir_info() {
  ExportDirInfo info;
  info.defaultDir = path_text(default_export_dir());
  if (auto custom = custom_export_dir()) {
    info.effectiveDir = *custom;
    info.isCustom = true;
  } else {
    info.effectiveDir = path_text(default_export_dir());
  }
  return info;
}

Result<std::string> cmd_open_export_dir() {
  const auto root = resolve_export_root_dir();
  QR_TRY(create_export_dir(root));
  QR_TRY(open_directory_in_file_manager(root.string()));
  return path_text(root);
}

}  // namespace qr
