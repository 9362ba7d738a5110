// The per-document redaction pipeline: detection layers, overlap resolution, tokens, segments,
// per-layer counts and the terms only the models found.
#ifndef QR_REDACTOR_ENGINE_PIPELINE_H_
#define QR_REDACTOR_ENGINE_PIPELINE_H_

#include <memory>
#include <string>
#include <vector>

#include "domain/mapping.h"
#include "domain/results.h"
#include "redactor/engine/classifier.h"

namespace qr {

// The model layer has already decided which models are loaded (`models`), whether the heuristic
// baseline runs (`baseline_enabled`) and which warnings stand (`model_warnings`). Never fails: a
// model whose inference fails, or a dictionary that cannot be built, becomes a warning.
// `shared_groups`, when given, owns `groups`: the dictionary's sets are then found again for an
// unchanged dictionary without comparing its names.
BatchRedactionOutput redact_batch_internal(
    const std::vector<DocInput>& documents, const std::vector<std::string>& whitelist,
    const std::vector<DictGroup>& groups, const RuleConfig& rules, bool offline_model_enabled,
    bool baseline_enabled, const std::vector<LoadedModel>& models,
    std::vector<std::string> model_warnings,
    const std::shared_ptr<const std::vector<DictGroup>>& shared_groups = nullptr);

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_PIPELINE_H_
