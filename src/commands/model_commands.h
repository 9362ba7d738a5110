// The page commands of the local models: the catalogue, download (a task whose progress reaches
// the page as "model-download-progress" events), cancel, offline import, uninstall, and showing
// the models folder or any path in the file manager.
#ifndef QR_COMMANDS_MODEL_COMMANDS_H_
#define QR_COMMANDS_MODEL_COMMANDS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "base/result.h"
#include "domain/model_records.h"

namespace qr {

std::vector<OfflineModelInfo> cmd_list_models();
std::vector<OfflineModelInfo> cmd_rescan_models();
Result<std::string> cmd_download_model(AppHandle& app, std::string model_id);
Result<bool> cmd_cancel_model_download(std::string model_id);
Result<std::string> cmd_import_offline_model(std::string model_id, std::string source_path);
Status cmd_uninstall_model(std::string model_id);
Result<std::string> cmd_open_models_dir();
Status cmd_reveal_path(std::string path);

// `<data>/models`.
std::filesystem::path app_models_dir();

}  // namespace qr

#endif  // QR_COMMANDS_MODEL_COMMANDS_H_
