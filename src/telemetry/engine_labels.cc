/*
 * Turns model ids and execution providers into the two display texts for the local engine. Both
 * derive functions filter the ids through the catalogue to rows that are installed and
 * engine-ready, join the names into one model text, and then choose a backend text: from the
 * backends a run reported, or from the head of the provider chain for the preferences. The
 * catalogue and the chain come in as callbacks, called only after the cheap checks on the settings
 * have passed. snapshot_with_context uses the default labels only to fill what the recorded status
 * leaves empty.
 */
#include "telemetry/engine_labels.h"

#include <algorithm>

#include "base/message.h"

namespace qr {
namespace {

// The pointer aims into `catalog`, so it is valid only while the caller keeps that vector alive
// and unchanged. When an id occurs twice the first row decides, even if a later one is ready.
const OfflineModelInfo* ready_row(std::string_view id,
                                  const std::vector<OfflineModelInfo>& catalog) {
  const auto it = std::find_if(catalog.begin(), catalog.end(),
                               [&](const OfflineModelInfo& row) { return row.id == id; });
  if (it == catalog.end() || !it->installed || !it->engineReady) return nullptr;
  return &*it;
}

}  // namespace

std::vector<std::string> enabled_model_names(const std::vector<std::string>& ids,
                                             const std::vector<OfflineModelInfo>& catalog) {
  std::vector<std::string> names;
  for (const auto& id : ids) {
    if (const auto* row = ready_row(id, catalog)) names.push_back(row->name);
  }
  return names;
}

std::string model_label(const std::vector<std::string>& names) {
  if (names.empty()) return kNoModelLabel;
  if (names.size() == 1) return names.front();
  // Names A, B and C give "A 等 3 个模型": the count includes the one that is named.
  return message("{} 等 {} 个模型", names.front(), names.size());
}

std::string_view provider_label(ExecutionProviderKind kind) {
  switch (kind) {
    case ExecutionProviderKind::coreml:
      return "CoreML";
    case ExecutionProviderKind::metal:
      return "Metal";
    case ExecutionProviderKind::directml:
      return "DirectML";
    case ExecutionProviderKind::cuda:
      return "CUDA";
    case ExecutionProviderKind::cpu:
      break;
  }
  return kCpuLabel;
}

EngineLabels derive_run_engine_labels(bool offline_model_enabled,
                                      const std::vector<std::string>& model_ids,
                                      const std::vector<ActiveModelBackendInfo>& backends,
                                      const ModelCatalogFn& catalog) {
  if (!offline_model_enabled || model_ids.empty()) return {kNoModelLabel, kNoModelLabel};
  const auto names = enabled_model_names(model_ids, catalog());
  EngineLabels labels{model_label(names), ""};
  if (backends.empty()) {
    // A run that reported no backend is labelled CPU if it had a ready model.
    labels.backend = names.empty() ? kNoModelLabel : kCpuLabel;
    return labels;
  }
  // CoreML, CoreML, CPU gives "CoreML / CPU", while CPU, Metal, CPU keeps all three entries.
  std::string_view previous;
  for (const auto& b : backends) {
    const auto text = provider_label(b.activeProvider);
    if (text == previous) continue;  // only neighbours collapse
    if (!labels.backend.empty()) labels.backend += " / ";
    labels.backend += text;
    previous = text;
  }
  return labels;
}

EngineLabels derive_default_engine_labels(const AppSettings& settings,
                                          const ModelCatalogFn& catalog,
                                          const AccelerationFn& onnx_chain) {
  if (!settings.offlineModelEnabled || settings.enabledModelIds.empty()) {
    return {kNoModelLabel, kNoModelLabel};
  }
  const auto rows = catalog();
  const auto names = enabled_model_names(settings.enabledModelIds, rows);
  if (names.empty()) return {kNoModelLabel, kNoModelLabel};
  EngineLabels labels{model_label(names), kCpuLabel};
  for (const auto& id : settings.enabledModelIds) {
    // The first ready model other than the baseline decides, and the break keeps the chain from
    // being resolved again. With only the baseline ready, or an empty chain, the CPU label set
    // above stays.
    if (id == kBaselineLabelModelId || !ready_row(id, rows)) continue;
    const auto chain = onnx_chain(settings.computePreference);
    if (!chain.empty()) labels.backend = provider_label(chain.front());
    break;
  }
  return labels;
}

SecurityStatus snapshot_with_context(const TelemetryState& state, const AppSettings& settings,
                                     const ModelCatalogFn& catalog,
                                     const AccelerationFn& onnx_chain) {
  SecurityStatus status = state.snapshot();
  if (status.activeModelName.empty() || status.activeBackend.empty()) {
    auto labels = derive_default_engine_labels(settings, catalog, onnx_chain);
    // Each field is tested again on its own, so a recorded label is not replaced when just the
    // other one is empty.
    if (status.activeModelName.empty()) status.activeModelName = std::move(labels.model);
    if (status.activeBackend.empty()) status.activeBackend = std::move(labels.backend);
  }
  return status;
}

}  // namespace qr
