#include "updater/update_flow.h"

#include <gtest/gtest.h>

#include "base/message.h"

namespace qr {
namespace {

using Clock = std::chrono::steady_clock;

// Every member has a default, and cases name only what they need.
struct Script {
  std::optional<std::string> build_error;
  bool no_endpoint = false;  // the factory gives no updater
  Result<std::optional<ReleaseInfo>> check = std::optional<ReleaseInfo>();
  // Each piece: its length, the announced total, and how long it took.
  struct Piece {
    std::size_t length;
    std::optional<std::uint64_t> total;
    int ms;
  };
  std::vector<Piece> pieces;
  std::optional<std::string> download_error;
  std::optional<std::string> install_error;

  Script built_failing(std::string e) const {
    return edit([&](Script& s) { s.build_error = e; });
  }
  Script built_without_endpoint() const {
    return edit([&](Script& s) { s.no_endpoint = true; });
  }
  Script checking(Result<std::optional<ReleaseInfo>> r) const {
    return edit([&](Script& s) { s.check = r; });
  }
  Script sending(std::vector<Piece> p) const {
    return edit([&](Script& s) { s.pieces = p; });
  }
  Script download_failing(std::string e) const {
    return edit([&](Script& s) { s.download_error = e; });
  }
  Script install_failing(std::string e) const {
    return edit([&](Script& s) { s.install_error = e; });
  }

 private:
  template <class F>
  Script edit(F f) const {
    Script s = *this;
    f(s);
    return s;
  }
};

struct World {
  Script script;
  UpdateManager manager;
  std::vector<std::string> published;
  std::vector<std::string> requests;
  std::vector<std::string> installed;
  bool restarted = false;
  Clock::time_point now{};
  UpdateHost host;

  World() {
    host.publish = [this](const UpdateStatus& s) { published.push_back(json::to_text(s)); };
    host.restart = [this] { restarted = true; };
    host.record_request = [this](const std::string& p, const std::string& u) {
      requests.push_back(p + " " + u);
    };
    host.now = [this] { return now; };
  }

  UpdaterFactory factory() {
    return [this]() -> Result<std::unique_ptr<Updater>> {
      if (script.build_error) return Err(*script.build_error);
      if (script.no_endpoint) return std::unique_ptr<Updater>();
      return std::unique_ptr<Updater>(new Scripted(*this));
    };
  }

