#include "settings/settings_store.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"
#include "domain/records_json.h"
#include "settings/app_data_dir.h"
#include "settings/atomic_write.h"
#include "settings/data_folder_lock.h"
#include "settings/set_aside.h"

namespace qr {
namespace {

std::filesystem::path settings_path() { return default_app_data_dir() / "settings.json"; }

enum class Found { absent, unknown, present };

// The load itself, and what the file system said about the file.
Result<AppSettings> load(const std::filesystem::path& path, Found* found, int* stat_errno) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *stat_errno = errno;
    *found = errno == ENOENT || errno == ENOTDIR ? Found::absent : Found::unknown;
    return AppSettings::default_settings();
  }
  *found = Found::present;
  const auto text = read_file_text(path.string());
  if (!text) return Err(message("读取偏好设置失败: {}", text.error()));
  auto settings = json::from_text<AppSettings>(*text);
  if (!settings) return Err(message("解析偏好设置失败: {}", settings.error()));
  return settings;
}

}  // namespace

Result<AppSettings> load_settings_from_path(const std::filesystem::path& path) {
  Found found;
  int stat_errno = 0;
  return load(path, &found, &stat_errno);
}

Result<AppSettings> load_settings() { return load_settings_from_path(settings_path()); }

Status save_settings_to_path(const std::filesystem::path& path, const AppSettings& settings) {
  // The set-aside below reads the file before the write replaces it: one step for other writers.
  const DataFolderLock lock(path.parent_path());
  // Loading fell back to the defaults for a file that does not parse; keep it before the first
  // save replaces it, so the user's hand edits or a damaged copy can still be recovered.
  QR_TRY(set_aside_if_unparsable(
      path, [](std::string_view text) { return bool(json::from_text<AppSettings>(text)); },
      "备份无法解析的偏好设置失败: {}"));
  return atomic_write_json(path, JsonFileKind::kPreferences,
                           json::to_text(settings, json::Layout::pretty));
}

Status save_settings(const AppSettings& settings) {
  return save_settings_to_path(settings_path(), settings);
}

LoadedSettings load_settings_or_defaults_from_path(const std::filesystem::path& path) {
  Found found;
  int stat_errno = 0;
  auto settings = load(path, &found, &stat_errno);
  if (!settings) {
    return LoadedSettings{.settings = AppSettings::default_settings(),
                          .source = LoadedSettings::Source::damaged,
                          .error = std::move(settings).error()};
  }
  switch (found) {
    case Found::present:
      return LoadedSettings{
          .settings = std::move(*settings), .source = LoadedSettings::Source::file, .error = {}};
    case Found::absent:
      return LoadedSettings{
          .settings = std::move(*settings), .source = LoadedSettings::Source::no_file, .error = {}};
    case Found::unknown:
      break;
  }
  // The file may well be there (a folder on the way cannot be searched, say).
  return LoadedSettings{.settings = std::move(*settings),
                        .source = LoadedSettings::Source::damaged,
                        .error = message("读取偏好设置失败: {}", os_error_text(stat_errno))};
}

LoadedSettings load_settings_or_defaults() {
  return load_settings_or_defaults_from_path(settings_path());
}

bool strict_offline_mode_in_effect(const LoadedSettings& loaded) {
  return loaded.settings.strictOfflineMode || loaded.source == LoadedSettings::Source::damaged;
}

}  // namespace qr
