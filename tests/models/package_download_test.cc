#include "models/package_download.h"

#include <gtest/gtest.h>

#include <thread>

#include "download_fixture.h"
#include "models/model_adapter.h"

namespace qr {
namespace {
using namespace std::chrono_literals;
using testing::FakeMirror;
using testing::MirrorRoute;
namespace fs = std::filesystem;

const std::string kWeights = testing::random_bytes(300000, 11);
const std::string kTokenizer = testing::random_bytes(200000, 12);
const std::string kConfig = R"({"id2label":{"0":"O"}})";

class PackageTest : public testing::DownloadTest {
 protected:
  PackageTest() {
    for (const char* p : {"/hub/model.onnx", "/hub/tokenizer.json", "/hub/config.json"}) {
      mirror_.route(p, {MirrorRoute::answer(404)});
    }
    mirror_.route("/m/model.onnx", {MirrorRoute::file(kWeights)});
    mirror_.route("/m/tokenizer.json", {MirrorRoute::file(kTokenizer)});
    mirror_.route("/m/config.json", {MirrorRoute::file(kConfig)});
  }

  ResolvedArtifactFile file(std::string path, const std::string& bytes, bool with_sha = true) {
    ResolvedArtifactFile f;
    f.relative_path = path;
    if (with_sha) f.expected_sha256 = testing::sha256_hex(bytes);
    f.expected_bytes = bytes.size();
    const std::string name = fs::path(path).filename().string();
    f.sources = {{"镜像", mirror_.url("/m/" + name), 1}, {"官方", mirror_.url("/hub/" + name), 2}};
    return f;
  }
  ResolvedDownloadPlan plan() {
    ResolvedDownloadPlan p;
    p.model_id = "uie";
    p.artifact_filename = "model.onnx";
    p.files = {file("model.onnx", kWeights), file("tokenizer.json", kTokenizer, false),
               file("config.json", kConfig, false)};
    return p;
  }
  Result<DownloadModelOutcome> run(const ResolvedDownloadPlan& p, const CancellationToken& token,
                                   DownloadLimits limits = {}) {
    auto client = build_http_client(client_options());
    EXPECT_TRUE(client);
    const ProgressCallback progress = recorder();
    DownloadContext ctx{*client, token, progress, "uie", std::move(limits)};
    return execute_multifile_download_plan(models_, p, ctx);
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : mirror_.requests())
      out.push_back(r.path + (r.range.empty() ? "" : " " + r.range));
    return out;
  }

  FakeMirror mirror_;
  const std::uint64_t total_ = kWeights.size() + kTokenizer.size() + kConfig.size();
  const fs::path q_ = models_ / ".downloads" / "uie";
};

// Files come in order, each report counts the whole package, the install is verified by the
// weight file and the package folder goes away.
TEST_F(PackageTest, OrderTotalsAndInstall) {
  auto out = run(plan(), {});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"/m/model.onnx", "/m/tokenizer.json", "/m/config.json"}));
  const auto ev = events();
  for (const auto& e : ev) EXPECT_EQ(e.totalBytes, total_);
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev[ev.size() - 4].stage, DownloadStage::downloading);
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(ev[ev.size() - i].downloadedBytes, total_);
  EXPECT_EQ(ev[ev.size() - 3].stage, DownloadStage::verifying);
  EXPECT_EQ(ev[ev.size() - 2].stage, DownloadStage::extracting);
  EXPECT_EQ(ev.back().stage, DownloadStage::done);
  EXPECT_FALSE(fs::exists(q_));
  EXPECT_EQ(out->metadata.primaryFile, "model.onnx");
  EXPECT_EQ(out->metadata.verificationStatus, VerificationStatus::verified);
  EXPECT_EQ(out->metadata.sha256, testing::sha256_hex(kWeights));
  EXPECT_EQ(out->metadata.sourceUrl, mirror_.url("/m/model.onnx"));
  EXPECT_EQ(read_file(models_ / "uie" / "tokenizer.json"), kTokenizer);
}

