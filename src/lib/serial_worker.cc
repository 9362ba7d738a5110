/*
 * Queues jobs under the lock and runs them one by one on the thread the constructor starts, woken
 * through the condition variable.
 */
#include "lib/serial_worker.h"

#include <pthread.h>

#include <cassert>

namespace qr {

// thread_ is declared last, so the lock, queue and flag exist before loop() touches them.
SerialWorker::SerialWorker() : thread_([this] { loop(); }) {
  pthread_setname_np(thread_.native_handle(), "qr-commands");
}

SerialWorker::~SerialWorker() {
  assert(std::this_thread::get_id() != thread_.get_id());  // a thread cannot join itself
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_one();
  thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void SerialWorker::loop() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Testing the queue, not stopping_, lets jobs queued before the stop still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace qr
