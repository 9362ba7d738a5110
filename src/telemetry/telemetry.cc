/*
 * Keeps the in-memory security status behind one lock and writes it as JSON. The recording calls
 * change the shared status in a single write step and snapshot copies it out in a single read
 * step, so a reader sees the fields of one run together. Outbound URLs are reduced by
 * extract_domain before they are stored.
 */
#include "telemetry/telemetry.h"

#include <limits>

#include "domain/records_json.h"
#include "settings/utc_time.h"
#include "telemetry/url_host.h"

namespace qr {

void write_json(json::Writer& w, const OutboundRequestRecord& v) {
  w.begin_object();
  w.field("purpose", v.purpose);
  w.field("targetDomain", v.targetDomain);
  w.field("timestamp", v.timestamp);
  w.end_object();
}

void write_json(json::Writer& w, const SecurityStatus& v) {
  w.begin_object();
  w.field("outboundRequestCount", v.outboundRequestCount);
  w.field("recentOutboundRequests", v.recentOutboundRequests);
  w.field("activeModelName", v.activeModelName);
  w.field("activeBackend", v.activeBackend);
  w.field("lastRedactDurationMs", v.lastRedactDurationMs);
  w.field("lastLayerCounts", v.lastLayerCounts);
  w.end_object();
}

TelemetryState& TelemetryState::global() {
  // Left alive so that a thread still recording during process exit does not touch a destroyed
  // object.
  static auto* state = new TelemetryState();
  return *state;
}

void TelemetryState::record_outbound_request(const std::string& purpose, const std::string& url) {
  // Everything that can take time happens before the lock.
  OutboundRequestRecord record{purpose, extract_domain(url), current_utc_iso8601()};
  status_.write([&](SecurityStatus& s) {
    // The counter stays at its maximum instead of wrapping to 0.
    if (s.outboundRequestCount != std::numeric_limits<std::uint64_t>::max()) {
      ++s.outboundRequestCount;
    }
    auto& list = s.recentOutboundRequests;
    // Insert first, then cut: an eleventh entry pushes out the oldest, while the count above keeps
    // rising.
    list.insert(list.begin(), std::move(record));
    if (list.size() > kRecentOutboundLimit) list.resize(kRecentOutboundLimit);
  });
}

void TelemetryState::record_redaction_run(std::uint64_t duration_ms, LayerHitStats counts,
                                          std::string active_model_name,
                                          std::string active_backend) {
  status_.write([&](SecurityStatus& s) {
    s.lastRedactDurationMs = duration_ms;
    s.lastLayerCounts = counts;
    s.activeModelName = std::move(active_model_name);
    s.activeBackend = std::move(active_backend);
  });
}

SecurityStatus TelemetryState::snapshot() const {
  return status_.read([](const SecurityStatus& s) { return s; });
}

}  // namespace qr
