// The preferences store: settings.json in the application data folder.
//
// Process rule: loads take no lock and read the file whole (it is only ever replaced by a rename);
// a save runs under the folder's write lock (data_folder_lock.h), which nests, so a caller that
// reads the preferences to change them takes the lock first and keeps it to its save. Any thread
// may call; nothing is cached.
#ifndef QR_SETTINGS_SETTINGS_STORE_H_
#define QR_SETTINGS_SETTINGS_STORE_H_

#include <filesystem>
#include <string>

#include "base/result.h"
#include "domain/app_settings.h"

namespace qr {

// No file (its metadata cannot be had) gives the default record; a file that cannot be read
// (a folder, not UTF-8, an I/O error) fails with "读取偏好设置失败: {}", one that is not a valid
// record with "解析偏好设置失败: {}". Nothing is written back.
Result<AppSettings> load_settings();
Result<AppSettings> load_settings_from_path(const std::filesystem::path& path);

// Atomic replace in the pretty layout; fails with the preferences messages. Saving a loaded
// record again writes the same bytes. A file already there that cannot be read or parsed is first
// renamed to "settings.json.broken-{UTC time}" (failing with "备份无法解析的偏好设置失败: {}").
// Runs under the write lock of the file's folder (data_folder_lock.h); a caller that reads the
// preferences to change them holds that lock from its read on, so no other process's save falls
// between the two.
Status save_settings(const AppSettings& settings);
Status save_settings_to_path(const std::filesystem::path& path, const AppSettings& settings);

// For callers that fall back to the defaults when loading fails: what was found, so that a
// damaged file is never mistaken for a missing one.
struct LoadedSettings {
  enum class Source {
    file,     // read from the file
    no_file,  // there is no file: the defaults, as intended
    damaged,  // there is a file (or its absence cannot be confirmed) that did not load:
              // the defaults, as a stand-in
  };
  AppSettings settings;
  Source source = Source::no_file;
  std::string error;  // for `damaged`: the load's message
};

LoadedSettings load_settings_or_defaults();
LoadedSettings load_settings_or_defaults_from_path(const std::filesystem::path& path);

// Strict offline mode as the network gates must see it: on when the preferences say so, and
// also whenever they are damaged, so that a broken file can never switch it off.
bool strict_offline_mode_in_effect(const LoadedSettings& loaded);

}  // namespace qr

#endif  // QR_SETTINGS_SETTINGS_STORE_H_
