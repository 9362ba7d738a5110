// The bookkeeping half of model downloads: the process-wide registry of running downloads (two
// at once, never two of one model), cancellation tokens, the progress record and its event, and
// the rule that limits progress reports while bytes arrive.
#ifndef QR_MODELS_MODEL_DOWNLOADER_H_
#define QR_MODELS_MODEL_DOWNLOADER_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/cancellation.h"
#include "base/result.h"
#include "domain/json_writer.h"

namespace qr {

// The running downloads, shared by the manager and the slot guards (a guard may outlive the
// manager's call that made it). `mu` guards the other members.
struct DownloadRegistry {
  std::mutex mu;
  bool broken = false;  // an operation failed part-way under the lock; stays set
  std::map<std::string, CancellationToken, std::less<>> active;
};

// Owned by a running download; its destruction frees the model's slot.
class DownloadSlotGuard {
 public:
  DownloadSlotGuard(std::string model_id, std::shared_ptr<DownloadRegistry> registry);
  DownloadSlotGuard(DownloadSlotGuard&& other) noexcept = default;
  DownloadSlotGuard& operator=(DownloadSlotGuard&&) = delete;
  DownloadSlotGuard(const DownloadSlotGuard&) = delete;
  DownloadSlotGuard& operator=(const DownloadSlotGuard&) = delete;
  ~DownloadSlotGuard();

  const std::string& model_id() const { return model_id_; }

 private:
  std::string model_id_;
  std::shared_ptr<DownloadRegistry> registry_;
};

inline constexpr std::uint64_t kMaxConcurrentDownloads = 2;

// Thread rule: every call may run from any threads at once, and a slot guard may be destroyed
// on any thread. Each call holds the registry's lock for its own bookkeeping only (run_if_idle
// also while `fn` runs); the downloads themselves run outside it, on their own threads.
class ModelDownloadManager {
 public:
  ModelDownloadManager();

  Result<std::pair<DownloadSlotGuard, CancellationToken>> acquire_slot(std::string_view model_id);
  // True when a download of the model was registered (its token is now cancelled).
  bool cancel(std::string_view model_id);
  void cancel_all();
  // Whether a download of the model holds a slot.
  bool is_downloading(std::string_view model_id);
  // Runs `fn` unless a download of the model holds a slot (or the registry is broken), and
  // answers whether it ran. `fn` runs with the registry's lock held, so no download of the model
  // can start meanwhile: it must be short (removing a leftover) and must not call the manager.
  bool run_if_idle(std::string_view model_id, const std::function<void()>& fn);

  // The process-wide strict offline switch, set by saving the preferences before running
  // downloads are cancelled; a download checks it again once it holds its slot, so none can
  // slip through between reading the preferences and taking the slot.
  void set_strict_offline(bool on) { strict_offline_.store(on); }
  bool strict_offline() const { return strict_offline_.load(); }

 private:
  std::shared_ptr<DownloadRegistry> active_;
  std::atomic<bool> strict_offline_{false};
};

// The single manager of the process, created on first use and never destroyed.
ModelDownloadManager& global_download_manager();

enum class DownloadStage : std::uint8_t {
  downloading,
  verifying,
  extracting,
  done,
  error,
  cancelled
};

inline constexpr std::string_view json_name(DownloadStage s) {
  constexpr std::array<std::string_view, 6> names = {"downloading", "verifying", "extracting",
                                                     "done",        "error",     "cancelled"};
  return names[static_cast<std::size_t>(s)];
}

struct ModelDownloadProgress {
  std::string modelId;
  std::uint64_t downloadedBytes = 0;
  std::optional<std::uint64_t> totalBytes;
  std::uint64_t speedBytesPerSec = 0;
  DownloadStage stage = DownloadStage::downloading;
  std::optional<std::string> error;

  friend bool operator==(const ModelDownloadProgress&, const ModelDownloadProgress&) = default;
};

void write_json(json::Writer& w, const ModelDownloadProgress& v);

// The page event that carries each progress record.
inline constexpr char kModelDownloadProgressEvent[] = "model-download-progress";

// Supplied by the shell; runs on the download's worker thread, so the shell must hop to its
// main loop before touching the page. Delivery failures are its own business.
using ProgressCallback = std::function<void(ModelDownloadProgress)>;

void emit_progress(const ProgressCallback& callback, std::string_view model_id,
                   std::uint64_t downloaded, std::optional<std::uint64_t> total,
                   std::uint64_t speed, DownloadStage stage, std::optional<std::string> error);

// The report rate of one streaming response: an opening report, then at most one per 80 ms
// while chunks arrive, then a closing one. The clock is injectable for tests.
class ProgressThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ProgressThrottle(Clock clock = {});

  // The response starts streaming: restarts both clocks and the byte counter. Always report
  // (speed 0).
  void start();
  // A chunk was written: the speed to report, or none when the last report is too recent.
  std::optional<std::uint64_t> on_chunk(std::uint64_t bytes);
  // The response ended: the speed of the closing report (always sent).
  std::uint64_t finish() const;

 private:
  std::uint64_t speed(std::chrono::steady_clock::time_point now) const;

  Clock clock_;
  std::chrono::steady_clock::time_point stream_start_{};
  std::chrono::steady_clock::time_point last_report_{};
  std::uint64_t bytes_ = 0;
};

}  // namespace qr

#endif  // QR_MODELS_MODEL_DOWNLOADER_H_
