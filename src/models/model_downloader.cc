/*
 * Hands out download slots and paces progress reports. A slot is an entry in a registry shared by
 * the manager and its guards: acquiring one inserts a token under the lock, and destroying the
 * returned guard erases it, so the caller must keep the guard for as long as the download runs.
 * Once the registry is marked broken, no slot is granted or freed. The throttle is separate and
 * takes no lock, and `start` must come before its chunks.
 */
#include "models/model_downloader.h"

#include <cassert>

#include "base/message.h"

namespace qr {

DownloadSlotGuard::DownloadSlotGuard(std::string model_id,
                                     std::shared_ptr<DownloadRegistry> registry)
    : model_id_(std::move(model_id)), registry_(std::move(registry)) {}

DownloadSlotGuard::~DownloadSlotGuard() {
  if (!registry_) return;  // moved from
  std::lock_guard lock(registry_->mu);
  // The slot stays occupied here: a map that failed part-way is no longer modified.
  if (registry_->broken) return;
  registry_->active.erase(model_id_);
}

ModelDownloadManager::ModelDownloadManager() : active_(std::make_shared<DownloadRegistry>()) {}

Result<std::pair<DownloadSlotGuard, CancellationToken>> ModelDownloadManager::acquire_slot(
    std::string_view model_id) {
  std::lock_guard lock(active_->mu);
  if (active_->broken) return Err("下载管理器状态锁异常");
  // Tested before the limit, so a repeated start gets the duplicate message even when both slots
  // are taken.
  if (active_->active.contains(model_id)) {
    return Err(message("模型 {} 正在下载中，请勿重复启动", model_id));
  }
  if (active_->active.size() >= kMaxConcurrentDownloads) {
    return Err(message("同时最多支持 {} 个模型下载任务，请等待当前任务完成后重试",
                       kMaxConcurrentDownloads));
  }
  CancellationToken token;
  try {
    active_->active.emplace(std::string(model_id), token);
  } catch (...) {
    // The map may be half-updated: refuse every later change rather than trust it.
    active_->broken = true;
    return Err("下载管理器状态锁异常");
  }
  assert(active_->active.size() <= kMaxConcurrentDownloads);
  // The map keeps one copy of the token and the caller gets another; `cancel` reaches the running
  // download through the map's copy.
  return std::pair<DownloadSlotGuard, CancellationToken>(
      DownloadSlotGuard(std::string(model_id), active_), token);
}

bool ModelDownloadManager::cancel(std::string_view model_id) {
  std::lock_guard lock(active_->mu);
  if (active_->broken) return false;
  const auto it = active_->active.find(model_id);
  if (it == active_->active.end()) return false;
  // The entry stays in the map: the slot is freed only when the download drops its guard, so the
  // model still counts as downloading until then.
  it->second.cancel();
  return true;
}

bool ModelDownloadManager::is_downloading(std::string_view model_id) {
  std::lock_guard lock(active_->mu);
  return active_->active.contains(model_id);
}

bool ModelDownloadManager::run_if_idle(std::string_view model_id, const std::function<void()>& fn) {
  std::lock_guard lock(active_->mu);
  if (active_->broken || active_->active.contains(model_id)) return false;
  fn();
  return true;
}

void ModelDownloadManager::cancel_all() {
  std::lock_guard lock(active_->mu);
  if (active_->broken) return;
  for (auto& [id, token] : active_->active) token.cancel();
}

ModelDownloadManager& global_download_manager() {
  // Never deleted, so worker threads still running at process exit cannot meet a destroyed
  // manager.
  static auto* manager = new ModelDownloadManager;
  return *manager;
}

void write_json(json::Writer& w, const ModelDownloadProgress& v) {
  w.begin_object();
  w.field("modelId", v.modelId);
  w.field("downloadedBytes", v.downloadedBytes);
  w.field("totalBytes", v.totalBytes);
  w.field("speedBytesPerSec", v.speedBytesPerSec);
  w.key("stage");
  w.string_value(json_name(v.stage));
  w.field("error", v.error);
  w.end_object();
}

void emit_progress(const ProgressCallback& callback, std::string_view model_id,
                   std::uint64_t downloaded, std::optional<std::uint64_t> total,
                   std::uint64_t speed, DownloadStage stage, std::optional<std::string> error) {
  if (!callback) return;
  callback(ModelDownloadProgress{std::string(model_id), downloaded, total, speed, stage,
                                 std::move(error)});
}

ProgressThrottle::ProgressThrottle(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void ProgressThrottle::start() {
  stream_start_ = clock_();
  last_report_ = stream_start_;
  bytes_ = 0;
}

std::optional<std::uint64_t> ProgressThrottle::on_chunk(std::uint64_t bytes) {
  bytes_ += bytes;
  const auto now = clock_();
  // Bytes of a skipped chunk are already counted. With chunks at 50 ms and 90 ms after the start,
  // the first yields nothing and the second reports a speed covering both.
  if (now - last_report_ < std::chrono::milliseconds(80)) return std::nullopt;
  last_report_ = now;
  return speed(now);
}

std::uint64_t ProgressThrottle::finish() const { return speed(clock_()); }

std::uint64_t ProgressThrottle::speed(std::chrono::steady_clock::time_point now) const {
  const double s = std::chrono::duration<double>(now - stream_start_).count();
  // An average since the stream began, not a momentary rate: 3,000,000 bytes after 1.5 s gives
  // 2,000,000. At 0.1 ms or less the byte count itself is returned, which avoids dividing by zero.
  if (s > 0.0001) return static_cast<std::uint64_t>(static_cast<double>(bytes_) / s);
  return bytes_;
}

}  // namespace qr
