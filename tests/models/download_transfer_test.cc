/*
 * Runs execute_download_plan against local mirrors and checks what it requests, reports, installs
 * and leaves on disk. A table drives the main test: a partial file may be put in place, the plan
 * runs, and the Range headers each source received are compared with the table, then the progress
 * events and the models folder. The other tests cover cancel and resume, redirects, size and disk
 * limits, refused packages and the parsing of Content-Range totals. The partial file
 * .downloads/aiguard.part is the state that links one source, or one run, to the next.
 */
#include "models/download_transfer.h"

#include <gtest/gtest.h>

#include <thread>

#include "download_fixture.h"
#include "formats/zip_fixture.h"
#include "models/model_adapter.h"
#include "telemetry/telemetry.h"

namespace qr {
namespace {
using namespace std::chrono_literals;
using testing::FakeMirror;
using testing::MirrorRoute;
namespace fs = std::filesystem;

// The offsets, totals and messages in the table rely on this length of 5000 bytes.
const std::string kBody = testing::random_bytes(5000, 7);

// The first progress event a case must produce. Its stage and byte count show whether the partial
// file was continued (1000), dropped (0) or already complete (verifying at 5000).
struct Report {
  DownloadStage stage;
  std::uint64_t downloaded;
  std::optional<std::uint64_t> total;
};

// The range lists hold one entry per request, in order of arrival. An empty string is a request
// without a Range header; an empty list means the source was never contacted.
struct TransferCase {
  const char* name;
  std::string partial;  // the partial file before the download; empty: none
  std::vector<MirrorRoute> first, second;
  std::vector<std::string> first_ranges, second_ranges;  // Range headers received
  std::string error;                                     // empty: installed
  Report first_report;
};

// `after` counts the bytes of this answer, not an offset in the file: asked for bytes=4000- and
// cut after 500, it sends 500 of the remaining 1000. A chunked answer announces no length, so the
// break has to be noticed from the chunking itself.
MirrorRoute cut(std::string body, std::size_t after, bool chunked = false) {
  MirrorRoute r = MirrorRoute::file(std::move(body));
  r.cut_after = after;
  r.chunked = chunked;
  return r;
}

// The 6s pause outlasts the client's idle timeout of 1500ms, so the client gives up on this source
// with 2000 bytes received.
MirrorRoute stalled(std::size_t after) {
  MirrorRoute r = MirrorRoute::file(kBody);
  r.stall_after = after;
  r.stall_for = 6s;
  return r;
}

// Gives 0 as the start of a range that was asked for from byte 1000. Appending such an answer to
// the partial file would put bytes in the wrong place, so the download has to begin again.
MirrorRoute misplaced_range() {
  MirrorRoute r = MirrorRoute::file(kBody);
  r.range_start_override = 0;
  return r;
}

// Flips one bit and keeps the length at 5000, so the size check passes and only the hash can tell.
std::string tampered() {
  std::string b = kBody;
  b[2500] ^= 1;
  return b;
}

// Transfer failures move on to the second source and keep the bytes already received; a wrong size
// or hash ends the plan without trying it. A 416 is judged by the total it reports: a partial file
// of 5000 bytes matches and goes straight to verifying, while one of 5005 does not, so the same
// source is asked again without a range. The reported total follows the server's answer when there
// is one, hence 305000 for the overlong body although the plan says 5000.
const TransferCase kCases[] = {
    {"resumes with a range",
     kBody.substr(0, 1000),
     {MirrorRoute::file(kBody)},
     {},
     {"bytes=1000-"},
     {},
     "",
     {DownloadStage::downloading, 1000, 5000}},
    {"a 200 to a range starts over",
     std::string(1000, 'x'),
     {MirrorRoute::ignoring_range(kBody)},
     {},
     {"bytes=1000-"},
     {},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"416 on a complete file reads no body",
     kBody,
     {MirrorRoute::file(kBody)},
     {},
     {"bytes=5000-"},
     {},
     "",
     {DownloadStage::verifying, 5000, 5000}},
    {"416 on another size restarts without range",
     kBody + "extra",
     {MirrorRoute::file(kBody)},
     {},
     {"bytes=5005-", ""},
     {},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"a misplaced 206 restarts without range",
     kBody.substr(0, 1000),
     {misplaced_range()},
     {},
     {"bytes=1000-", ""},
     {},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"206 without range fails the source",
     "",
     {MirrorRoute::answer(206, kBody)},
     {MirrorRoute::file(kBody)},
     {""},
     {""},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"404 then the next source",
     "",
     {MirrorRoute::answer(404)},
     {MirrorRoute::file(kBody)},
     {""},
     {""},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"both sources fail",
     "",
     {MirrorRoute::answer(404)},
     {MirrorRoute::answer(500)},
     {""},
     {""},
     "所有下载源均失败（已保留临时文件供重试）：源一: HTTP 状态异常: 404 未找到；源二: HTTP "
     "状态异常: 500 服务器内部错误",
     {DownloadStage::error, 0, 5000}},
    {"a cut body resumes at the next source",
     "",
     {cut(kBody, 4000)},
     {MirrorRoute::file(kBody)},
     {""},
     {"bytes=4000-"},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"two cut bodies",
     "",
     {cut(kBody, 4000)},
     {cut(kBody, 500)},
     {""},
     {"bytes=4000-"},
     "源一: 响应流提前结束（预期 5000 字节，实际接收 4000 字节）；源二: "
     "响应流提前结束（预期 1000 字节，实际接收 500 字节）",
     {DownloadStage::downloading, 0, 5000}},
    {"a chunked body broken off",
     "",
     {cut(kBody, 3000, true)},
     {MirrorRoute::file(kBody)},
     {""},
     {"bytes=3000-"},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"a stall resumes at the next source",
     "",
     {stalled(2000)},
     {MirrorRoute::file(kBody)},
     {""},
     {"bytes=2000-"},
     "",
     {DownloadStage::downloading, 0, 5000}},
    {"a tampered body is refused",
     "",
     {MirrorRoute::file(tampered())},
     {},
     {""},
     {},
     "模型文件 SHA-256 校验不匹配：预期 " + testing::sha256_hex(kBody),
     {DownloadStage::downloading, 0, 5000}},
    {"a body longer than expected stops and fails",
     "",
     {MirrorRoute::file(kBody + testing::random_bytes(300000))},
     {},
     {""},
     {},
     "模型文件大小校验失败：预期 5000 字节",
     {DownloadStage::downloading, 0, 305000}},
};

class TransferTest : public testing::DownloadTest,
                     public ::testing::WithParamInterface<TransferCase> {};

// Both sources are listed for every case, so an empty second_ranges proves that /s2 was left
// alone, not that it was absent.
ResolvedDownloadPlan plan_for(const FakeMirror& m) {
  ResolvedDownloadPlan plan;
  plan.model_id = "aiguard";
  plan.artifact_filename = "model.onnx";
  plan.expected_sha256 = testing::sha256_hex(kBody);
  plan.expected_bytes = kBody.size();
  plan.sources = {{"源一", m.url("/s1"), 0}, {"源二", m.url("/s2"), 1}};
  return plan;
}

TEST_P(TransferTest, SingleFile) {
  const TransferCase& c = GetParam();
  FakeMirror m;
  m.route("/s1", c.first);
  m.route("/s2", c.second);
  const fs::path part = models_ / ".downloads" / "aiguard.part";
  // Whatever lies under this name is taken as the start of the file, and its size becomes the
  // offset of the first Range header.
  if (!c.partial.empty()) write_file(part, c.partial);
  auto client = build_http_client(client_options());
  ASSERT_TRUE(client);
  CancellationToken token;
  const ProgressCallback progress = recorder();
  DownloadContext ctx{*client, token, progress, "aiguard"};
  const ResolvedDownloadPlan plan = plan_for(m);
  // The counter belongs to the whole process and earlier tests have raised it, so only the
  // difference counts. Failed requests and restarts are included in it.
  const auto before = TelemetryState::global().snapshot().outboundRequestCount;

  auto outcome = execute_download_plan(models_, plan, ctx);

  std::vector<std::string> first_ranges, second_ranges;
  for (const auto& r : m.requests())
    (r.path == "/s1" ? first_ranges : second_ranges).push_back(r.range);
  EXPECT_EQ(first_ranges, c.first_ranges);
  EXPECT_EQ(second_ranges, c.second_ranges);
  EXPECT_EQ(TelemetryState::global().snapshot().outboundRequestCount - before,
            first_ranges.size() + second_ranges.size());
  const auto ev = events();
  // Has to end the test on failure, because front() and back() are undefined on an empty vector.
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.front().stage, c.first_report.stage);
  EXPECT_EQ(ev.front().downloadedBytes, c.first_report.downloaded);
  EXPECT_EQ(ev.front().totalBytes, c.first_report.total);
  if (c.error.empty()) {
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(fs::exists(part));
    const auto meta = read_installed_metadata(models_ / "aiguard");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->installOrigin, InstallOrigin::downloaded);
    EXPECT_EQ(meta->verificationStatus, VerificationStatus::verified);
    // The recorded address is that of the source that finished the file, even when /s1 delivered
    // 4000 of the 5000 bytes.
    EXPECT_EQ(meta->sourceUrl, second_ranges.empty() ? m.url("/s1") : m.url("/s2"));
    EXPECT_EQ(read_file(models_ / "aiguard" / "model.onnx"), kBody);
    EXPECT_EQ(ev.back().stage, DownloadStage::done);
    EXPECT_EQ(ev.back().downloadedBytes, 5000u);
  } else {
    ASSERT_FALSE(outcome);
    // A search rather than a comparison, since some table entries hold only part of the message,
    // such as the two source failures without their common opening.
    EXPECT_NE(outcome.error().find(c.error), std::string::npos) << outcome.error();
    EXPECT_EQ(ev.back().stage, DownloadStage::error);
    EXPECT_EQ(ev.back().error, outcome.error());
    EXPECT_FALSE(fs::exists(models_ / "aiguard"));
    if (outcome.error().starts_with("所有下载源均失败")) {
      // Kept for the next attempt, and its size is what the report carries.
      EXPECT_EQ(ev.back().downloadedBytes, testing::DownloadTest::read_file(part).size());
    } else {
      EXPECT_FALSE(fs::exists(part));  // verification failed: start from byte 0 next time
    }
  }
}

