// The security status: how many outbound requests the application made since start, the latest
// ten of them, and what the last redaction run did. In memory only; every launch starts empty.
#ifndef QR_TELEMETRY_TELEMETRY_H_
#define QR_TELEMETRY_TELEMETRY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "domain/json_writer.h"
#include "domain/results.h"

namespace qr {

struct OutboundRequestRecord {
  std::string purpose;
  std::string targetDomain;
  std::string timestamp;

  friend bool operator==(const OutboundRequestRecord&, const OutboundRequestRecord&) = default;
};

struct SecurityStatus {
  std::uint64_t outboundRequestCount = 0;
  std::vector<OutboundRequestRecord> recentOutboundRequests;  // newest first, at most 10
  std::string activeModelName;
  std::string activeBackend;
  std::optional<std::uint64_t> lastRedactDurationMs;
  LayerHitStats lastLayerCounts;

  friend bool operator==(const SecurityStatus&, const SecurityStatus&) = default;
};

// Compact JSON reply of the security-status command; `lastRedactDurationMs` is null until the
// first run. Nothing reads these records back.
void write_json(json::Writer& w, const OutboundRequestRecord& v);
void write_json(json::Writer& w, const SecurityStatus& v);

inline constexpr std::size_t kRecentOutboundLimit = 10;

// Purpose labels of the callers that reach the network.
inline constexpr char kPurposeModelManifest[] = "模型清单拉取";
inline constexpr char kPurposeModelDownload[] = "模型下载";
inline constexpr char kPurposeUpdateCheck[] = "更新检查";
inline constexpr char kPurposeUpdateDownload[] = "更新包下载";

// Thread rule: any thread may record and take snapshots at once (the network callers and the
// redaction worker record while the page reads); each call is one short step under the lock of
// `status_`.
class TelemetryState {
 public:
  // The one instance of the process, created on first use and never destroyed.
  static TelemetryState& global();

  TelemetryState() = default;
  explicit TelemetryState(SecurityStatus initial) : status_(std::move(initial)) {}

  void record_outbound_request(const std::string& purpose, const std::string& url);
  void record_redaction_run(std::uint64_t duration_ms, LayerHitStats counts,
                            std::string active_model_name, std::string active_backend);
  SecurityStatus snapshot() const;

  // Test hook: as if an operation had failed while holding the lock.
  void mark_broken_for_test() { status_.mark_broken_for_test(); }

 private:
  Guarded<SecurityStatus> status_;
};

}  // namespace qr

#endif  // QR_TELEMETRY_TELEMETRY_H_