// Cancelled while file 2 streams: file 1 stays verified and is not asked for again, file 2
// resumes from its partial file; a final file damaged by hand is fetched again.
TEST_F(PackageTest, CancelResumeAndDamagedFinalFile) {
  MirrorRoute slow = MirrorRoute::file(kTokenizer);
  slow.stall_after = 50000;
  slow.stall_for = 5s;
  mirror_.route("/m/tokenizer.json", {slow, MirrorRoute::file(kTokenizer)});
  CancellationToken token;
  std::thread canceller([&] {
    while (read_file(q_ / "tokenizer.json.part").size() < 50000) std::this_thread::sleep_for(5ms);
    token.cancel();
  });
  auto first = run(plan(), token);
  canceller.join();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "模型下载已取消");
  EXPECT_TRUE(first.cancelled());
  EXPECT_EQ(events().back().stage, DownloadStage::cancelled);
  EXPECT_EQ(events().back().downloadedBytes, kWeights.size() + 50000);
  EXPECT_TRUE(fs::exists(q_ / "model.onnx"));

  clear_events();
  auto second = run(plan(), {});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"/m/model.onnx", "/m/tokenizer.json",
                                      "/m/tokenizer.json bytes=50000-", "/m/config.json"}));
  EXPECT_EQ(events().front().downloadedBytes, kWeights.size());  // file 1 verified, no request
  EXPECT_EQ(events().front().totalBytes, total_);

  // Installed; now a half-finished rerun whose weight file was truncated by hand.
  write_file(q_ / "model.onnx", kWeights.substr(0, 1000));
  write_file(q_ / "tokenizer.json", kTokenizer);
  mirror_.route("/m/config.json", {MirrorRoute::answer(404)});
  auto third = run(plan(), {});
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(),
            "文件 config.json 所有下载源均失败（已保留临时文件供重试）：镜像: HTTP 状态异常: 404 "
            "未找到；官方: HTTP 状态异常: 404 未找到");
  EXPECT_EQ(read_file(q_ / "model.onnx"), kWeights);
  EXPECT_EQ(mirror_.request_count("/m/model.onnx"), 2u);
  EXPECT_EQ(mirror_.request_count("/m/tokenizer.json"), 2u);  // the good final file is skipped
}

// The primary weight file is the first in component order, sub-folders are kept, a weight file
// without an expected hash installs unverified, and a package without weights is refused while
// its verified files stay for the next run.
TEST_F(PackageTest, PrimaryFileAndNoWeights) {
  mirror_.route("/m/b.onnx", {MirrorRoute::file(kWeights)});
  mirror_.route("/m/a.onnx", {MirrorRoute::file(kTokenizer)});
  ResolvedDownloadPlan p;
  p.model_id = "uie";
  p.files = {file("b/model.onnx", kWeights), file("a.onnx", kTokenizer, false)};
  p.files[0].sources = {{"镜像", mirror_.url("/m/b.onnx"), 1}};
  p.files[1].sources = {{"镜像", mirror_.url("/m/a.onnx"), 1}};
  auto out = run(p, {});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->metadata.primaryFile, "a.onnx");
  EXPECT_EQ(out->metadata.verificationStatus, VerificationStatus::unverified_custom);
  EXPECT_EQ(read_file(models_ / "uie" / "b" / "model.onnx"), kWeights);

  ResolvedDownloadPlan none;
  none.model_id = "uie";
  none.files = {file("tokenizer.json", kTokenizer), file("config.json", kConfig)};
  auto refused = run(none, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "模型包中未包含有效的非空模型包文件（.onnx / .gguf / .bin）");
  EXPECT_TRUE(fs::exists(q_ / "config.json"));
  EXPECT_TRUE(fs::is_empty(models_ / ".staging"));
  EXPECT_EQ(read_installed_metadata(models_ / "uie")->primaryFile, "a.onnx");  // untouched
}

// Without a package total, reports use the bytes verified so far.
TEST_F(PackageTest, NoPackageTotal) {
  ResolvedDownloadPlan p = plan();
  p.files[2].expected_bytes.reset();
  auto out = run(p, {});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(events().back().totalBytes, total_);
  EXPECT_EQ(events().back().downloadedBytes, total_);
  EXPECT_EQ(events().front().totalBytes, kWeights.size());
}

// The ceiling for files of unknown size counts the whole package: what earlier files brought
// leaves less for the next, which stops there and is deleted; verified files stay for a retry.
TEST_F(PackageTest, TheUnsizedCeilingCountsTheWholePackage) {
  ResolvedDownloadPlan p = plan();
  for (auto& f : p.files) f.expected_bytes.reset();
  DownloadLimits limits;
  limits.max_unsized_bytes = kWeights.size() + kTokenizer.size() / 2;
  auto out = run(p, {}, limits);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().starts_with("模型下载超过")) << out.error();
  EXPECT_TRUE(fs::exists(q_ / "model.onnx"));
  EXPECT_FALSE(fs::exists(q_ / "tokenizer.json.part"));
  EXPECT_FALSE(fs::exists(models_ / "uie"));
  EXPECT_EQ(mirror_.request_count("/hub/tokenizer.json"), 0u);
  EXPECT_EQ(events().back().stage, DownloadStage::error);
  EXPECT_EQ(events().back().downloadedBytes, kWeights.size());
}

}  // namespace
}  // namespace qr
