/*
 * Settles which folder exports go to, makes it, and hands out its sub-folders as open descriptors.
 * The custom folder is looked up on each call and nothing is cached here. Opening a sub-folder
 * first makes the root, then works relative to the root's descriptor, and the caller goes on
 * relative to the descriptor it gets back.
 */
#include "commands/export_dirs.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/file_manager.h"
#include "settings/settings_store.h"

namespace qr {
namespace {

// A setting of blanks alone counts as unset, since it would otherwise become a folder name: "
// /data/out " gives "/data/out", "   " gives nullopt.
std::optional<std::string> custom_export_dir() {
  const auto loaded = load_settings_or_defaults();
  if (!loaded.settings.customExportDir) return std::nullopt;
  auto trimmed = trim(*loaded.settings.customExportDir);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Takes the error number as an argument, so that errno is read before the caller's descriptors
// close, which could overwrite it.
auto dir_failed(int err) { return Err(message("创建导出目录失败: {}", os_error_text(err))); }

}  // namespace

void write_json(json::Writer& w, const ExportDirInfo& v) {
  w.begin_object();
  w.field("defaultDir", v.defaultDir);
  w.field("effectiveDir", v.effectiveDir);
  w.field("isCustom", v.isCustom);
  w.end_object();
}

std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

// With neither a documents nor a home folder the result stays relative to the working directory.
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

Status create_export_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Err(message("创建导出目录失败: {}", os_error_text(ec.value())));
  return Ok();
}

Result<ExportFolder> open_export_subdir(const std::filesystem::path& root, std::string_view name) {
  QR_TRY(create_export_dir(root));
  UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) return dir_failed(errno);
  const std::string sub(name);
  // EEXIST is accepted whatever holds the name, file or link; the open below, with O_DIRECTORY and
  // O_NOFOLLOW, is what tells a real folder apart.
  if (::mkdirat(root_fd.get(), sub.c_str(), 0777) != 0 && errno != EEXIST) return dir_failed(errno);
  UniqueFd fd(
      ::openat(root_fd.get(), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  ExportFolder folder{root / sub, UniqueFd()};
  if (fd.get() < 0) {
    if (errno != ELOOP && errno != ENOTDIR) return dir_failed(errno);
    return Err(
        message("创建导出目录失败: {} 不是文件夹（符号链接不被跟随）", path_text(folder.path)));
  }
  folder.fd = std::move(fd);
  return folder;
}

std::vector<std::filesystem::path> export_subdirs(const std::filesystem::path& root) {
  return {root / kRedactedSubdir, root / kRestoredSubdir, root / kMappingSubdir};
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
  // Made first, so that the file manager has a folder to open even before the first export.
  QR_TRY(create_export_dir(root));
  QR_TRY(open_directory_in_file_manager(root.string()));
  return path_text(root);
}

}  // namespace qr
