/*
 * Carries out the commands for offline models: listing, downloading, importing, removing and
 * showing their folder. Work on files goes to the download and import code, under
 * app_models_dir(), while a model's sessions are invalidated around a change of its files. The
 * download manager and the session registry are shared globals, which is how a cancel or an import
 * here learns of a download started by another command.
 */
#include "commands/model_commands.h"

#include <system_error>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "commands/export_dirs.h"
#include "domain/json_writer.h"
#include "formats/file_manager.h"
#include "models/download_orchestration.h"
#include "models/model_adapter.h"
#include "models/model_catalog.h"
#include "models/model_downloader.h"
#include "models/model_import.h"
#include "models/model_sources.h"
#include "models/session_registry.h"
#include "settings/app_data_dir.h"
#include "settings/settings_store.h"

namespace qr {
namespace fs = std::filesystem;

fs::path app_models_dir() { return default_app_data_dir() / "models"; }

std::vector<OfflineModelInfo> cmd_list_models() { return builtin_model_catalog(); }

std::vector<OfflineModelInfo> cmd_rescan_models() { return builtin_model_catalog(); }

Result<std::string> cmd_download_model(AppHandle& app, std::string model_id) {
  // Settings that fail to load end the command here rather than falling back to defaults, so the
  // strict offline check below never rests on a guessed value.
  QR_ASSIGN_OR_RETURN(const AppSettings settings, load_settings());
  ModelDownloadManager& manager = global_download_manager();
  if (settings.strictOfflineMode) return Err(kStrictOfflineDownloadRefusal);
  QR_TRY(validate_model_id(model_id));
  const auto spec = builtin_model_download_spec(model_id);
  if (!spec) return Err(message("未找到模型 {} 的下载配置", model_id));
  const ProgressCallback progress = [&app](const ModelDownloadProgress& p) {
    // A lost progress event costs the page one update; the command's answer carries the outcome.
    (void)app.emit(kModelDownloadProgressEvent, json::to_text(p));
  };
  QR_ASSIGN_OR_RETURN(
      const DownloadModelOutcome outcome,
      download_model_with_spec(manager, app_models_dir(), *spec, settings, progress));
  // Reached only after a successful download, since a failure returns above and leaves the model's
  // sessions as they were.
  ModelSessionRegistry::global().invalidate_model(model_id);
  return path_text(outcome.model_dir);
}

Result<bool> cmd_cancel_model_download(std::string model_id) {
  QR_TRY(validate_model_id(model_id));
  return global_download_manager().cancel(model_id);
}

Result<std::string> cmd_import_offline_model(std::string model_id, std::string source_path) {
  ModelSessionRegistry::global().invalidate_model(model_id);
  // A running download of the same model would install into the same folder.
  if (validate_model_id(model_id) && global_download_manager().is_downloading(model_id)) {
    return Err(message("模型 {} 正在下载中，请勿重复启动", model_id));
  }
  std::vector<OfflineModelInfo> rows = default_model_definitions();
  apply_download_manifest_to_catalog(rows, std::nullopt);
  // Stays empty when no row carries the id; the import is then called without an expected digest.
  std::optional<std::string> expected;
  for (const OfflineModelInfo& row : rows) {
    if (row.id == model_id) expected = row.expectedSha256;
  }
  QR_ASSIGN_OR_RETURN(
      const ImportModelOutcome outcome,
      import_model_package_in_dir(app_models_dir(), model_id, source_path, expected));
  // Once more after the import: a session opened while it ran could still rest on the earlier
  // files.
  ModelSessionRegistry::global().invalidate_model(model_id);
  return path_text(outcome.model_dir);
}

Status cmd_uninstall_model(std::string model_id) {
  // Whether a download was running does not matter: a cancelled one never installs afterwards.
  (void)global_download_manager().cancel(model_id);
  // Comes before the removal, so that sessions are invalidated before their files go.
  ModelSessionRegistry::global().invalidate_model(model_id);
  return uninstall_model_in_dir(app_models_dir(), model_id);
}

Result<std::string> cmd_open_models_dir() {
  const fs::path dir = app_models_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err(message("创建模型目录失败: {}", os_error_text(ec.value())));
  // Showing the folder is the whole purpose here, so a file manager that fails makes the command
  // fail.
  QR_TRY(reveal_in_file_manager(dir.string()));
  return path_text(dir);
}

Status cmd_reveal_path(std::string path) { return reveal_in_file_manager(path); }

}  // namespace qr
