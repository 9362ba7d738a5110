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
//
// Tokens stay what they were shown as for the whole session. With `sharedMapping` on,
// `prior_mappings` (the entries shown earlier, may be null) seeds the batch's table; with it
// off, each document's own `priorMappings` seeds that document's table (MappingTable::seed):
// a seeded original found again keeps its token, and numbering goes on after the highest seeded
// number of each category, still stepping over numbers the batch's texts show as tokens.
//
// With `sharedMapping` on, every original of the table (the seeded ones and every text any
// layer found in any document, whitelisted ones never) is replaced wherever it stands in any
// document of the batch, as the export re-applies them (Spreader); with it off, a document's
// own seeded originals are replaced wherever they stand in it, and documents stay independent.
// A single document without seeds is redacted as its layers find it.
//
// `globalMappings`: the shared table's entries in minting order; when seeded, the entries the
// batch used, in the order first used (a seed no document holds is not repeated back); without
// a shared table, the first entry of each token over the documents' lists.
BatchRedactionOutput redact_batch_internal(
    const std::vector<DocInput>& documents, const std::vector<std::string>& whitelist,
    const std::vector<DictGroup>& groups, const RuleConfig& rules, bool offline_model_enabled,
    bool baseline_enabled, const std::vector<LoadedModel>& models,
    std::vector<std::string> model_warnings,
    const std::shared_ptr<const std::vector<DictGroup>>& shared_groups = nullptr,
    const std::vector<MappingEntry>* prior_mappings = nullptr);

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_PIPELINE_H_
