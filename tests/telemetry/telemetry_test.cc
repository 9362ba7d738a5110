#include "telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace qr {
namespace {

TEST(Telemetry, StartsEmpty) {
  TelemetryState state;
  EXPECT_EQ(state.snapshot(), SecurityStatus{});
  EXPECT_EQ(json::to_text(state.snapshot()),
            R"({"outboundRequestCount":0,"recentOutboundRequests":[],"activeModelName":"",)"
            R"("activeBackend":"","lastRedactDurationMs":null,"lastLayerCounts":{"dictCount":0,)"
            R"("regexCount":0,"modelCount":0,"lowConfidenceCount":0}})");
}

TEST(Telemetry, KeepsTheNewestTenRequestsAndCountsAll) {
  TelemetryState state;
  for (int i = 0; i < 12; ++i) {
    state.record_outbound_request(kPurposeModelDownload, "https://h" + std::to_string(i) + ".cn/x");
  }
  const auto s = state.snapshot();
  EXPECT_EQ(s.outboundRequestCount, 12u);
  ASSERT_EQ(s.recentOutboundRequests.size(), 10u);
  EXPECT_EQ(s.recentOutboundRequests.front().targetDomain, "h11.cn");
  EXPECT_EQ(s.recentOutboundRequests.back().targetDomain, "h2.cn");
  EXPECT_EQ(s.recentOutboundRequests.front().purpose, "模型下载");
  EXPECT_EQ(s.recentOutboundRequests.front().timestamp.size(), 20u);
  const std::string text = json::to_text(s.recentOutboundRequests.front());
  EXPECT_TRUE(text.starts_with(R"({"purpose":"模型下载","targetDomain":"h11.cn","timestamp":")"))
      << text;
}

TEST(Telemetry, CountSaturates) {
  SecurityStatus start;
  start.outboundRequestCount = std::numeric_limits<std::uint64_t>::max() - 1;
  TelemetryState state(start);
  state.record_outbound_request(kPurposeUpdateCheck, "https://a.b/");
  state.record_outbound_request(kPurposeUpdateCheck, "https://a.b/");
  EXPECT_EQ(state.snapshot().outboundRequestCount, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(state.snapshot().recentOutboundRequests.size(), 2u);
}

TEST(Telemetry, SecondRunReplacesEveryRunField) {
  TelemetryState state;
  state.record_redaction_run(15, LayerHitStats{1, 2, 3, 4}, "模型A", "CPU");
  state.record_outbound_request(kPurposeModelManifest, "https://m.cn/manifest.json");
  state.record_redaction_run(7, LayerHitStats{}, "", "");
  const auto s = state.snapshot();
  EXPECT_EQ(s.lastRedactDurationMs, 7u);
  EXPECT_EQ(s.lastLayerCounts, LayerHitStats{});
  EXPECT_EQ(s.activeModelName, "");
  EXPECT_EQ(s.activeBackend, "");
  EXPECT_EQ(s.outboundRequestCount, 1u);
}

TEST(Telemetry, BrokenLockDropsWritesAndReadsInitialValues) {
  TelemetryState state;
  state.record_outbound_request(kPurposeUpdateCheck, "https://a.b/");
  state.mark_broken_for_test();
  state.record_outbound_request(kPurposeUpdateCheck, "https://a.b/");
  state.record_redaction_run(1, LayerHitStats{1, 1, 1, 1}, "m", "b");
  EXPECT_EQ(state.snapshot(), SecurityStatus{});
}

TEST(Telemetry, ConcurrentWritersLoseNothing) {
  TelemetryState state;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        state.record_outbound_request(kPurposeModelDownload, "https://x.cn/");
    });
  }
  for (auto& th : threads) th.join();
  const auto s = state.snapshot();
  EXPECT_EQ(s.outboundRequestCount, 1600u);
  EXPECT_EQ(s.recentOutboundRequests.size(), 10u);
}

TEST(Telemetry, GlobalIsOneInstance) {
  EXPECT_EQ(&TelemetryState::global(), &TelemetryState::global());
}

}  // namespace
}  // namespace qr
