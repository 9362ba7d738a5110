// The real updater component against a loopback HTTPS server: manifests, packages, signatures,
// and the installation through the package manager's command line (a copy stands in for it).
#include <gtest/gtest.h>

#include "base/message.h"
#include "support/fake_mirror.h"
#include "update_fixtures.h"
#include "updater/deb_installer.h"
#include "updater/update_flow.h"
#include "updater/updater.h"

namespace qr {
namespace {

using testing::FakeMirror;
using testing::MirrorRoute;
using testing::ScratchDir;

class UpdaterHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_tool("minisign") || !testing::have_tool("dpkg-deb")) {
      GTEST_SKIP() << "minisign or dpkg-deb is not installed";
    }
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      unsetenv(v);
    }
    key = testing::make_signing_key(dir.path, "release");
    package = testing::make_deb(dir.path, "orvane-redaction", "0.3.1");
  }

  Result<std::unique_ptr<Updater>> updater(std::shared_ptr<PackageInstaller> installer = nullptr,
                                           std::string endpoint = {}) {
    UpdaterSettings settings;
    settings.endpoints = {endpoint.empty() ? mirror.url("/latest.json") : endpoint};
    settings.pubkey = key.pubkey;
    settings.current = *parse_semver("0.3.0");
    settings.installer = std::move(installer);
    settings.max_package_bytes = 1 << 20;
    settings.test_ca_pem = mirror.ca_pem();
    return build_updater(std::move(settings));
  }

  std::string manifest(const std::string& version, const std::string& signature,
                       bool per_platform = true) {
    const std::string package_fields =
        message(R"("url":"{}","signature":"{}")", mirror.url("/p.deb"), signature);
    if (!per_platform) {
      return message(R"({{"version":"{}","notes":"新版","pub_date":"2026-12-01T00:00:00Z",{}}})",
                     version, package_fields);
    }
    return message(
        R"({{"version":"{}","pub_date":"2026-12-01T00:00:00Z","platforms":{{"linux-x86_64":{{{}}}}}}})",
        version, package_fields);
  }

  ScratchDir dir;
  FakeMirror mirror{FakeMirror::Tls::on};
  testing::SigningKey key;
  std::string package;
};

