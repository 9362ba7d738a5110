// The two texts the security popover shows about the local engine: which model or models are in
// use, and which execution back end runs them. Made from what a batch really used (run labels)
// or, before the first batch, from the preferences (default labels).
#ifndef QR_TELEMETRY_ENGINE_LABELS_H_
#define QR_TELEMETRY_ENGINE_LABELS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_settings.h"
#include "domain/model_records.h"
#include "domain/results.h"
#include "telemetry/telemetry.h"

namespace qr {

inline constexpr char kNoModelLabel[] = "未启用模型";
inline constexpr char kCpuLabel[] = "CPU";
inline constexpr std::string_view kBaselineLabelModelId = "tessfold";

struct EngineLabels {
  std::string model;
  std::string backend;

  friend bool operator==(const EngineLabels&, const EngineLabels&) = default;
};

// Built only when a label needs it: a catalogue build scans the models folder.
using ModelCatalogFn = std::function<std::vector<OfflineModelInfo>()>;
// Resolves a compute preference on this host (a hardware probe).
using AccelerationFn = std::function<std::vector<ExecutionProviderKind>(ComputePreference)>;

// Names of the ids, in id order, that have an installed, engine-ready catalogue row.
std::vector<std::string> enabled_model_names(const std::vector<std::string>& ids,
                                             const std::vector<OfflineModelInfo>& catalog);
std::string model_label(const std::vector<std::string>& names);
std::string_view provider_label(ExecutionProviderKind kind);

EngineLabels derive_run_engine_labels(bool offline_model_enabled,
                                      const std::vector<std::string>& model_ids,
                                      const std::vector<ActiveModelBackendInfo>& backends,
                                      const ModelCatalogFn& catalog);

// `onnx_chain` gives the ONNX provider chain of a preference; it is called at most once.
EngineLabels derive_default_engine_labels(const AppSettings& settings,
                                          const ModelCatalogFn& catalog,
                                          const AccelerationFn& onnx_chain);

// The record's snapshot with an empty label filled from the preferences; the record is unchanged.
SecurityStatus snapshot_with_context(const TelemetryState& state, const AppSettings& settings,
                                     const ModelCatalogFn& catalog,
                                     const AccelerationFn& onnx_chain);

}  // namespace qr

#endif  // QR_TELEMETRY_ENGINE_LABELS_H_
