// What killed or failed model installations leave in the models folder, removed at start-up:
// staging folders in `.staging` (a whole copy of a package each, never used again) and partial
// downloads in `.downloads`. Only our own names, only entries owned by the user and reached
// without a link, only those nothing touched for an hour (younger ones may belong to a second
// window), and never one of a model that is downloading now.
//
// A backup that a killed swap left in `.staging` while the model's folder is gone is the
// installed model itself: it is put back rather than removed.
//
// Thread rule: runs on any thread; it takes the download manager's lock for each model it
// touches (`ModelDownloadManager::run_if_idle`), so a download cannot start on an entry being
// removed.
#ifndef QR_MODELS_MODEL_LEFTOVERS_H_
#define QR_MODELS_MODEL_LEFTOVERS_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/stale_files.h"
#include "models/model_downloader.h"

namespace qr {

// A staging entry's model: "{id}-{uuid}" (a staging folder) or "{id}-backup-{uuid}" (the folder
// a swap moved aside). None for any other name.
struct StagingName {
  std::string model_id;
  bool backup = false;
};
std::optional<StagingName> parse_staging_name(std::string_view name);

// A `.downloads` entry's model: "{id}.part" (a single file) or "{id}" (a package folder).
std::optional<std::string> download_leftover_model(std::string_view name);

// Answers how many entries were removed or put back.
int remove_model_leftovers(const std::filesystem::path& models_dir, ModelDownloadManager& manager,
                           std::chrono::seconds min_age = kStaleTempAge);

}  // namespace qr

#endif  // QR_MODELS_MODEL_LEFTOVERS_H_
