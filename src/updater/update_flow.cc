/*
 * Drives a check or an installation by moving a pending update between the manager and an updater
 * made afresh for each run. A check hands its outcome to the manager, which stores and publishes
 * it; an installation takes the pending update out, fetches the bytes if the check did not, and
 * puts it back on failure. Each network access is recorded before it is made, and downloads in
 * both paths report through the same throttled counter.
 */
#include "updater/update_flow.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "base/message.h"
#include "telemetry/telemetry.h"

namespace qr {
namespace {

constexpr std::string_view kBuildFailed = "初始化更新器失败: {}";
constexpr std::string_view kCheckFailed = "检查更新失败: {}";
constexpr std::string_view kDownloadFailed = "下载或校验更新包失败: {}";
constexpr std::string_view kInstallFailed = "安装更新失败: {}";
constexpr char kNothingPending[] = "当前没有已就绪的更新包可安装";
constexpr char kOfflineNoDownload[] = "当前已开启严格纯离线模式，无法下载更新包";

ReleaseInfo release_of(const PendingUpdate& p) {
  return ReleaseInfo{p.version, p.notes, p.packageUrl, p.signature};
}

// The received count and announced total of one package download, reported at most every
// 80 ms. In the check the two callbacks could share it across threads, so it is safe to.
class ProgressReporter {
 public:
  // `host` is kept by reference and must outlive the reporter. The interval counts from
  // construction, so the callers publish a zero count themselves before creating it.
  ProgressReporter(UpdateManager& manager, const UpdateHost& host, std::string version)
      : manager_(manager), host_(host), version_(std::move(version)), last_(host.now()) {}

  void on_piece(std::size_t length, std::optional<std::uint64_t> total) {
    std::uint64_t before = received_.load();
    std::uint64_t after = 0;
    // The sum stops at UINT64_MAX instead of wrapping. When another thread has changed the count,
    // the exchange reloads `before` and the sum is made again, so no piece is lost.
    do {
      after = before > UINT64_MAX - length ? UINT64_MAX : before + length;
    } while (!received_.compare_exchange_weak(before, after));
    std::optional<std::uint64_t> known;
    bool report = false;
    {
      std::lock_guard lock(mu_);
      // A piece without a total keeps the last one announced.
      if (total) total_ = total;
      known = total_;
      const auto now = host_.now();
      // With pieces at 30, 80 and 100 ms after the start, only the one at 80 reports; the next
      // report needs 160 or later.
      if (now - last_ >= kUpdateProgressInterval) {
        last_ = now;
        report = true;
      }
    }
    if (report) manager_.report_downloading(version_, after, known, host_.publish);
  }

  void on_finished() {
    std::optional<std::uint64_t> known;
    {
      std::lock_guard lock(mu_);
      known = total_;
    }
    const std::uint64_t received = received_.load();
    // Ignores the interval so the last count gets out, and uses the received count as the total
    // when none was announced.
    manager_.report_downloading(version_, received, known ? known : received, host_.publish);
  }

 private:
  UpdateManager& manager_;
  const UpdateHost& host_;
  std::string version_;
  std::atomic<std::uint64_t> received_{0};
  // State below is guarded by mu_; the report itself is made outside it.
  std::mutex mu_;
  std::optional<std::uint64_t> total_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

UpdateStatus check_for_update(UpdateManager& manager, bool strict_offline, bool auto_download,
                              const UpdateHost& host, const UpdaterFactory& make_updater) {
  // The manager runs this body only when strict offline is off and no other check is running. A
  // returned string becomes the error status, a monostate means up to date.
  return manager.check_with(strict_offline, host.publish, [&]() -> UpdateCheckOutcome {
    auto updater = make_updater();
    if (!updater) return {message(kBuildFailed, updater.error())};
    if (!*updater) return {std::string(kNoSelfUpdate)};
    host.record_request(kPurposeUpdateCheck, (*updater)->endpoint());
    auto found = (*updater)->check();
    if (!found) return {message(kCheckFailed, found.error())};
    if (!*found) return {std::monostate{}};
    const ReleaseInfo& release = **found;
    // The bytes start out unset; without the automatic download they stay so, and the installation
    // fetches them.
    PendingUpdate pending{release.version, release.notes, release.url, release.signature, {}};
    if (!auto_download) return {UpdateCheckOutcome::Found{release.version, release.notes, pending}};

    manager.report_downloading(release.version, 0, std::nullopt, host.publish);
    ProgressReporter progress(manager, host, release.version);
    host.record_request(kPurposeUpdateDownload, release.url);
    auto bytes = (*updater)->download(
        release, [&](std::size_t n, std::optional<std::uint64_t> t) { progress.on_piece(n, t); },
        [&] { progress.on_finished(); });
    if (!bytes) return {message(kDownloadFailed, bytes.error())};
    pending.bytes = std::move(*bytes);
    return {UpdateCheckOutcome::Found{release.version, release.notes, std::move(pending)}};
  });
}

Status install_ready_update(UpdateManager& manager, bool strict_offline, const UpdateHost& host,
                            const UpdaterFactory& make_updater) {
  // Taking the update out first means a second call made meanwhile finds nothing and cannot
  // install the same package again.
  std::optional<PendingUpdate> pending = manager.take_pending();
  if (!pending) return Err(std::string(kNothingPending));

  // Restores the update before publishing the error, so whoever reacts to that status can already
  // retry.
  auto fail = [&](std::string text, PendingUpdate back) -> Status {
    manager.restore_pending(std::move(back));
    manager.set_status(update_status::Error{text}, host.publish);
    return Err(std::move(text));
  };

  // Offline mode blocks only the download: an update whose bytes are already here goes on to
  // install.
  if (!pending->bytes && strict_offline) {
    manager.restore_pending(std::move(*pending));
    manager.set_status(update_status::BlockedByOfflineMode{}, host.publish);
    return Err(std::string(kOfflineNoDownload));
  }
  auto updater = make_updater();
  if (!updater) return fail(message(kBuildFailed, updater.error()), std::move(*pending));
  if (!*updater) return fail(kNoSelfUpdate, std::move(*pending));
  // A separate copy, so the release stays usable whatever happens to `pending`.
  const ReleaseInfo release = release_of(*pending);

  if (!pending->bytes) {
    manager.report_downloading(release.version, 0, std::nullopt, host.publish);
    ProgressReporter progress(manager, host, release.version);
    host.record_request(kPurposeUpdateDownload, release.url);
    auto bytes = (*updater)->download(
        release, [&](std::size_t n, std::optional<std::uint64_t> t) { progress.on_piece(n, t); },
        [] {});
    if (!bytes) return fail(message(kDownloadFailed, bytes.error()), std::move(*pending));
    // Stored in the pending update so that a failed installation puts the bytes back too, and a
    // retry skips the download.
    pending->bytes = std::move(*bytes);
  }
  if (auto installed = (*updater)->install(release, *pending->bytes); !installed) {
    return fail(message(kInstallFailed, installed.error()), std::move(*pending));
  }
  host.restart();
  return Ok();
}

}  // namespace qr
