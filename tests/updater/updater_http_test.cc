// The real updater component against a loopback HTTPS server: manifests, packages, signatures,
// and the installation through the package manager's command line (a copy stands in for it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

  // The installer as the application makes it, but starting the install step's test build
  // (`elevate` in place of pkexec, nothing by default) with the test's release key, and `cp` into
  // `target` in place of `dpkg -i`.
  std::shared_ptr<PackageInstaller> spy_installer(const std::filesystem::path& target,
                                                  std::vector<std::string> elevate = {}) {
    std::filesystem::create_directories(target);
    ::setenv("QR_STEP_PUBKEY", key.pubkey.c_str(), 1);
    ::setenv("QR_STEP_WORK_ROOT", dir.path.c_str(), 1);
    ::setenv("QR_STEP_INSTALL", ("/bin/cp\t-t\t" + target.string() + "\t--").c_str(), 1);
    ::unsetenv("QR_STEP_INSTALLED_VERSION");
    DebInstallerOptions options;
    options.elevate = std::move(elevate);
    options.step = QR_INSTALL_STEP_SPY;
    options.work_root = dir.path.string();
    return make_deb_installer(options);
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
    const char* found;  // version, "" for nothing newer, "!" and the text for a failure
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
      {"malformed", MirrorRoute::text("{\"version\":", "application/json"),
       "!更新清单不是有效的 JSON"},
      {"no signature",
       MirrorRoute::text(R"({"version":"0.3.1","url":"https://x/p"})", "application/json"),
       "!更新清单缺少 signature"},
      {"server error", MirrorRoute::answer(500, "oops"),
       "!更新服务器返回错误（HTTP 500 服务器内部错误）"},
  };
  for (auto& c : cases) {
    mirror.route("/latest.json", {c.answer});
    auto u = updater();
    ASSERT_TRUE(u) << u.error();
    auto found = (*u)->check();
    if (std::string_view(c.found).starts_with("!")) {  // the failure's text follows
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error(), std::string_view(c.found).substr(1)) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    EXPECT_EQ(found->has_value() ? (*found)->version : "", c.found) << c.name;
  }
  EXPECT_EQ(mirror.requests().back().path, "/latest.json");
  // A build without an endpoint has no updater at all: it does not update itself.
  UpdaterSettings none;
  none.pubkey = key.pubkey;
  auto absent = build_updater(std::move(none));
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_EQ(absent->get(), nullptr);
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

// The whole road: check, download, install through the install step and the package manager's
// command line (a copy into a folder the test owns stands in for `dpkg -i`), restart.
TEST_F(UpdaterHttpTest, CheckDownloadInstallRestart) {
  const std::string sig = testing::sign(dir.path, key, package);
  mirror.route("/latest.json", {MirrorRoute::text(manifest("0.3.1", sig), "application/json")});
  mirror.route("/p.deb", {MirrorRoute::file(package)});
  const auto target = dir.path / "installed";
  auto installer = spy_installer(target);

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

// The package file the application checked lies in a folder its user owns: any process of that
// user can swap it before the administrator's consent installs it. The install step reads it
// once and checks those bytes against the release key where no user can reach them, so a swap
// installs nothing (here a script swaps the file between the application's check and the step).
TEST_F(UpdaterHttpTest, ASwapAfterTheUserSideCheckInstallsNothing) {
  const std::string sig = testing::sign(dir.path, key, package);
  const auto file = [&](const std::string& name, const std::string& bytes) {
    const auto p = dir.path / name;
    testing::write_file(p, bytes);
    return p.string();
  };
  const std::string evil = file(
      "evil.deb", testing::make_deb(dir.path, "orvane-redaction", "0.3.1", "#!/bin/sh\nevil\n"));
  const std::string newer =
      file("newer.deb", testing::make_deb(dir.path, "orvane-redaction", "0.4.0"));
  const std::string good = file("good.deb", package);
  // The last argument is the package file: replaced, then the step runs as pkexec would run it.
  const auto swap = [](const std::string& how, const std::string& with) {
    return std::vector<std::string>{
        "/bin/sh", "-c", "for last; do :; done; " + how + " -- \"$0\" \"$last\" && exec \"$@\"",
        with};
  };
  struct Case {
    const char* name;
    std::vector<std::string> elevate;
    const char* refusal;  // nullptr: installed
  } cases[] = {
      {"nothing swapped", {}, nullptr},
      {"the same package, rewritten", swap("cp -f", good), nullptr},
      {"a package of the same name and version, signed by no one", swap("cp -f", evil),
       "安装更新失败: 更新包签名校验失败: "},
      {"a newer package of ours, signed by no one", swap("cp -f", newer),
       "安装更新失败: 更新包签名校验失败: "},
      {"a link in the package's place", swap("ln -sf", good),
       "安装更新失败: 读取更新包失败: 符号链接层数过多"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = dir.path / "installed";
    std::filesystem::remove_all(target);
    UpdateManager manager;
    UpdateHost host;
    host.publish = [](const UpdateStatus&) {};
    bool restarted = false;
    host.restart = [&] { restarted = true; };
    host.record_request = [](const std::string&, const std::string&) {};
    auto installer = spy_installer(target, c.elevate);
    manager.restore_pending({"0.3.1",
                             {},
                             mirror.url("/p.deb"),
                             sig,
                             std::vector<std::uint8_t>(package.begin(), package.end())});
    Status done = install_ready_update(manager, false, host, [&] { return updater(installer); });
    if (c.refusal == nullptr) {
      ASSERT_TRUE(done) << done.error();
      EXPECT_TRUE(restarted);
      EXPECT_EQ(testing::read_file(target / "update.deb"), package);
      continue;
    }
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with(c.refusal)) << done.error();
    EXPECT_FALSE(restarted);
    EXPECT_FALSE(std::filesystem::exists(target / "update.deb"));
    EXPECT_TRUE(manager.take_pending().has_value());
  }
}

// The step on its own, as a same-user process could start it with any arguments: it installs
// only a package signed with the release key built into it, of our name, of the version asked
// for and newer than the one installed, and hands the package manager its own copy.
TEST_F(UpdaterHttpTest, TheInstallStepChecksWhatItInstalls) {
  const auto target = dir.path / "installed";
  (void)spy_installer(target);  // the step's environment
  const auto deb = [&](const std::string& name, const std::string& version) {
    const std::string bytes = testing::make_deb(dir.path, name, version);
    const auto p = dir.path / (name + "-" + version + ".deb");
    testing::write_file(p, bytes);
    return std::pair{p.string(), testing::sign(dir.path, key, bytes)};
  };
  const auto [ours, ours_sig] = deb("orvane-redaction", "0.3.1");
  const auto [older, older_sig] = deb("orvane-redaction", "0.2.9");
  const auto [other, other_sig] = deb("other-app", "0.3.1");
  const auto [newer, newer_sig] = deb("orvane-redaction", "0.3.2");
  const std::string foreign_sig =
      testing::sign(dir.path, testing::make_signing_key(dir.path, "x"), testing::read_file(ours));
  const std::string fifo = (dir.path / "pipe.deb").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto run = [&](std::vector<std::string> args) {
    std::string command = std::string(QR_INSTALL_STEP_SPY);
    for (const auto& a : args) command += " '" + a + "'";
    return command;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* installed;  // QR_STEP_INSTALLED_VERSION, nullptr: not installed
    int exit;
    const char* says;
  } cases[] = {
      {"ours, signed, newer",
       {"--version", "0.3.1", "--signature", ours_sig, "--", ours},
       "0.3.0",
       0,
       ""},
      {"signed with another key",
       {"--version", "0.3.1", "--signature", foreign_sig, "--", ours},
       nullptr,
       1,
       "更新包签名校验失败: "},
      {"an older signed release",
       {"--version", "0.2.9", "--signature", older_sig, "--", older},
       "0.3.0",
       1,
       "更新包版本 0.2.9 不高于已安装的 0.3.0"},
      {"the installed version again",
       {"--version", "0.3.1", "--signature", ours_sig, "--", ours},
       "0.3.1",
       1,
       "更新包版本 0.3.1 不高于已安装的 0.3.1"},
      {"a signed package not ours",
       {"--version", "0.3.1", "--signature", other_sig, "--", other},
       nullptr,
       1,
       "更新包属于 other-app，不是本应用"},
      {"another version than asked",
       {"--version", "0.3.1", "--signature", newer_sig, "--", newer},
       nullptr,
       1,
       "更新包版本为 0.3.2，与待安装的 0.3.1 不符"},
      {"a FIFO",
       {"--version", "0.3.1", "--signature", ours_sig, "--", fifo},
       nullptr,
       1,
       "更新包不是普通文件"},
      {"arguments out of order",
       {"--signature", ours_sig, "--version", "0.3.1", "--", ours},
       nullptr,
       2,
       "安装步骤参数无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    if (c.installed != nullptr) {
      ::setenv("QR_STEP_INSTALLED_VERSION", c.installed, 1);
    } else {
      ::unsetenv("QR_STEP_INSTALLED_VERSION");
    }
    const std::string out_file = (dir.path / "step.out").string();
    const int status = std::system((run(c.args) + " > '" + out_file + "' 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit);
    EXPECT_TRUE(testing::read_file(out_file).starts_with(c.says)) << testing::read_file(out_file);
    EXPECT_EQ(std::filesystem::exists(target / "update.deb"), c.exit == 0);
  }
  // What the package manager was handed was the step's copy, and that copy is gone again.
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    EXPECT_FALSE(e.path().filename().string().starts_with("orvane-update-")) << e.path();
  }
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
