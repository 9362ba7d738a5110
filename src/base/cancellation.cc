/*
 * Keeps the cancelled flag, the sleeping waiters and the registered wake-ups in one State guarded
 * by its mutex. cancel sets the flag, runs the wake-ups and then notifies waiters, all under the
 * lock.
 */
#include "base/cancellation.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qr {

struct CancellationToken::Registration::Entry {
  std::function<void()> wake;
  // Weak, because the state's list owns entries and a strong link back would form a cycle.
  std::weak_ptr<CancellationToken::State> state;
};

struct CancellationToken::State {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<bool> cancelled{false};
  std::vector<std::shared_ptr<Registration::Entry>> wakes;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
  std::lock_guard lock(state_->mu);
  // Set under the lock although atomic, so a waiter cannot miss the change between testing the
  // flag and going to sleep.
  if (state_->cancelled.exchange(true)) return;
  // Woken under the lock, so a registration being destroyed on another thread waits until its
  // wake-up has returned and never sees it run afterwards.
  for (const auto& entry : state_->wakes) entry->wake();
  state_->cv.notify_all();
}

bool CancellationToken::is_cancelled() const { return state_->cancelled.load(); }

bool CancellationToken::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->cancelled.load(); });
}

CancellationToken::Registration CancellationToken::on_cancel(std::function<void()> wake) const {
  Registration reg;
  reg.entry_ = std::make_shared<Registration::Entry>(Registration::Entry{std::move(wake), state_});
  // Test and insertion share one lock, so a concurrent cancel either finds the entry or has
  // already set the flag.
  std::lock_guard lock(state_->mu);
  if (state_->cancelled.load()) {
    reg.entry_->wake();
  } else {
    state_->wakes.push_back(reg.entry_);
  }
  return reg;
}

CancellationToken::Registration::~Registration() {
  // Empty after a move or default construction.
  if (!entry_) return;
  const auto state = entry_->state.lock();
  if (!state) return;
  std::lock_guard lock(state->mu);
  std::erase(state->wakes, entry_);
}

}  // namespace qr