// GoogleTest allows only letters, digits and underscores in these names, so "404 then the next
// source" becomes "404_then_the_next_source". Case names must still differ after this replacement.
// The cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, TransferTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
});

class InterruptedTransferTest : public testing::DownloadTest {};

// Cancelled mid-stream over HTTPS, the partial file stays; the next run asks for the rest and
// ends in a verified install.
TEST_F(InterruptedTransferTest, CancelThenResumeToAVerifiedInstall) {
  FakeMirror m(FakeMirror::Tls::on);
  const std::string body = testing::random_bytes(400000, 3);
  // The first request stalls after 150000 bytes; the second, made by the resumed run, is served
  // normally.
  MirrorRoute slow = MirrorRoute::file(body);
  slow.stall_after = 150000;
  slow.stall_for = 5s;
  m.route("/s1", {slow, MirrorRoute::file(body)});
  ResolvedDownloadPlan plan;
  plan.model_id = "aiguard";
  plan.artifact_filename = "model.onnx";
  plan.expected_sha256 = testing::sha256_hex(body);
  plan.expected_bytes = body.size();
  plan.sources = {{"源一", m.url("/s1"), 0}};
  net::HttpClientOptions options = client_options(m.ca_pem());
  // Longer than the 5s stall, so the idle timeout cannot end the transfer before the cancel does.
  options.idle_timeout = 10s;
  auto client = build_http_client(options);
  ASSERT_TRUE(client);
  const ProgressCallback progress = recorder();
  const fs::path part = models_ / ".downloads" / "aiguard.part";

  CancellationToken token;
  // Watches the partial file itself. It stays at exactly 150000 bytes during the stall, which is
  // what makes the byte counts checked below predictable.
  std::thread canceller([&] {
    while (testing::DownloadTest::read_file(part).size() < 150000) std::this_thread::sleep_for(5ms);
    token.cancel();
  });
  DownloadContext first{*client, token, progress, "aiguard"};
  auto cancelled = execute_download_plan(models_, plan, first);
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "模型下载已取消");
  EXPECT_TRUE(cancelled.cancelled());
  EXPECT_EQ(events().back().stage, DownloadStage::cancelled);
  EXPECT_EQ(events().back().downloadedBytes, 150000u);
  EXPECT_EQ(read_file(part), body.substr(0, 150000));

  // The first token has been cancelled, so the second run needs one of its own.
  CancellationToken fresh;
  DownloadContext second{*client, fresh, progress, "aiguard"};
  auto done = execute_download_plan(models_, plan, second);
  ASSERT_TRUE(done) << done.error();
  // Of the 400000 bytes, only the last 250000 are asked for; the hash check then covers both
  // pieces together.
  EXPECT_EQ(m.requests().back().range, "bytes=150000-");
  EXPECT_EQ(done->metadata.verificationStatus, VerificationStatus::verified);
  EXPECT_EQ(read_file(done->primary_path), body);
}

