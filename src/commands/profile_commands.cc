#include "commands/profile_commands.h"

#include "base/message.h"
#include "base/text.h"
#include "commands/app_commands.h"
#include "commands/export_dirs.h"
#include "commands/export_file.h"
#include "commands/import_failure.h"
#include "commands/update_commands.h"
#include "formats/file_io.h"
#include "formats/file_manager.h"
#include "models/model_downloader.h"
#include "models/session_registry.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_store.h"
#include "redactor/dictionary/dict_dsl.h"
#include "settings/app_data_dir.h"
#include "settings/data_folder_lock.h"
#include "settings/settings_store.h"
#include "updater/update_manager.h"

namespace qr {
Result<AppSettings> cmd_get_settings() { return load_settings(); }

namespace {

// Replaces the preferences and answers the ones replaced, read under the same lock: the changes
// acted on below are those of this save, not of one that another process made in between.
Result<AppSettings> replace_settings(AppHandle& app, const AppSettings& settings) {
  const DataFolderLock lock(default_app_data_dir());
  AppSettings current = load_settings_or_defaults().settings;
  // Strict offline mode stops running downloads before anything else, and stays in force even
  // if the write below fails.
  if (settings.strictOfflineMode) {
    global_download_manager().set_strict_offline(true);
    global_download_manager().cancel_all();
    global_updater().on_strict_offline_enabled(
        [&app](const UpdateStatus& status) { emit_status(app, status); });
  }
  QR_TRY(save_settings(settings));
  return current;
}

}  // namespace

Status cmd_save_settings(AppHandle& app, AppSettings settings) {
  QR_ASSIGN_OR_RETURN(const AppSettings current, replace_settings(app, settings));
  if (!settings.strictOfflineMode) global_download_manager().set_strict_offline(false);
  if (settings.computePreference != current.computePreference) {
    ModelSessionRegistry::global().invalidate_all();
  }
  // Outside the lock: the shortcut waits for the main thread.
  if (settings.globalShortcutEnabled != current.globalShortcutEnabled ||
      settings.globalShortcut != current.globalShortcut) {
    sync_global_shortcut(app, settings.globalShortcutEnabled, settings.globalShortcut);
  }
  return Ok();
}

Result<LoadedDictionaryProfile> cmd_load_dictionary_profile() { return load_dictionary_profile(); }

Status cmd_save_dictionary_profile(DictionaryProfile profile) {
  return save_dictionary_profile(profile);
}

Result<std::vector<RedactionProfileSummary>> cmd_list_profiles() {
  return list_profiles_in_dir(default_app_data_dir());
}

Result<RedactionProfile> cmd_get_profile(std::string profileId) {
  return get_profile_in_dir(default_app_data_dir(), profileId);
}

Result<RedactionProfile> cmd_create_profile(std::string name, std::optional<std::string> dictRaw,
                                            std::optional<std::vector<std::string>> whitelist) {
  return create_profile(name, dictRaw, whitelist);
}

Result<RedactionProfile> cmd_save_profile(RedactionProfile profile) {
  return save_profile_in_dir(default_app_data_dir(), profile);
}

Result<RedactionProfile> cmd_rename_profile(std::string profileId, std::string newName) {
  return rename_profile_in_dir(default_app_data_dir(), profileId, newName);
}

Status cmd_delete_profile(std::string profileId) {
  // The pack and the preference naming it change as one: a switch to it from another process
  // cannot fall between them.
  const DataFolderLock lock(default_app_data_dir());
  QR_TRY(delete_profile_in_dir(default_app_data_dir(), profileId));
  // An unreadable preferences file is left alone: rewriting it would lose the user's settings.
  auto settings = load_settings();
  if (!settings) return Ok();
  if (settings->activeProfileId == profileId) {
    settings->activeProfileId = kDefaultProfileId;
    // Left unsaved, the preferences would name a pack that no longer exists as the active one.
    if (Status saved = save_settings(*settings); !saved) {
      return Err(message("已删除项目词库包，但未能切回「通用」：{}", saved.error()));
    }
  }
  return Ok();
}

Result<RedactionProfile> cmd_switch_profile(std::string profileId) {
  const DataFolderLock lock(default_app_data_dir());
  auto pack = get_profile_in_dir(default_app_data_dir(), profileId);
  if (!pack) return pack;
  AppSettings settings = load_settings_or_defaults().settings;
  settings.activeProfileId = pack->id;
  QR_TRY(save_settings(settings));
  return pack;
}

Result<RedactionProfile> cmd_import_profile_json(PathText path) {
  return named_import(path.value, import_profile_from_file(path.value));
}

std::string profile_export_stem(std::string_view name) {
  std::string safe;
  for (char c : name) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        safe += '_';
        break;
      default:
        safe += c;
    }
  }
  const auto trimmed = trim(safe);
  return trimmed.empty() ? std::string("词库包") : message("词库包_{}", trimmed);
}

Result<std::string> cmd_export_profile_json(std::string profileId, bool autoOpenFolder) {
  QR_ASSIGN_OR_RETURN(const RedactionProfile pack,
                      get_profile_in_dir(default_app_data_dir(), profileId));
  const std::string text = json::to_text(pack, json::Layout::pretty);
  return export_into_mapping_dir({profile_export_stem(pack.name), "", "json"}, text,
                                 "导出词库包失败: {}", autoOpenFolder);
}

namespace {

Result<ImportedDepartmentConfig> read_department_toml(const std::string& path) {
  auto text = read_regular_text_file(path, kMaxImportFileBytes);
  if (!text) return Err(message("读取 TOML 配置文件失败: {}", text.error()));
  return parse_department_toml(*text);
}

}  // namespace

Result<ImportedDepartmentConfig> cmd_import_department_toml(PathText path) {
  return named_import(path.value, read_department_toml(path.value));
}

Result<std::string> cmd_export_department_toml(std::vector<std::string> whitelist,
                                               std::string dictRaw,
                                               std::vector<std::string> autoDictTerms,
                                               std::optional<std::string> filename,
                                               bool autoOpenFolder) {
  const TextSet auto_added(autoDictTerms.begin(), autoDictTerms.end());
  DepartmentConfig config{1, std::move(whitelist), parse_dict_dsl(dictRaw, auto_added)};
  const std::string text = serialize_department_toml(config);

  // A NUL would cut the name short at the system call while the answer named the whole one.
  if (filename && filename->find('\0') != std::string::npos) {
    return Err("保存配置失败: 文件名不能包含空字符");
  }
  // Only the last component of the name counts: the file always lands in the export folder.
  std::filesystem::path name(filename.value_or("处室共享词库.toml"));
  if (name.filename().string().find_first_not_of('.') == std::string::npos) {
    name = "处室共享词库.toml";  // empty, ".", "..": nothing of the user's name is left
  }
  std::string stem = name.filename().stem().string();
  std::string ext = name.filename().extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (stem.empty()) stem = "处室共享词库";
  if (ext.empty()) ext = "toml";
  return export_into_mapping_dir({std::move(stem), "", std::move(ext)}, text, "保存配置失败: {}",
                                 autoOpenFolder);
}

}  // namespace qr
