/*
 * Posts 200 jobs to one worker and checks that they ran in order and never together.
 */
#include "lib/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace qr {
namespace {

TEST(SerialWorker, RunsJobsOneAtATimeInPostingOrder) {
  std::vector<int> seen;
  std::atomic<int> running{0};
  bool overlapped = false;
  {
    SerialWorker worker;
    for (int i = 0; i < 200; ++i) {
      worker.post([&, i] {
        // fetch_add returns the count before adding, so anything but 0 means another job had not
        // finished.
        if (running.fetch_add(1) != 0) overlapped = true;
        seen.push_back(i);
        running.fetch_sub(1);
      });
    }
  }  // the destructor drains the queue
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace qr