TEST_F(UpdaterHttpTest, Check) {
  const std::string sig = testing::sign(dir.path, key, package);
  struct Case {
    const char* name;
    MirrorRoute answer;
    const char* found;  // version, "" for nothing newer, "!" for a failure
  } cases[] = {
      {"204", MirrorRoute::answer(204), ""},
      {"older", MirrorRoute::text(manifest("0.2.9", sig), "application/json"), ""},
      {"equal", MirrorRoute::text(manifest("0.3.0", sig), "application/json"), ""},
      {"pre-release of the running version",
       MirrorRoute::text(manifest("0.3.0-rc.1", sig), "application/json"), ""},
      {"newer, per platform", MirrorRoute::text(manifest("0.3.1", sig), "application/json"),
       "0.3.1"},
      {"newer, top level", MirrorRoute::text(manifest("0.4.0", sig, false), "application/json"),
       "0.4.0"},
      {"malformed", MirrorRoute::text("{\"version\":", "application/json"), "!"},
      {"no signature",
       MirrorRoute::text(R"({"version":"0.3.1","url":"https://x/p"})", "application/json"), "!"},
      {"server error", MirrorRoute::answer(500, "oops"), "!"},
  };
  for (auto& c : cases) {
    mirror.route("/latest.json", {c.answer});
    auto u = updater();
    ASSERT_TRUE(u) << u.error();
    auto found = (*u)->check();
    if (std::string(c.found) == "!") {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    EXPECT_EQ(found->has_value() ? (*found)->version : "", c.found) << c.name;
  }
  EXPECT_EQ(mirror.requests().back().path, "/latest.json");
}

TEST_F(UpdaterHttpTest, DownloadVerifiesTheSignature) {
  const std::string sig = testing::sign(dir.path, key, package);
  const std::string legacy = testing::sign(dir.path, key, package, true);
  const std::string foreign =
      testing::sign(dir.path, testing::make_signing_key(dir.path, "x"), package);
  std::string tampered = package;
  tampered[tampered.size() / 2] ^= 0x20;
  MirrorRoute chunked = MirrorRoute::file(package);
  chunked.chunked = true;
  struct Case {
    const char* name;
    MirrorRoute body;
    std::string signature;
    bool ok;
  } cases[] = {
      {"prehashed", MirrorRoute::file(package), sig, true},
      {"legacy", MirrorRoute::file(package), legacy, true},
      {"chunked, no length", chunked, sig, true},
      {"tampered byte", MirrorRoute::file(tampered), sig, false},
      {"another key", MirrorRoute::file(package), foreign, false},
      {"not found", MirrorRoute::answer(404), sig, false},
      {"larger than the cap", MirrorRoute::file(std::string(2 << 20, 'x')), sig, false},
  };
  for (auto& c : cases) {
    mirror.route("/p.deb", {c.body});
    auto u = updater();
    ASSERT_TRUE(u);
    std::uint64_t pieces = 0;
    bool finished = false;
    auto bytes = (*u)->download(
        {"0.3.1", {}, mirror.url("/p.deb"), c.signature},
        [&](std::size_t n, std::optional<std::uint64_t>) { pieces += n; },
        [&] { finished = true; });
    EXPECT_EQ(static_cast<bool>(bytes), c.ok) << c.name << (bytes ? "" : ": " + bytes.error());
    if (bytes) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), package) << c.name;
      EXPECT_EQ(pieces, package.size());
      EXPECT_TRUE(finished);
    }
  }
  // Only https is ever fetched, whatever the manifest says.
  auto u = updater();
  auto plain = (*u)->download(
      {"0.3.1", {}, "http://127.0.0.1:1/p.deb", sig},
      [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  EXPECT_FALSE(plain);
  EXPECT_FALSE(updater(nullptr, "http://127.0.0.1/latest.json"));
}

// The whole road: check, download, install through the package manager's command line (a copy
// into a folder the test owns stands in for `pkexec dpkg -i`), restart.
TEST_F(UpdaterHttpTest, CheckDownloadInstallRestart) {
  const std::string sig = testing::sign(dir.path, key, package);
  mirror.route("/latest.json", {MirrorRoute::text(manifest("0.3.1", sig), "application/json")});
  mirror.route("/p.deb", {MirrorRoute::file(package)});
  const auto target = dir.path / "installed";
  std::filesystem::create_directories(target);
  DebInstallerOptions options;
  options.command = {"/bin/cp", "-t", target.string(), "--"};
  options.work_root = dir.path.string();
  auto installer = make_deb_installer(options);

  UpdateManager manager;
  std::vector<std::string> published, requests;
  bool restarted = false;
  UpdateHost host;
  host.publish = [&](const UpdateStatus& s) { published.push_back(json::to_text(s)); };
  host.restart = [&] { restarted = true; };
  host.record_request = [&](const std::string& p, const std::string& u) {
    requests.push_back(p + " " + u);
  };
  UpdaterFactory factory = [&] { return updater(installer); };

  UpdateStatus status = check_for_update(manager, false, true, host, factory);
  ASSERT_EQ(json::to_text(status), R"({"kind":"ready_to_install","version":"0.3.1","notes":null})");
  EXPECT_EQ(requests, (std::vector<std::string>{"更新检查 " + mirror.url("/latest.json"),
                                                "更新包下载 " + mirror.url("/p.deb")}));
  ASSERT_TRUE(install_ready_update(manager, false, host, factory));
  EXPECT_TRUE(restarted);
  EXPECT_EQ(testing::read_file(target / "update.deb"), package);

  // A signed package that is not ours, or not the announced version, is refused and stays.
  for (const auto& [name, version] :
       {std::pair{"other-app", "0.3.1"}, {"orvane-redaction", "0.3.2"}}) {
    const std::string wrong = testing::make_deb(dir.path, name, version);
    manager.restore_pending({"0.3.1",
                             {},
                             mirror.url("/p.deb"),
                             testing::sign(dir.path, key, wrong),
                             std::vector<std::uint8_t>(wrong.begin(), wrong.end())});
    Status refused = install_ready_update(manager, false, host, factory);
    ASSERT_FALSE(refused) << name;
    EXPECT_TRUE(refused.error().starts_with("安装更新失败: ")) << refused.error();
    EXPECT_TRUE(manager.take_pending().has_value());
  }
}

// A release server or package host that redirects has every host it sends the updater to
// recorded, with the request's purpose, before the redirect is followed.
TEST_F(UpdaterHttpTest, RedirectedRequestsAreRecorded) {
  const std::string sig = testing::sign(dir.path, key, package);
  const std::string moved = "https://localhost:" + std::to_string(mirror.port());
  mirror.route("/latest.json", {MirrorRoute::redirect(moved + "/real.json")});
  mirror.route("/real.json", {MirrorRoute::text(manifest("0.3.1", sig), "application/json")});
  mirror.route("/p.deb", {MirrorRoute::redirect(moved + "/cdn/p.deb")});
  mirror.route("/cdn/p.deb", {MirrorRoute::file(package)});
  std::vector<std::string> recorded;
  UpdaterSettings settings;
  settings.endpoints = {mirror.url("/latest.json")};
  settings.pubkey = key.pubkey;
  settings.current = *parse_semver("0.3.0");
  settings.test_ca_pem = mirror.ca_pem();
  settings.record_redirect = [&](const std::string& purpose, const std::string& url) {
    recorded.push_back(purpose + " " + url);
  };
  auto u = build_updater(std::move(settings));
  ASSERT_TRUE(u) << u.error();
  auto found = (*u)->check();
  ASSERT_TRUE(found && *found) << (found ? "nothing found" : found.error());
  auto bytes = (*u)->download(
      **found, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(recorded, (std::vector<std::string>{"更新检查 " + moved + "/real.json",
                                                "更新包下载 " + moved + "/cdn/p.deb"}));
}

TEST_F(UpdaterHttpTest, StrictOfflineOpensNoConnection) {
  mirror.route("/latest.json", {MirrorRoute::answer(204)});
  UpdateManager manager;
  UpdateHost host;
  host.publish = [](const UpdateStatus&) {};
  host.restart = [] {};
  host.record_request = [](const std::string&, const std::string&) {};
  check_for_update(manager, true, true, host, [&] { return updater(); });
  manager.restore_pending({"0.3.1", {}, mirror.url("/p.deb"), "sig", std::nullopt});
  EXPECT_FALSE(install_ready_update(manager, true, host, [&] { return updater(); }));
  EXPECT_EQ(mirror.connection_count(), 0u);
}

}  // namespace
}  // namespace qr