  struct Scripted : Updater {
    explicit Scripted(World& w) : w(w) {}
    World& w;
    std::string url = "https://updates.example/latest.json";
    const std::string& endpoint() const override { return url; }
    Result<std::optional<ReleaseInfo>> check() override { return w.script.check; }
    Result<std::vector<std::uint8_t>> download(const ReleaseInfo&, const UpdatePieceFn& piece,
                                               const std::function<void()>& after) override {
      std::vector<std::uint8_t> bytes;
      for (const auto& p : w.script.pieces) {
        w.now += std::chrono::milliseconds(p.ms);
        bytes.insert(bytes.end(), p.length, 7);
        piece(p.length, p.total);
      }
      if (w.script.download_error) return Err(*w.script.download_error);
      after();
      return bytes;
    }
    Status install(const ReleaseInfo& r, std::span<const std::uint8_t> b) override {
      if (w.script.install_error) return Err(*w.script.install_error);
      w.installed.push_back(message("{} {}", r.version, b.size()));
      return Ok();
    }
  };
};

const ReleaseInfo kRelease{"0.3.1", "修复", "https://updates.example/p.deb", "sig"};

std::string dl(int done, const char* total) {
  return message(
      R"({{"kind":"downloading","version":"0.3.1","downloadedBytes":{},"totalBytes":{}}})", done,
      total);
}
const std::string kChecking = R"({"kind":"checking"})";
const std::string kReady = R"({"kind":"ready_to_install","version":"0.3.1","notes":"修复"})";
const std::string kBlocked = R"({"kind":"blocked_by_offline_mode"})";
std::string error(const std::string& m) { return R"({"kind":"error","message":")" + m + "\"}"; }

TEST(UpdateFlowTest, CheckSequences) {
  using Pieces = std::vector<Script::Piece>;
  const Pieces announced = {{10, 30, 50}, {10, 30, 50}, {10, 30, 50}};
  const Pieces unannounced = {{10, std::nullopt, 90}, {10, std::nullopt, 10}};
  struct Case {
    const char* name;
    bool strict;
    bool auto_download;
    Script script;
    std::vector<std::string> published;
    bool pending_bytes;  // meaningful when ready
  } cases[] = {
      {"strict offline", true, true, {}, {kBlocked}, false},
      {"nothing newer", false, true, {}, {kChecking, R"({"kind":"up_to_date"})"}, false},
      {"found, no download", false, false, Script().checking(kRelease), {kChecking, kReady}, false},
      {"found and downloaded",
       false,
       true,
       Script().checking(kRelease).sending(announced),
       {kChecking, dl(0, "null"), dl(20, "30"), dl(30, "30"), kReady},
       true},
      {"no announced total: the final report gives the count",
       false,
       true,
       Script().checking(kRelease).sending(unannounced),
       {kChecking, dl(0, "null"), dl(10, "null"), dl(20, "20"), kReady},
       true},
      {"updater cannot be built",
       false,
       true,
       Script().built_failing("更新地址必须使用 https"),
       {kChecking, error("初始化更新器失败: 更新地址必须使用 https")},
       false},
      {"a build without an update endpoint does not update itself",
       false,
       true,
       Script().built_without_endpoint(),
       {kChecking, error(kNoSelfUpdate)},
       false},
      {"check fails",
       false,
       true,
       Script().checking(Err(std::string("timeout"))),
       {kChecking, error("检查更新失败: timeout")},
       false},
      {"download fails",
       false,
       true,
       Script().checking(kRelease).sending(announced).download_failing("bad signature"),
       {kChecking, dl(0, "null"), dl(20, "30"), error("下载或校验更新包失败: bad signature")},
       false},
  };
  for (auto& c : cases) {
    World w;
    w.script = c.script;
    UpdateStatus answer =
        check_for_update(w.manager, c.strict, c.auto_download, w.host, w.factory());
    EXPECT_EQ(w.published, c.published) << c.name;
    EXPECT_EQ(json::to_text(answer), c.published.back()) << c.name;
    auto pending = w.manager.take_pending();
    EXPECT_EQ(pending.has_value(), c.published.back() == kReady) << c.name;
    if (pending) {
      EXPECT_EQ(pending->bytes.has_value(), c.pending_bytes) << c.name;
    }
    // A request is recorded before it is made, whatever its outcome; none without an updater.
    const std::size_t requests = c.strict || c.script.build_error || c.script.no_endpoint ? 0
                                 : c.auto_download && c.script.check && *c.script.check   ? 2
                                                                                          : 1;
    EXPECT_EQ(w.requests.size(), requests) << c.name;
  }
}

TEST(UpdateFlowTest, AFailedCheckKeepsTheUpdateFoundBefore) {
  World w;
  w.script.check = kRelease;
  check_for_update(w.manager, false, false, w.host, w.factory());
  w.script.check = Err(std::string("offline"));
  check_for_update(w.manager, false, false, w.host, w.factory());
  w.script.pieces = {{5, 5, 1}};
  EXPECT_TRUE(install_ready_update(w.manager, false, w.host, w.factory()));
  EXPECT_TRUE(w.restarted);
  EXPECT_EQ(w.installed, std::vector<std::string>{"0.3.1 5"});
}

TEST(UpdateFlowTest, InstallSequences) {
  struct Case {
    const char* name;
    bool strict;
    std::optional<std::vector<std::uint8_t>> bytes;  // of the pending update; absent: none
    bool pending;
    Script script;
    std::vector<std::string> published;
    std::string answer;  // "" when it restarted
    bool pending_after_with_bytes;
  } cases[] = {
      {"nothing pending", false, {}, false, {}, {}, "当前没有已就绪的更新包可安装", false},
      {"with bytes, also offline", true, std::vector<std::uint8_t>(4, 1), true, {}, {}, "", false},
      {"no bytes, offline",
       true,
       {},
       true,
       {},
       {kBlocked},
       "当前已开启严格纯离线模式，无法下载更新包",
       false},
      {"no bytes, downloads first (no final report)",
       false,
       {},
       true,
       Script().sending({{10, 20, 100}, {10, 20, 10}}),
       {dl(0, "null"), dl(10, "20")},
       "",
       false},
      {"download fails",
       false,
       {},
       true,
       Script().sending({{10, 20, 10}}).download_failing("cut"),
       {dl(0, "null"), error("下载或校验更新包失败: cut")},
       "下载或校验更新包失败: cut",
       false},
      {"a build without an update endpoint keeps the bytes",
       false,
       std::vector<std::uint8_t>(4, 1),
       true,
       Script().built_without_endpoint(),
       {error(kNoSelfUpdate)},
       kNoSelfUpdate,
       true},
      {"install fails keeps the bytes",
       false,
       std::vector<std::uint8_t>(4, 1),
       true,
       Script().install_failing("dismissed"),
       {error("安装更新失败: dismissed")},
       "安装更新失败: dismissed",
       true},
  };
  for (auto& c : cases) {
    World w;
    w.script = c.script;
    if (c.pending) {
      w.manager.restore_pending(PendingUpdate{"0.3.1", "修复", kRelease.url, "sig", c.bytes});
    }
    Status answer = install_ready_update(w.manager, c.strict, w.host, w.factory());
    EXPECT_EQ(answer ? std::string() : answer.error(), c.answer) << c.name;
    EXPECT_EQ(w.restarted, c.answer.empty()) << c.name;
    EXPECT_EQ(w.published, c.published) << c.name;
    auto back = w.manager.take_pending();
    EXPECT_EQ(back.has_value(), !c.answer.empty() && c.pending) << c.name;
    if (back) {
      EXPECT_EQ(back->bytes.has_value(), c.pending_after_with_bytes) << c.name;
    }
  }
}

}  // namespace
}  // namespace qr
