/*
 * Passes one vector of rows through three steps: the built-in definitions, the download data
 * written into them in place, then the folder scan that takes the vector over.
 */
#include "models/model_catalog.h"

#include <optional>
#include <string>

#include "models/model_adapter.h"
#include "models/model_sources.h"
#include "settings/app_data_dir.h"
#include "settings/settings_store.h"

namespace qr {

std::vector<OfflineModelInfo> builtin_model_catalog() {
  std::optional<std::string> custom;
  if (auto settings = load_settings()) custom = settings->customModelSourceUrl;
  auto rows = default_model_definitions();
  apply_download_manifest_to_catalog(rows, custom);
  return scan_catalog_in_dir(default_app_data_dir() / "models", std::move(rows));
}

}  // namespace qr