// A source that sends the download on to another host (as mirrors do to their CDN) has that
// host listed in the security status too, under the same purpose.
TEST_F(InterruptedTransferTest, ARedirectedDownloadListsEveryHostItReached) {
  FakeMirror mirror;
  FakeMirror cdn;
  const std::string cdn_host = "localhost:" + std::to_string(cdn.port());
  mirror.route("/s1", {MirrorRoute::redirect("http://" + cdn_host + "/blob")});
  cdn.route("/blob", {MirrorRoute::file(kBody)});
  ResolvedDownloadPlan plan = plan_for(mirror);
  auto client = build_http_client(client_options());
  ASSERT_TRUE(client);
  CancellationToken token;
  const ProgressCallback progress = recorder();
  DownloadContext ctx{*client, token, progress, "aiguard"};
  const auto before = TelemetryState::global().snapshot().outboundRequestCount;

  auto done = execute_download_plan(models_, plan, ctx);
  ASSERT_TRUE(done) << done.error();

  const SecurityStatus status = TelemetryState::global().snapshot();
  // One redirected download counts as two requests, one for each host.
  EXPECT_EQ(status.outboundRequestCount - before, 2u);
  ASSERT_GE(status.recentOutboundRequests.size(), 2u);
  // The newest request comes first, so the redirect's target is at 0 and the mirror that sent it
  // at 1.
  EXPECT_EQ(status.recentOutboundRequests[0].targetDomain, cdn_host);
  EXPECT_EQ(status.recentOutboundRequests[0].purpose, "模型下载");
  EXPECT_EQ(status.recentOutboundRequests[1].targetDomain,
            "127.0.0.1:" + std::to_string(mirror.port()));
}

