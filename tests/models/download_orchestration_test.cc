/*
 * Drives download_model_with_spec against a local fake mirror, from refusals before anything
 * starts, through manifests that cannot be used, to a cancel during the manifest request. Each
 * test builds a spec and settings and hands them over with the fixture's models folder, event
 * recorder and short-timeout client. Results are then read from the returned error or metadata,
 * the recorded progress events and the mirror's request log. The telemetry counter is shared by
 * the whole process, so tests compare two readings of it.
 */
#include "models/download_orchestration.h"

#include <gtest/gtest.h>

#include <thread>

#include "download_fixture.h"
#include "telemetry/telemetry.h"

namespace qr {
namespace {
using namespace std::chrono_literals;
using testing::FakeMirror;
using testing::MirrorRoute;
namespace fs = std::filesystem;

const std::string kWeights = testing::random_bytes(3000, 21);

class OrchestrationTest : public testing::DownloadTest {
 protected:
  // expected_bytes equals the length of kWeights, and it is also the total that the error and
  // cancel reports must carry when nothing was fetched.
  static ModelDownloadSpec spec() {
    ModelDownloadSpec s;
    s.model_id = "aiguard";
    s.artifact_filename = "model.onnx";
    s.expected_bytes = 3000;
    return s;
  }
  AppSettings custom_source() const {
    AppSettings settings;
    // With a user name and password, which must never be stored.
    settings.customModelSourceUrl = "  http://u:p@" + mirror_.url("/r").substr(7) + " ";
    return settings;
  }
  Result<DownloadModelOutcome> run(ModelDownloadManager& manager, const AppSettings& settings,
                                   ModelDownloadSpec s = spec()) {
    return download_model_with_spec(manager, models_, s, settings, recorder(), client_options(),
                                    1000ms);
  }
  static std::uint64_t requests_logged() {
    return TelemetryState::global().snapshot().outboundRequestCount;
  }

