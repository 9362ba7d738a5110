#include "updater/update_manager.h"

#include <gtest/gtest.h>

#include <thread>

namespace qr {
namespace {

using namespace update_status;

struct Published {
  std::vector<std::string> events;
  PublishFn fn() {
    return [this](const UpdateStatus& s) { events.push_back(json::to_text(s)); };
  }
};

UpdateCheckOutcome found(std::string version, bool with_bytes = false) {
  PendingUpdate p{version, std::nullopt, "https://u/pkg", "sig", std::nullopt};
  if (with_bytes) p.bytes = std::vector<std::uint8_t>{1, 2, 3};
  return {UpdateCheckOutcome::Found{version, std::nullopt, p}};
}

TEST(UpdateStatusJson, EveryKind) {
  struct Case {
    UpdateStatus status;
    const char* json;
  } cases[] = {
      {Idle{}, R"({"kind":"idle"})"},
      {Checking{}, R"({"kind":"checking"})"},
      {Downloading{"1.2.0", 10, std::nullopt},
       R"({"kind":"downloading","version":"1.2.0","downloadedBytes":10,"totalBytes":null})"},
      {Downloading{"1.2.0", 10, 20},
       R"({"kind":"downloading","version":"1.2.0","downloadedBytes":10,"totalBytes":20})"},
      {ReadyToInstall{"1.2.0", std::nullopt},
       R"({"kind":"ready_to_install","version":"1.2.0","notes":null})"},
      {UpToDate{}, R"({"kind":"up_to_date"})"},
      {BlockedByOfflineMode{}, R"({"kind":"blocked_by_offline_mode"})"},
      {Error{"网络错误"}, R"({"kind":"error","message":"网络错误"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::to_text(c.status), c.json);
}

TEST(UpdateManager, CheckOutcomesAndThePendingUpdate) {
  UpdateManager m;
  Published p;
  EXPECT_EQ(json::to_text(m.status()), R"({"kind":"idle"})");

  auto ready = m.check_with(false, p.fn(), [] { return found("1.1.0", true); });
  EXPECT_TRUE(std::holds_alternative<ReadyToInstall>(ready));
  EXPECT_EQ(p.events, (std::vector<std::string>{
                          R"({"kind":"checking"})",
                          R"({"kind":"ready_to_install","version":"1.1.0","notes":null})"}));
  // A failing check keeps the earlier, downloaded update installable.
  m.check_with(false, p.fn(), [] { return UpdateCheckOutcome{std::string("下载失败")}; });
  auto kept = m.take_pending();
  ASSERT_TRUE(kept && kept->bytes);
  m.restore_pending(*kept);
  // Nothing newer discards it.
  m.check_with(false, p.fn(), [] { return UpdateCheckOutcome{std::monostate{}}; });
  EXPECT_FALSE(m.take_pending());
  EXPECT_TRUE(std::holds_alternative<UpToDate>(m.status()));
}

TEST(UpdateManager, StrictOfflineBlocksButKeepsAReadyUpdate) {
  UpdateManager m;
  Published p;
  m.check_with(false, p.fn(), [] { return found("2.0.0", true); });
  p.events.clear();
  m.on_strict_offline_enabled(p.fn());
  EXPECT_TRUE(p.events.empty());
  EXPECT_TRUE(std::holds_alternative<ReadyToInstall>(m.status()));
  auto pending = m.take_pending();
  ASSERT_TRUE(pending);

  m.set_status(UpToDate{}, p.fn());
  m.restore_pending(*pending);
  p.events.clear();
  m.on_strict_offline_enabled(p.fn());
  EXPECT_EQ(p.events, std::vector<std::string>{R"({"kind":"blocked_by_offline_mode"})"});
  EXPECT_FALSE(m.take_pending());

  EXPECT_TRUE(std::holds_alternative<BlockedByOfflineMode>(
      m.check_with(true, p.fn(), [] { return found("3.0.0"); })));
}

TEST(UpdateManager, OneCheckAtATimeAndTheFlagClearsHoweverItEnds) {
  UpdateManager m;
  Published p;
  std::atomic<bool> inside{false}, release{false};
  std::thread first([&] {
    m.check_with(
        false, [](const UpdateStatus&) {},
        [&] {
          inside = true;
          while (!release) std::this_thread::yield();
          return UpdateCheckOutcome{std::monostate{}};
        });
  });
  while (!inside) std::this_thread::yield();
  m.report_downloading("1.0.1", 5, std::nullopt, [](const UpdateStatus&) {});
  auto second = m.check_with(false, p.fn(), [] { return found("9.9.9"); });
  EXPECT_TRUE(std::holds_alternative<Downloading>(second));
  EXPECT_TRUE(p.events.empty());
  release = true;
  first.join();

  EXPECT_THROW(m.check_with(false, p.fn(), []() -> UpdateCheckOutcome { throw 1; }), int);
  EXPECT_TRUE(std::holds_alternative<UpToDate>(
      m.check_with(false, p.fn(), [] { return UpdateCheckOutcome{std::monostate{}}; })));
}

TEST(UpdateManager, BrokenLockGivesDefaultsAndAnErrorCheck) {
  UpdateManager m;
  Published p;
  m.mark_broken_for_test();
  EXPECT_TRUE(std::holds_alternative<Idle>(m.status()));
  auto s = m.check_with(false, p.fn(), [] { return found("1.0.0"); });
  EXPECT_EQ(json::to_text(s), R"({"kind":"error","message":"更新器内部锁异常"})");
  EXPECT_EQ(p.events.back(), R"({"kind":"error","message":"更新器内部锁异常"})");
  m.restore_pending(PendingUpdate{});
  EXPECT_FALSE(m.take_pending());
}

}  // namespace
}  // namespace qr
