// One thread that runs jobs one after another in the order they were posted.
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
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qr

#endif  // QR_LIB_SERIAL_WORKER_H_
