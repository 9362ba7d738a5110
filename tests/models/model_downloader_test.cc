/*
 * Tests the manager that admits at most two model downloads at a time, and the progress reports
 * they send. acquire_slot gives either an error message or a guard paired with a cancellation
 * token: the token tells the download to stop, and destroying the guard frees the slot. The
 * progress tests check the JSON text and drive the throttle with a clock they set by hand, so
 * nothing there waits for real time.
 */
#include "models/model_downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace qr {
namespace {
using namespace std::chrono_literals;

const char kLimit[] = "同时最多支持 2 个模型下载任务，请等待当前任务完成后重试";

TEST(DownloadSlots, LimitDuplicateAndRelease) {
  ModelDownloadManager m;
  auto a = m.acquire_slot("uie");
  auto b = m.acquire_slot("lfm25");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  auto c = m.acquire_slot("aiguard");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), kLimit);
  // The duplicate test comes before the limit.
  auto dup = m.acquire_slot("uie");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "模型 uie 正在下载中，请勿重复启动");

  { auto ended = std::move(b); }  // the lfm25 download ends
  // Moving b into the inner scope let its guard die at that brace, so the place is free although b
  // itself still exists.
  auto again = m.acquire_slot("aiguard");
  EXPECT_TRUE(again);
}

TEST(DownloadSlots, CancelKeepsTheSlotUntilTheDownloadEnds) {
  ModelDownloadManager m;
  EXPECT_FALSE(m.cancel("uie"));
  m.cancel_all();  // nothing running: nothing happens
  // The optional lets the test choose when the guard dies. The moved-from result r dies at the
  // inner brace and must not free the slot.
  std::optional<std::pair<DownloadSlotGuard, CancellationToken>> slot;
  {
    auto r = m.acquire_slot("uie");
    ASSERT_TRUE(r);
    slot.emplace(std::move(*r));
  }
  EXPECT_FALSE(slot->second.is_cancelled());
  EXPECT_TRUE(m.cancel("uie"));
  EXPECT_TRUE(m.cancel("uie"));
  EXPECT_TRUE(slot->second.is_cancelled());
  // Cancelling only signals; the id stays taken until the guard goes, which keeps a restart from
  // overlapping a download that is still winding down.
  EXPECT_EQ(m.acquire_slot("uie").error(), "模型 uie 正在下载中，请勿重复启动");
  slot.reset();
  EXPECT_FALSE(m.cancel("uie"));
  EXPECT_TRUE(m.acquire_slot("uie"));
}

TEST(DownloadSlots, CancelAllWakesWaitersOnOtherThreads) {
  ModelDownloadManager m;
  std::vector<std::thread> downloads;
  std::atomic<int> woke{0};
  std::atomic<int> admitted{0};
  for (const char* id : {"uie", "lfm25"}) {
    downloads.emplace_back([&, id] {
      auto slot = m.acquire_slot(id);
      ASSERT_TRUE(slot);
      // Counting after the acquire holds cancel_all back until both slots are taken; run earlier,
      // it could miss a download.
      ++admitted;
      // The cancel may arrive before this wait begins, so the token has to remember it. Ten
      // seconds is just the ceiling.
      if (slot->second.wait_for(10s)) ++woke;
    });
  }
  while (admitted.load() < 2) std::this_thread::yield();
  m.cancel_all();
  for (auto& t : downloads) t.join();
  EXPECT_EQ(woke.load(), 2);
  // Both guards were destroyed with their threads.
  EXPECT_TRUE(m.acquire_slot("uie"));
}

TEST(DownloadSlots, ConcurrentAcquiresAdmitAtMostTwo) {
  ModelDownloadManager m;
  std::atomic<int> ok{0};
  std::atomic<int> inside{0};
  std::atomic<int> max_inside{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        // Sixteen threads share four ids, so attempts can meet both the duplicate refusal and the
        // limit.
        auto slot = m.acquire_slot("m" + std::to_string(i % 4));
        if (!slot) continue;
        const int now = ++inside;
        int seen = max_inside.load();
        // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
        // now.
        while (now > seen && !max_inside.compare_exchange_weak(seen, now)) {
        }
        ++ok;
        // The count drops before slot is destroyed at the end of the round, so inside never
        // includes a slot that is already free.
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_GT(ok.load(), 0);
  EXPECT_LE(max_inside.load(), 2);
}

TEST(DownloadProgress, JsonKeyOrderAndNulls) {
  std::vector<ModelDownloadProgress> got;
  ProgressCallback cb = [&](ModelDownloadProgress p) { got.push_back(std::move(p)); };
  emit_progress(cb, "uie", 10, std::nullopt, 0, DownloadStage::downloading, std::nullopt);
  emit_progress(cb, "uie", 10, 20, 5, DownloadStage::error, std::string("失败"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(json::to_text(got[0]),
            R"({"modelId":"uie","downloadedBytes":10,"totalBytes":null,"speedBytesPerSec":0,)"
            R"("stage":"downloading","error":null})");
  EXPECT_EQ(json::to_text(got[1]),
            R"({"modelId":"uie","downloadedBytes":10,"totalBytes":20,"speedBytesPerSec":5,)"
            R"("stage":"error","error":"失败"})");
  emit_progress({}, "uie", 0, std::nullopt, 0, DownloadStage::done, std::nullopt);  // no sink
}

TEST(DownloadProgress, ThrottleReportsAtMostEvery80ms) {
  auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
  auto now = t0;
  // The lambda reads now by reference, so assigning to it moves the throttle's time.
  ProgressThrottle throttle([&] { return now; });
  throttle.start();
  std::vector<std::chrono::milliseconds> at;
  std::vector<std::uint64_t> speeds;
  for (int i = 1; i <= 100; ++i) {
    now = t0 + std::chrono::milliseconds(10 * i);
    if (auto s = throttle.on_chunk(1000)) {
      at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - t0));
      speeds.push_back(*s);
    }
  }
  // Chunks arrive every 10 ms up to 1000 ms. Reports fall at 80, 160 and so on to 960, which makes
  // 12; the next would be due at 1040.
  ASSERT_EQ(at.size(), 12u);
  for (std::size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(at[i], std::chrono::milliseconds(80 * (i + 1)));
  }
  EXPECT_EQ(speeds[0], 100000u);  // 8000 bytes in 0.08 s
  EXPECT_EQ(throttle.finish(), 100000u);

  // A chunk reported within 0.0001 s of the start reports its byte count as the speed.
  now = t0;
  ProgressThrottle instant([&] { return now; });
  instant.start();
  // No time has passed and no bytes have come, and the speed must still be a plain 0.
  EXPECT_EQ(instant.finish(), 0u);
  now += 50us;
  // 50 microseconds is far below 80 ms, so nothing is reported, yet the 77 bytes still count
  // towards finish.
  EXPECT_FALSE(instant.on_chunk(77));
  EXPECT_EQ(instant.finish(), 77u);
}

}  // namespace
}  // namespace qr
