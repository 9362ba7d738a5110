// The whole command surface of the page. To add a command: include its header below and
// replace its commented line with the real one (same keys, in parameter order). Every other
// name is refused with "Command {} not found".
#include "commands/app_commands.h"
#include "commands/batch_commands.h"
#include "commands/document_export.h"
#include "commands/export_dirs.h"
#include "commands/mapping_commands.h"
#include "commands/model_commands.h"
#include "commands/profile_commands.h"
#include "commands/update_commands.h"
#include "lib/dispatcher.h"
#include "updater/update_manager.h"

namespace qr {

std::span<const CommandEntry> command_table() {
  // clang-format off
  static const CommandEntry kTable[] = {
      // The application itself: exit, version, clipboard.
      QR_SYNC_COMMAND(cmd_exit_app),
      QR_SYNC_COMMAND(cmd_get_app_version),
      QR_SYNC_COMMAND(cmd_read_clipboard_text),
      QR_SYNC_COMMAND(cmd_write_clipboard_text, "text"),

      // Redaction, restore and inspection.
      QR_SYNC_COMMAND(cmd_load_files, "paths"),
      QR_SYNC_COMMAND(cmd_redact_batch, "req"),
      QR_SYNC_COMMAND(cmd_restore_batch, "docs"),
      QR_SYNC_COMMAND(cmd_inspect_documents_metadata, "paths"),
      QR_SYNC_COMMAND(cmd_get_hardware_info, "computePreference"),

      // Security status and export folders.
      QR_SYNC_COMMAND(cmd_get_security_status),
      QR_SYNC_COMMAND(cmd_get_export_dir_info),
      QR_SYNC_COMMAND(cmd_open_export_dir),

      // Document export.
      QR_SYNC_COMMAND(cmd_export_redacted, "req"),
      QR_SYNC_COMMAND(cmd_export_restored, "req"),

      // Mapping files.
      QR_SYNC_COMMAND(cmd_export_qmap, "mappings", "passphrase", "autoOpenFolder"),
      QR_SYNC_COMMAND(cmd_import_qmap, "path", "passphrase"),

      // Preferences, dictionary packs and department lexicons.
      QR_SYNC_COMMAND(cmd_get_settings),
      QR_SYNC_COMMAND(cmd_save_settings, "settings"),
      QR_SYNC_COMMAND(cmd_load_dictionary_profile),
      QR_SYNC_COMMAND(cmd_save_dictionary_profile, "profile"),
      QR_SYNC_COMMAND(cmd_list_profiles),
      QR_SYNC_COMMAND(cmd_get_profile, "profileId"),
      QR_SYNC_COMMAND(cmd_create_profile, "name", "dictRaw", "whitelist"),
      QR_SYNC_COMMAND(cmd_save_profile, "profile"),
      QR_SYNC_COMMAND(cmd_rename_profile, "profileId", "newName"),
      QR_SYNC_COMMAND(cmd_delete_profile, "profileId"),
      QR_SYNC_COMMAND(cmd_switch_profile, "profileId"),
      QR_SYNC_COMMAND(cmd_import_profile_json, "path"),
      QR_SYNC_COMMAND(cmd_export_profile_json, "profileId", "autoOpenFolder"),
      QR_SYNC_COMMAND(cmd_import_department_toml, "path"),
      QR_SYNC_COMMAND(cmd_export_department_toml, "whitelist", "dictRaw", "autoDictTerms",
                      "filename", "autoOpenFolder"),

      // Models.
      QR_SYNC_COMMAND(cmd_list_models),
      QR_SYNC_COMMAND(cmd_rescan_models),
      QR_TASK_COMMAND(cmd_download_model, "modelId"),
      QR_SYNC_COMMAND(cmd_cancel_model_download, "modelId"),
      QR_SYNC_COMMAND(cmd_import_offline_model, "modelId", "sourcePath"),
      QR_SYNC_COMMAND(cmd_uninstall_model, "modelId"),
      QR_SYNC_COMMAND(cmd_open_models_dir),
      QR_SYNC_COMMAND(cmd_reveal_path, "path"),

      // Updates.
      QR_SYNC_COMMAND(cmd_get_update_status),
      QR_TASK_COMMAND(cmd_check_for_update, "autoDownload"),
      QR_TASK_COMMAND(cmd_install_ready_update),
  };
  // clang-format on
  return kTable;
}

}  // namespace qr
