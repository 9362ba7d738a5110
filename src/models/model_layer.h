// The model layer of a redaction batch: which named-entity models to load from the user's
// choice, whether the heuristic baseline runs, and which warnings to show. A model that cannot
// run or load never stops the batch: it becomes a warning and the baseline takes its place.
#ifndef QR_MODELS_MODEL_LAYER_H_
#define QR_MODELS_MODEL_LAYER_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "domain/mapping.h"
#include "domain/results.h"
#include "models/hardware.h"
#include "models/session_registry.h"
#include "redactor/engine/classifier.h"

namespace qr {

struct ModelLayerChoice {
  std::vector<LoadedModel> models;  // in the order of the enabled ids
  bool baseline_enabled = false;
  std::vector<std::string> warnings;
};

// Decides the models, the baseline switch and the warnings. Loads through `registry`, which
// keeps the classifiers for later batches.
ModelLayerChoice choose_batch_models(const RuleConfig& rules, bool offline_model_enabled,
                                     const std::vector<std::string>& enabled_ids,
                                     const std::filesystem::path& models_dir,
                                     const ProviderPlan& plan, ModelSessionRegistry& registry);

// The engine's entry point for a redaction: the choice above, then the pipeline. Never fails.
// `shared_groups` and `prior_mappings` as for `redact_batch_internal`.
BatchRedactionOutput redact_batch_with_models(
    const std::vector<DocInput>& documents, const std::vector<std::string>& whitelist,
    const std::vector<DictGroup>& groups, const RuleConfig& rules, bool offline_model_enabled,
    const std::vector<std::string>& enabled_ids, const std::filesystem::path& models_dir,
    const ProviderPlan& plan, ModelSessionRegistry& registry = ModelSessionRegistry::global(),
    const std::shared_ptr<const std::vector<DictGroup>>& shared_groups = nullptr,
    const std::vector<MappingEntry>* prior_mappings = nullptr);

}  // namespace qr

#endif  // QR_MODELS_MODEL_LAYER_H_
