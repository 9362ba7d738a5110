// The updater's state: the status the page shows, the update a check found (with its verified
// package once downloaded) and the flag that keeps two checks from running at once. Every status
// change is published as the event "app-update-status".
#ifndef QR_UPDATER_UPDATE_MANAGER_H_
#define QR_UPDATER_UPDATE_MANAGER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/guarded.h"
#include "domain/json_writer.h"

namespace qr {

namespace update_status {
struct Idle {};
struct Checking {};
struct Downloading {
  std::string version;
  std::uint64_t downloadedBytes = 0;
  std::optional<std::uint64_t> totalBytes;
};
struct ReadyToInstall {
  std::string version;
  std::optional<std::string> notes;
};
struct UpToDate {};
struct BlockedByOfflineMode {};
struct Error {
  std::string message;
};
}  // namespace update_status

using UpdateStatus =
    std::variant<update_status::Idle, update_status::Checking, update_status::Downloading,
                 update_status::ReadyToInstall, update_status::UpToDate,
                 update_status::BlockedByOfflineMode, update_status::Error>;

namespace update_status {
// Declared here so argument-dependent lookup finds it for the variant.
void write_json(json::Writer& w, const UpdateStatus& v);
}  // namespace update_status

inline constexpr char kUpdateStatusEvent[] = "app-update-status";

// A release that a check found, and its package once downloaded and verified.
struct PendingUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::string packageUrl;
  std::string signature;
  std::optional<std::vector<std::uint8_t>> bytes;
};

// What a check produced: an error text, nothing newer, or a newer release.
struct UpdateCheckOutcome {
  struct Found {
    std::string version;
    std::optional<std::string> notes;
    PendingUpdate pending;
  };
  std::variant<std::string, std::monostate, Found> result;
};

using PublishFn = std::function<void(const UpdateStatus&)>;
using UpdateCheckFn = std::function<UpdateCheckOutcome()>;

// Thread rule: every call may run from any threads at once (the page's commands, the download
// worker). Each change of state is one short step under the lock of `state_`; `publish` and
// `check` run outside it, so a listener may read the status again, and check_with lets one
// check run at a time through the in-flight flag rather than by holding the lock.
class UpdateManager {
 public:
  UpdateStatus status() const;
  UpdateStatus set_status(UpdateStatus status, const PublishFn& publish);
  void report_downloading(std::string version, std::uint64_t downloaded,
                          std::optional<std::uint64_t> total, const PublishFn& publish);
  std::optional<PendingUpdate> take_pending();
  void restore_pending(PendingUpdate update);
  void on_strict_offline_enabled(const PublishFn& publish);
  // Runs `check` unless strict offline mode forbids it or a check is already running; always
  // yields a status, published before the in-flight flag is cleared.
  UpdateStatus check_with(bool strict_offline, const PublishFn& publish,
                          const UpdateCheckFn& check);

  void mark_broken_for_test() { state_.mark_broken_for_test(); }

 private:
  struct State {
    UpdateStatus status = update_status::Idle{};
    std::optional<PendingUpdate> pending;
    bool in_flight = false;
  };
  Guarded<State> state_;
};

// The one instance of the process, created on first use and never destroyed.
UpdateManager& global_updater();

UpdateStatus cmd_get_update_status();

}  // namespace qr

#endif  // QR_UPDATER_UPDATE_MANAGER_H_