  FakeMirror mirror_;
};

// Refusals come before any slot, report or connection.
TEST_F(OrchestrationTest, RefusalsTouchNothing) {
  // These two downloads fill both slots, so a third model, aiguard, is turned away.
  ModelDownloadManager busy;
  auto a = busy.acquire_slot("uie");
  auto b = busy.acquire_slot("lfm25");
  ModelDownloadManager flagged;
  // Strict offline mode can be set on the manager or in the settings. Each is set alone in one
  // case, so either must be enough to refuse.
  flagged.set_strict_offline(true);
  ModelDownloadManager idle;
  AppSettings strict = custom_source();
  strict.strictOfflineMode = true;
  ModelDownloadSpec baseline = spec();
  baseline.model_id = "tessfold";
  ModelDownloadSpec bad = spec();
  bad.model_id = "a/b";
  struct Case {
    ModelDownloadManager* manager;
    AppSettings settings;
    ModelDownloadSpec spec;
    std::string want;
  } cases[] = {
      {&idle, strict, spec(), kStrictOfflineDownloadRefusal},
      {&flagged, custom_source(), spec(), kStrictOfflineDownloadRefusal},
      {&idle, custom_source(), bad, "无效的模型 ID: a/b"},
      {&idle, custom_source(), baseline, "内置基线模型无需下载"},
      {&busy, custom_source(), spec(), "同时最多支持 2 个模型下载任务，请等待当前任务完成后重试"},
  };
  const auto logged = requests_logged();
  for (Case& c : cases) {
    auto r = run(*c.manager, c.settings, c.spec);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.want);
  }
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(requests_logged(), logged);
  EXPECT_EQ(mirror_.connection_count(), 0u);  // strict offline mode opened no socket
}

// A manifest that is missing, broken, too slow or too large is ignored silently: the naming
// convention address is used. One that decodes (BOM or charset) is followed.
TEST_F(OrchestrationTest, ManifestFallbacksAndDecoding) {
  // Both addresses serve the same bytes, so only the request log tells which one was used.
  mirror_.route("/r/aiguard/model.onnx", {MirrorRoute::file(kWeights)});
  mirror_.route("/elsewhere/w.onnx", {MirrorRoute::file(kWeights)});
  // The 4s delay is longer than both the 1000ms that run() passes and the client's 1500ms idle
  // timeout.
  MirrorRoute slow = MirrorRoute::text("{}", "application/json");
  slow.delay = 4s;
  const std::string entry =
      R"({"models":{"aiguard":{"url":")" + mirror_.url("/elsewhere/w.onnx") + R"("}}})";
  // Little-endian UTF-16 for ASCII text: the mark FF FE, then each character followed by a zero
  // byte, so '{' becomes 7B 00. The braces matter: std::string(ch, '\0') would mean ch zero bytes.
  std::string utf16 = "\xFF\xFE";
  for (const char ch : entry) utf16 += std::string{ch, '\0'};
  // The 404 and the too large manifest both carry the valid entry, so only the status or the size
  // can rule them out. The UTF-16 one is labelled gbk, so its byte order mark must win over the
  // label.
  struct Case {
    const char* name;
    MirrorRoute manifest;
    const char* fetched;
  } cases[] = {
      {"404", MirrorRoute::answer(404, entry), "/r/aiguard/model.onnx"},
      {"invalid JSON", MirrorRoute::text("{nope", "application/json"), "/r/aiguard/model.onnx"},
      {"too slow", slow, "/r/aiguard/model.onnx"},
      {"too large", MirrorRoute::text(entry + std::string(kMaxManifestBytes, ' '), "text/plain"),
       "/r/aiguard/model.onnx"},
      {"UTF-16LE with BOM", MirrorRoute::text(utf16, "application/json; charset=gbk"),
       "/elsewhere/w.onnx"},
      {"gbk charset", MirrorRoute::text(entry, "application/json; charset=\"GBK\""),
       "/elsewhere/w.onnx"},
  };
  for (const Case& c : cases) {
    mirror_.route("/r/manifest.json", {c.manifest});
    // The mirror's log grows over all cases; this index marks where the current one starts.
    // Exactly two requests may follow, the manifest and then the file, even though an earlier case
    // already installed the model.
    const auto before = mirror_.requests().size();
    ModelDownloadManager manager;
    auto r = run(manager, custom_source());
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    const auto reqs = mirror_.requests();
    ASSERT_EQ(reqs.size(), before + 2) << c.name;
    EXPECT_EQ(reqs[before].path, "/r/manifest.json");
    EXPECT_EQ(reqs[before + 1].path, c.fetched) << c.name;
    EXPECT_EQ(r->metadata.verificationStatus, VerificationStatus::unverified_custom);
    EXPECT_EQ(r->metadata.sourceUrl->find("u:p@"), std::string::npos) << *r->metadata.sourceUrl;
    for (const auto& e : events()) EXPECT_NE(e.stage, DownloadStage::error) << c.name;
  }
  // No custom source: no manifest request; aiguard then has no address (one error report).
  clear_events();
  const auto logged = requests_logged();
  ModelDownloadManager manager;
  auto none = run(manager, AppSettings{});
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("暂无公开直链"), std::string::npos);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].stage, DownloadStage::error);
  EXPECT_EQ(events()[0].totalBytes, 3000u);
  EXPECT_EQ(requests_logged(), logged);
}

// Cancelling while the manifest stalls ends the download as cancelled, with nothing on disk.
TEST_F(OrchestrationTest, CancelDuringManifest) {
  MirrorRoute slow = MirrorRoute::text("{}", "application/json");
  slow.delay = 5s;
  mirror_.route("/r/manifest.json", {slow});
  ModelDownloadManager manager;
  // Waiting for the logged request makes the cancel land while the manifest is pending, not before
  // the download has begun.
  std::thread canceller([&] {
    while (mirror_.request_count("/r/manifest.json") == 0) std::this_thread::sleep_for(5ms);
    manager.cancel("aiguard");
  });
  // Called directly because run() passes 1000ms, which could end the manifest wait before the
  // cancel does.
  auto r = download_model_with_spec(manager, models_, spec(), custom_source(), recorder(),
                                    client_options(), 10s);
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "模型下载已取消");
  EXPECT_TRUE(r.cancelled());
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].stage, DownloadStage::cancelled);
  EXPECT_EQ(events()[0].downloadedBytes, 0u);
  EXPECT_EQ(events()[0].totalBytes, 3000u);
  EXPECT_FALSE(fs::exists(models_ / ".downloads"));
}

}  // namespace
}  // namespace qr
