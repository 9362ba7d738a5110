// Guarded<T>: a value behind a mutex that can become "broken" (poisoned).
//
// An operation that ends abnormally (an exception escapes) while holding the lock marks the
// value broken for the rest of the process. A broken value never causes a second failure:
// readers then get the initial value and writers drop their input.
//
// Thread rule: every call may run from any threads at once; each holds the lock for the whole
// of its `fn`, so `fn` sees and leaves the value consistent, must be short, and must not call
// into the same Guarded (the lock is not recursive).
#ifndef QR_BASE_GUARDED_H_
#define QR_BASE_GUARDED_H_

#include <exception>
#include <mutex>
#include <utility>

namespace qr {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  // Reads under the lock. On a broken value returns `fn(T{})`, the initial state.
  template <class Fn>
  auto read(Fn&& fn) const {
    std::lock_guard lock(mu_);
    if (broken_) return fn(T{});
    return fn(static_cast<const T&>(value_));
  }

  // Writes under the lock; dropped when broken. Returns false when dropped.
  template <class Fn>
  bool write(Fn&& fn) {
    std::lock_guard lock(mu_);
    if (broken_) return false;
    const int uncaught = std::uncaught_exceptions();
    struct Sentinel {
      Guarded* self;
      int uncaught;
      ~Sentinel() {
        if (std::uncaught_exceptions() > uncaught) self->broken_ = true;
      }
    } sentinel{this, uncaught};
    fn(value_);
    return true;
  }

  bool broken() const {
    std::lock_guard lock(mu_);
    return broken_;
  }

  // Test hook: behave as if an operation had failed while holding the lock.
  void mark_broken_for_test() {
    std::lock_guard lock(mu_);
    broken_ = true;
  }

 private:
  mutable std::mutex mu_;
  bool broken_ = false;  // guarded by mu_
  T value_;              // guarded by mu_
};

}  // namespace qr

#endif  // QR_BASE_GUARDED_H_