// Every download has a cap: the ceiling for a file whose size the plan does not give, and the
// room the models folder's volume has beyond its reserve. Past it the download stops at once,
// deletes its partial file, tries no other source and says why.
TEST_F(InterruptedTransferTest, LimitsStopDeleteAndSaySo) {
  // 1 MiB, the figure that the disk space message quotes.
  constexpr std::uint64_t kReserve = 1 << 20;
  const std::string big = testing::random_bytes(300000, 9);
  MirrorRoute endless = MirrorRoute::file(big);  // no Content-Length: nothing announced
  endless.chunked = true;
  struct Case {
    const char* name;
    bool sized;        // the plan gives the size and hash
    std::string body;  // what the source sends
    MirrorRoute route;
    std::string partial;                // on disk before the download
    std::optional<std::uint64_t> free;  // beyond the reserve; none: the system cannot say
    const char* error;                  // empty: installed
  };
  // The limits are tested at their edge: a 5000-byte file is refused with 4999 bytes of room and
  // installed with 5000. With 1000 bytes already on disk only 4000 more are needed, so 4000 is
  // enough. When both limits could apply, the nearer one gives the message: 50000 bytes of room
  // run out before the ceiling of 100000.
  const Case cases[] = {
      {"unsized, streamed past the ceiling", false, big, endless, "", std::nullopt,
       "模型下载超过 100000 字节 上限（下载源未给出文件大小），已停止下载并删除临时文件"},
      {"unsized, announced past the ceiling", false, big, MirrorRoute::file(big), "", std::nullopt,
       "模型下载超过 100000 字节 上限"},
      {"unsized, under the ceiling", false, kBody, MirrorRoute::file(kBody), "", std::nullopt, ""},
      {"sized, more than the disk holds", true, kBody, MirrorRoute::file(kBody), "", 4999,
       "模型目录所在磁盘空间不足（需保留 1 MiB 可用空间），已停止下载并删除临时文件"},
      {"unsized, the disk fills first", false, big, endless, "", 50000, "模型目录所在磁盘空间不足"},
      {"sized, just fits", true, kBody, MirrorRoute::file(kBody), "", 5000, ""},
      {"what is on disk counts as room", true, kBody, MirrorRoute::file(kBody),
       kBody.substr(0, 1000), 4000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An installed model, a partial file or events from the previous case would change the result
    // of the next one.
    std::error_code ec;
    fs::remove_all(models_, ec);
    fs::create_directories(models_);
    clear_events();
    FakeMirror m;
    m.route("/s1", {c.route});
    // The second source could deliver the whole body, so the count of 0 requests below shows that
    // a limit ends the plan instead of passing it on.
    m.route("/s2", {MirrorRoute::file(c.body)});
    ResolvedDownloadPlan plan = plan_for(m);
    // Without a size the ceiling applies; the hash goes too, so nothing but the limits can refuse
    // the file.
    if (!c.sized) {
      plan.expected_bytes.reset();
      plan.expected_sha256.reset();
    }
    const fs::path part = models_ / ".downloads" / "aiguard.part";
    if (!c.partial.empty()) write_file(part, c.partial);
    auto client = build_http_client(client_options());
    ASSERT_TRUE(client);
    CancellationToken token;
    const ProgressCallback progress = recorder();
    DownloadContext ctx{*client, token, progress, "aiguard"};
    ctx.limits.max_unsized_bytes = 100000;
    ctx.limits.min_free_bytes = kReserve;
    // Stands in for asking the system about free space, and checks that the question is about the
    // folder holding the partial file. Adding the reserve lets the table state just the usable
    // room. With no answer, the download goes on under the ceiling alone.
    ctx.limits.free_bytes = [&](const fs::path& dir) -> std::optional<std::uint64_t> {
      EXPECT_EQ(dir, part.parent_path());
      if (!c.free) return std::nullopt;
      return *c.free + kReserve;
    };

    auto outcome = execute_download_plan(models_, plan, ctx);

    if (std::string(c.error).empty()) {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(read_file(models_ / "aiguard" / "model.onnx"), c.body);
      continue;
    }
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with(c.error)) << outcome.error();
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(models_ / "aiguard"));
    EXPECT_EQ(m.request_count("/s2"), 0u);
    EXPECT_EQ(events().back().stage, DownloadStage::error);
    EXPECT_EQ(events().back().error, outcome.error());
  }
}

