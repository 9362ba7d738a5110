/*
 * Gathers settings, hardware data and cached dictionary groups for the page commands and hands
 * them to the functions that do the work. The list commands answer one result per input, in input
 * order, so callers can pair them by index. Redaction has the longest path: dictionary groups
 * first, then settings and the provider plan, then the batch run, and last a telemetry record made
 * from its output. The dictionary cache, session registry and telemetry state are shared objects
 * reached through global(); the rest lives for one call.
 */
#include "commands/batch_commands.h"

#include <chrono>
#include <utility>

#include "formats/metadata_inspect.h"
#include "models/model_catalog.h"
#include "models/model_layer.h"
#include "models/session_registry.h"
#include "redactor/dictionary/parsed_dictionary_cache.h"
#include "restore/restore.h"
#include "settings/app_data_dir.h"
#include "settings/settings_store.h"
#include "telemetry/engine_labels.h"

namespace qr {
namespace {

// Adds up the per-document counts of each layer, since telemetry records one figure per run; a
// batch without results gives the defaults of LayerHitStats.
LayerHitStats layer_totals(const BatchRedactionOutput& out) {
  LayerHitStats totals;
  for (const auto& r : out.results) {
    totals.dictCount += r.layerStats.dictCount;
    totals.regexCount += r.layerStats.regexCount;
    totals.modelCount += r.layerStats.modelCount;
    totals.lowConfidenceCount += r.layerStats.lowConfidenceCount;
  }
  return totals;
}

std::vector<ExecutionProviderKind> host_onnx_chain(ComputePreference pref) {
  return detect_hardware_acceleration(pref).onnxProviderChain;
}

}  // namespace

std::string write_command_answer(const LoadFilesAnswer& answer) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& entry : answer.entries) {
    nlohmann::ordered_json item;
    if (entry) {
      item["Ok"] = to_json(*entry);
    } else {
      item["Err"] = entry.error();
    }
    out.push_back(std::move(item));
  }
  // Compact output. Error texts may carry bytes that are no UTF-8: the replace handler turns them
  // into U+FFFD, where the default one would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<OfflineModelInfo> current_model_catalog() { return builtin_model_catalog(); }

LoadFilesAnswer cmd_load_files(std::vector<PathText> paths) {
  LoadFilesAnswer answer;
  answer.entries.reserve(paths.size());
  // A failed load stays in its place as an error entry and does not stop the paths after it.
  for (const auto& p : paths) answer.entries.push_back(load_document(p.value));
  return answer;
}

BatchRedactionOutput cmd_redact_batch(RedactBatchRequest req) {
  const auto started = std::chrono::steady_clock::now();
  // The page sends the same dictionary text with every edit: read it once.
  const std::shared_ptr<const std::vector<DictGroup>> parsed =
      ParsedDictionaryCache::global().get(req.dictRaw, req.autoDictTerms);
  std::vector<DictGroup> with_session;
  if (!req.sessionTerms.empty()) {
    // The cached list is const and shared, so the session's groups go into a copy, after the
    // dictionary's own.
    with_session = *parsed;
    with_session.insert(with_session.end(), std::make_move_iterator(req.sessionTerms.begin()),
                        std::make_move_iterator(req.sessionTerms.end()));
  }
  // Moving the groups out leaves `sessionTerms` at its old size, so the empty() tests here and
  // below still tell which list is in use.
  const std::vector<DictGroup>& groups = req.sessionTerms.empty() ? *parsed : with_session;

  const AppSettings settings = load_settings_or_defaults().settings;
  // A list sent by the page wins even when empty; only an absent one falls back to the saved
  // settings. The reference stays valid because `req` and `settings` outlive it.
  const std::vector<std::string>& model_ids =
      req.enabledModelIds ? *req.enabledModelIds : settings.enabledModelIds;
  const ComputePreference preference = req.computePreference.value_or(settings.computePreference);
  const HardwareAccelerationInfo acceleration =
      resolve_hardware_acceleration(preference, detect_host_hardware_probe());
  const ProviderPlan plan = provider_plan(acceleration);
  // The cached pointer goes along only when `groups` is that very list; with session terms added
  // it would describe other groups, so null is passed.
  BatchRedactionOutput out = redact_batch_with_models(
      req.docs, req.whitelist, groups, req.rules, req.offlineModelEnabled, model_ids,
      default_app_data_dir() / "models", plan, ModelSessionRegistry::global(),
      req.sessionTerms.empty() ? parsed : nullptr,
      req.priorMappings ? &*req.priorMappings : nullptr);

  // Taken before the labels are derived, so the recorded time covers dictionary, settings,
  // hardware probe and redaction only.
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const auto duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  const EngineLabels labels = derive_run_engine_labels(
      req.offlineModelEnabled, model_ids, out.activeInferenceBackends, current_model_catalog);
  TelemetryState::global().record_redaction_run(duration_ms, layer_totals(out), labels.model,
                                                labels.backend);
  return out;
}

std::vector<DocRestoreResult> cmd_restore_batch(std::vector<RestoreDocRequest> docs) {
  std::vector<DocRestoreResult> results;
  results.reserve(docs.size());
  for (const auto& d : docs) {
    results.push_back(restore_document(d.docId, d.aiText, d.mappings, d.fuzzyConfirmed));
  }
  return results;
}

std::vector<DocumentMetadataSummary> cmd_inspect_documents_metadata(std::vector<PathText> paths) {
  std::vector<DocumentMetadataSummary> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.push_back(document_metadata_answer(p.value));
  return out;
}

HardwareAccelerationInfo cmd_get_hardware_info(std::optional<ComputePreference> preference) {
  // Settings are loaded only when the page names no preference.
  const ComputePreference pref =
      preference ? *preference : load_settings_or_defaults().settings.computePreference;
  return resolve_hardware_acceleration(pref, detect_host_hardware_probe());
}

SecurityStatus cmd_get_security_status() {
  const AppSettings settings = load_settings_or_defaults().settings;
  return snapshot_with_context(TelemetryState::global(), settings, current_model_catalog,
                               host_onnx_chain);
}

}  // namespace qr
