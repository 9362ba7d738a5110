// The two update operations the page starts: check (and, when asked, download and verify the
// package at once), and install the pending update, then restart. They see the application
// only through `UpdateHost`, and the network and the installation only through an `Updater`
// from the factory, so both run the same against the real component and a scripted one.
#ifndef QR_UPDATER_UPDATE_FLOW_H_
#define QR_UPDATER_UPDATE_FLOW_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "updater/update_manager.h"
#include "updater/updater.h"

namespace qr {

struct UpdateHost {
  PublishFn publish;
  // Ends the application through its normal exit sequence and starts it again.
  std::function<void()> restart;
  // Records a network access in the security status, before it is made.
  std::function<void(const std::string& purpose, const std::string& url)> record_request;
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
};

// A null updater: this build has no update endpoint, and both operations answer kNoSelfUpdate.
using UpdaterFactory = std::function<Result<std::unique_ptr<Updater>>()>;

// Progress reports while a package arrives: one per 80 ms at most.
inline constexpr std::chrono::milliseconds kUpdateProgressInterval{80};

UpdateStatus check_for_update(UpdateManager& manager, bool strict_offline, bool auto_download,
                              const UpdateHost& host, const UpdaterFactory& make_updater);

// Answers only on failure: a successful installation restarts the application.
Status install_ready_update(UpdateManager& manager, bool strict_offline, const UpdateHost& host,
                            const UpdaterFactory& make_updater);

}  // namespace qr

#endif  // QR_UPDATER_UPDATE_FLOW_H_
