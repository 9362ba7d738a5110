// A cancellation token shared by a running operation and whoever may stop it. Copies share one
// state, which is cancelled once and stays cancelled. A waiter can sleep on it, and a network
// loop can register a wake-up so that cancelling interrupts its wait at once.
#ifndef QR_BASE_CANCELLATION_H_
#define QR_BASE_CANCELLATION_H_

#include <chrono>
#include <functional>
#include <memory>

namespace qr {

// Thread-safe: cancel from any thread while another waits.
class CancellationToken {
 public:
  CancellationToken();
  void cancel() const;
  bool is_cancelled() const;
  // Waits until cancelled or `timeout` passed; true when cancelled.
  bool wait_for(std::chrono::milliseconds timeout) const;

  // Runs `wake` (from the cancelling thread) when the token is cancelled while the returned
  // registration lives; runs it at once when the token is already cancelled. `wake` must be
  // quick and must not call back into the token.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&&) noexcept = default;
    ~Registration();

   private:
    friend class CancellationToken;
    struct Entry;
    std::shared_ptr<Entry> entry_;
  };
  [[nodiscard]] Registration on_cancel(std::function<void()> wake) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qr

#endif  // QR_BASE_CANCELLATION_H_
