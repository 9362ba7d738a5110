// One thread that runs jobs one after another in the order they were posted.
//
// Thread rule: post() may be called from any thread, a job included. Jobs run on the worker's
// own thread, one at a time and outside the lock, so a job may take as long as it needs while
// others are posted. The destructor runs every job already queued, then joins the thread; it
// must not run on the worker's thread (from a job). `mu_` guards `jobs_` and `stopping_`.
#ifndef QR_LIB_SERIAL_WORKER_H_
#define QR_LIB_SERIAL_WORKER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qr {

class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();  // finishes the queued jobs, then joins
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job);

 private:
  void loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;  // guarded by mu_
  bool stopping_ = false;                   // guarded by mu_
  std::thread thread_;
};

}  // namespace qr

#endif  // QR_LIB_SERIAL_WORKER_H_