// A package refused for what it holds is deleted with its partial file: kept, the next download
// would take it for complete (416) and be refused again, for ever.
TEST_F(InterruptedTransferTest, ARefusedPackageLeavesNoPartialFile) {
  const std::string weights = testing::random_bytes(4096, 5);
  // A package whose entry 1 is marked as a symbolic link.
  const auto with_link = [&] {
    // Built beside the models folder, not in it, so that it cannot disturb the checks on that
    // folder's contents.
    const fs::path file = models_.parent_path() / (models_.filename().string() + "-link.zip");
    write_file(file, testing::build_zip({{"ok.onnx", weights}, {"lnk.onnx", "/etc/passwd"}}));
    int err = 0;
    zip_t* za = zip_open(file.c_str(), 0, &err);
    EXPECT_NE(za, nullptr);
    // The upper 16 bits of the external attributes hold the Unix mode: 0120000 marks a symbolic
    // link and 0777 is its permissions. Index 1 is the second entry, lnk.onnx.
    zip_file_set_external_attributes(za, 1, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    // libzip writes changes to the file on close, so the bytes may only be read after this.
    EXPECT_EQ(zip_close(za), 0);
    std::string bytes = read_file(file);
    fs::remove(file);
    return bytes;
  };
  // Three of the packages also hold a good weight file, ok.onnx: one bad entry must refuse the
  // whole package, not just be skipped.
  const struct {
    const char* name;
    std::string package;
    const char* error;
  } cases[] = {
      {"zip slip", testing::build_zip({{"ok.onnx", weights}, {"../evil.onnx", "x"}}),
       "ZIP 离线包包含非法路径条目（Zip Slip）: ../evil.onnx"},
      {"absolute path", testing::build_zip({{"ok.onnx", weights}, {"/etc/x", "x"}}),
       "ZIP 离线包包含非法路径条目（Zip Slip）: /etc/x"},
      {"symbolic link", with_link(), "ZIP 离线包不允许包含符号链接条目: lnk.onnx"},
      {"no weight file", testing::build_zip({{"README", "hi"}}),
       "离线压缩包中未包含有效的非空模型包文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMirror m;
    m.route("/s1", {MirrorRoute::file(c.package)});
    ResolvedDownloadPlan plan;
    plan.model_id = "aiguard";
    plan.artifact_filename = "model.zip";
    // Hash and size are those of the package itself, so the download passes verification and the
    // refusal has to come from its contents.
    plan.expected_sha256 = testing::sha256_hex(c.package);
    plan.expected_bytes = c.package.size();
    plan.sources = {{"源一", m.url("/s1"), 0}};
    auto client = build_http_client(client_options());
    ASSERT_TRUE(client);
    const ProgressCallback progress = recorder();
    const fs::path part = models_ / ".downloads" / "aiguard.part";
    for (int attempt = 0; attempt < 2; ++attempt) {
      CancellationToken token;
      DownloadContext ctx{*client, token, progress, "aiguard"};
      auto outcome = execute_download_plan(models_, plan, ctx);
      ASSERT_FALSE(outcome);
      EXPECT_TRUE(outcome.error().starts_with(c.error)) << outcome.error();
      EXPECT_FALSE(fs::exists(part));
      EXPECT_FALSE(fs::exists(models_ / "aiguard"));
    }
    // The second download fetched the package whole again, asking for no range.
    const auto requests = m.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "");
  }
}

// The total is what follows the slash. Blanks around it and a leading plus are accepted, so " +42
// " gives 42, but a lone plus or trailing letters give nothing. 18446744073709551616 is 2^64, one
// more than 64 bits can hold, and must give nothing rather than wrap to 0.
TEST(ContentRangeTotal, Forms) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"bytes 100-199/5000", 5000},
      {"bytes */5000", 5000},
      {"bytes 0-99/*", std::nullopt},
      {"bytes 0-99/ +42 ", 42},
      {"bytes 0-99", std::nullopt},
      {"bytes 0-1/+", std::nullopt},
      {"bytes 0-1/18446744073709551616", std::nullopt},
      {"bytes 0-1/12a", std::nullopt}};
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_content_range_total(text), want) << text;
  // The suffix is added after the existing extension and does not replace it, so the result is not
  // model.part.
  EXPECT_EQ(append_part_suffix("a/model.onnx"), fs::path("a/model.onnx.part"));
}

}  // namespace
}  // namespace qr
