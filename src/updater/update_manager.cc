/*
 * Holds the update status, the pending release and the in-flight flag in one guarded state, and
 * announces status changes through the caller's publish function. Changes are made inside a write
 * and published after it, so the callback runs outside the guarded section. A check claims the
 * flag, runs the caller's function without holding the state, then stores the outcome in a single
 * write. The page's status command reads the same state through one process-wide manager.
 */
#include "updater/update_manager.h"

namespace qr {
namespace {

constexpr char kLockBroken[] = "更新器内部锁异常";

// Joins the lambdas into one visitor. With no catch-all among them, a new status kind fails to
// compile until it is handled here.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Clang 14 does not deduce aggregate template arguments by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

void update_status::write_json(json::Writer& w, const UpdateStatus& v) {
  w.begin_object();
  std::visit(
      Overloaded{
          [&](const update_status::Idle&) { w.field("kind", std::string("idle")); },
          [&](const update_status::Checking&) { w.field("kind", std::string("checking")); },
          [&](const update_status::Downloading& d) {
            w.field("kind", std::string("downloading"));
            w.field("version", d.version);
            w.field("downloadedBytes", d.downloadedBytes);
            w.field("totalBytes", d.totalBytes);
          },
          [&](const update_status::ReadyToInstall& r) {
            w.field("kind", std::string("ready_to_install"));
            w.field("version", r.version);
            w.field("notes", r.notes);
          },
          [&](const update_status::UpToDate&) { w.field("kind", std::string("up_to_date")); },
          [&](const update_status::BlockedByOfflineMode&) {
            w.field("kind", std::string("blocked_by_offline_mode"));
          },
          [&](const update_status::Error& e) {
            w.field("kind", std::string("error"));
            w.field("message", e.message);
          },
      },
      v);
  w.end_object();
}

UpdateStatus UpdateManager::status() const {
  return state_.read([](const State& s) { return s.status; });
}

UpdateStatus UpdateManager::set_status(UpdateStatus status, const PublishFn& publish) {
  // Copied rather than moved, because the same value is published and returned below.
  state_.write([&](State& s) { s.status = status; });
  publish(status);
  return status;
}

void UpdateManager::report_downloading(std::string version, std::uint64_t downloaded,
                                       std::optional<std::uint64_t> total,
                                       const PublishFn& publish) {
  set_status(update_status::Downloading{std::move(version), downloaded, total}, publish);
}

std::optional<PendingUpdate> UpdateManager::take_pending() {
  std::optional<PendingUpdate> out;
  state_.write([&](State& s) {
    out = std::move(s.pending);
    // Moving from an optional leaves it engaged, so without the reset a second take would get an
    // emptied update.
    s.pending.reset();
  });
  return out;
}

void UpdateManager::restore_pending(PendingUpdate update) {
  state_.write([&](State& s) { s.pending = std::move(update); });
}

void UpdateManager::on_strict_offline_enabled(const PublishFn& publish) {
  bool blocked = false;
  state_.write([&](State& s) {
    // A found (and maybe downloaded) release stays installable.
    if (std::holds_alternative<update_status::ReadyToInstall>(s.status)) return;
    // This also drops an update that a failed installation put back, since the status is then an
    // error and not ready to install.
    s.pending.reset();
    s.status = update_status::BlockedByOfflineMode{};
    blocked = true;
  });
  if (blocked) publish(update_status::BlockedByOfflineMode{});
}

UpdateStatus UpdateManager::check_with(bool strict_offline, const PublishFn& publish,
                                       const UpdateCheckFn& check) {
  if (strict_offline) return set_status(update_status::BlockedByOfflineMode{}, publish);

  bool started = false;
  UpdateStatus running;
  const bool sound = state_.write([&](State& s) {
    // Test and claim happen in one write, so of two simultaneous checks one starts and the other
    // returns the running status without publishing.
    if (s.in_flight) {
      running = s.status;
      return;
    }
    s.in_flight = true;
    s.status = update_status::Checking{};
    started = true;
  });
  // `started` alone could not tell a failed write from a busy manager, so the write's own result
  // is tested first.
  if (!sound) return set_status(update_status::Error{kLockBroken}, publish);
  if (!started) return running;
  publish(update_status::Checking{});

  // Clears the flag however the check ends, also when it throws.
  struct InFlightGuard {
    Guarded<State>& state;
    ~InFlightGuard() {
      state.write([](State& s) { s.in_flight = false; });
    }
  } guard{state_};

  // Runs outside any write, so progress reports made by the check can update the state.
  UpdateCheckOutcome outcome = check();
  UpdateStatus result;
  if (auto* error = std::get_if<std::string>(&outcome.result)) {
    result = update_status::Error{*error};
    // `pending` is left alone: a failed check does not discard a release found earlier.
    state_.write([&](State& s) { s.status = result; });
  } else if (std::holds_alternative<std::monostate>(outcome.result)) {
    result = update_status::UpToDate{};
    state_.write([&](State& s) {
      // No newer release exists, so an earlier pending one is dropped together with the status
      // change.
      s.pending.reset();
      s.status = result;
    });
  } else {
    auto& found = std::get<UpdateCheckOutcome::Found>(outcome.result);
    result = update_status::ReadyToInstall{found.version, found.notes};
    // Both fields change in one write, so a reader that sees the ready status does not find the
    // previous check's release behind it.
    state_.write([&](State& s) {
      s.pending = std::move(found.pending);
      s.status = result;
    });
  }
  // The in-flight flag is still set here and clears on return, so a check started from inside this
  // callback gets the current status back instead of running.
  publish(result);
  return result;
}

UpdateManager& global_updater() {
  // Created on first use and never destroyed, so code still running during process exit can go on
  // using it.
  static auto* manager = new UpdateManager();
  return *manager;
}

UpdateStatus cmd_get_update_status() { return global_updater().status(); }

}  // namespace qr
