// The model catalogue the page shows: the built-in rows with their download data (through the
// saved custom source) and what the models folder under the data folder holds. This is where the
// catalogue reads disk; the rules it applies are pure (`models/model_sources.h`,
// `models/model_adapter.h`).
#ifndef QR_MODELS_MODEL_CATALOG_H_
#define QR_MODELS_MODEL_CATALOG_H_

#include <vector>

#include "domain/model_records.h"

namespace qr {

// Reads the settings and scans the models folder on the calling thread. Never fails: unreadable
// settings count as no custom source, unreadable folders as empty.
std::vector<OfflineModelInfo> builtin_model_catalog();

}  // namespace qr

#endif  // QR_MODELS_MODEL_CATALOG_H_
