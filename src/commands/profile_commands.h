// Page commands of the preferences, the older single dictionary, the dictionary packs and the
// department lexicon files. Each reads what it needs from disk afresh.
//
// Process rule: a command that reads stored files to change them (saving the preferences, which
// acts on what changed; switching and deleting a pack, which set `activeProfileId`; and every pack
// write below) does so under the data folder's write lock (settings/data_folder_lock.h), so the
// command harness or a second process on the same folder never slips a write in between. The
// shortcut re-registration after a save runs outside it.
#ifndef QR_COMMANDS_PROFILE_COMMANDS_H_
#define QR_COMMANDS_PROFILE_COMMANDS_H_

#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/command_args.h"
#include "base/result.h"
#include "domain/app_settings.h"
#include "domain/records_json.h"
#include "profiles/profile.h"
#include "redactor/dictionary/department_toml.h"
#include "settings/dictionary_profile.h"

namespace qr {

Result<AppSettings> cmd_get_settings();
Status cmd_save_settings(AppHandle& app, AppSettings settings);
Result<LoadedDictionaryProfile> cmd_load_dictionary_profile();
Status cmd_save_dictionary_profile(DictionaryProfile profile);

Result<std::vector<RedactionProfileSummary>> cmd_list_profiles();
Result<RedactionProfile> cmd_get_profile(std::string profileId);
Result<RedactionProfile> cmd_create_profile(std::string name, std::optional<std::string> dictRaw,
                                            std::optional<std::vector<std::string>> whitelist);
Result<RedactionProfile> cmd_save_profile(RedactionProfile profile);
Result<RedactionProfile> cmd_rename_profile(std::string profileId, std::string newName);
// Deletes the pack; when it was the active one, the preferences switch back to the default pack.
// A failing save of the preferences fails the command ("已删除项目词库包，但未能切回「通用」：…").
Status cmd_delete_profile(std::string profileId);
Result<RedactionProfile> cmd_switch_profile(std::string profileId);
// The two imports of a chosen file fail with "无法导入「{file name}」：{cause}" (import_failure.h).
Result<RedactionProfile> cmd_import_profile_json(PathText path);
Result<std::string> cmd_export_profile_json(std::string profileId, bool autoOpenFolder);

Result<ImportedDepartmentConfig> cmd_import_department_toml(PathText path);
Result<std::string> cmd_export_department_toml(std::vector<std::string> whitelist,
                                               std::string dictRaw,
                                               std::vector<std::string> autoDictTerms,
                                               std::optional<std::string> filename,
                                               bool autoOpenFolder);

// The stem of an exported pack file: "词库包_{name}" with the nine characters file names cannot
// hold replaced by "_", or "词库包" for a blank name.
std::string profile_export_stem(std::string_view name);

}  // namespace qr

#endif  // QR_COMMANDS_PROFILE_COMMANDS_H_
