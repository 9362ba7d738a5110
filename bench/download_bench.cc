// Model download throughput over loopback against the curl tool on the same file, and the CPU cost
// of verifying a finished file (SHA-256).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/uuid.h"
#include "models/download_transfer.h"
#include "models/model_adapter.h"
#include "support/fake_mirror.h"

namespace qr {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 200u << 20;

struct Loopback {
  Loopback() : dir(fs::temp_directory_path() / ("qr-dl-bench-" + new_uuid_v4())) {
    fs::create_directories(dir);
    body = testing::random_bytes(kFileBytes, 9);
    mirror.route("/model.onnx", {testing::MirrorRoute::file(body)});
  }
  ~Loopback() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::string body;
  testing::FakeMirror mirror;
};

Loopback& loopback() {
  static auto* l = new Loopback;
  return *l;
}

// The per-source procedure: request, stream into the partial file with throttled progress, fsync.
void BM_DownloadLoopback(benchmark::State& state) {
  testing::ProxyEnvCleared no_proxy;
  Loopback& l = loopback();
  auto client = build_http_client();
  CancellationToken token;
  std::uint64_t reports = 0;
  const ProgressCallback progress = [&](const ModelDownloadProgress&) { ++reports; };
  DownloadContext ctx{*client, token, progress, "uie"};
  PartTarget target;
  target.part = l.dir / "uie.part";
  target.expected_bytes = kFileBytes;
  const ModelDownloadSource source{"loopback", l.mirror.url("/model.onnx"), 0};
  for (auto _ : state) {
    fs::remove(target.part);
    auto outcome = download_from_source(ctx, source, target);
    if (!std::holds_alternative<source_outcome::Completed>(outcome)) state.SkipWithError("failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["reports_per_file"] = static_cast<double>(reports) / state.iterations();
}
BENCHMARK(BM_DownloadLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same file fetched by the curl tool into a file of the same folder.
void BM_CurlToolLoopback(benchmark::State& state) {
  testing::ProxyEnvCleared no_proxy;
  Loopback& l = loopback();
  const std::string url = l.mirror.url("/model.onnx");
  const std::string out = (l.dir / "curl.out").string();
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execlp("curl", "curl", "-s", "-f", "-o", out.c_str(), url.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    ::sync();  // our download ends with fsync: give curl the same cost
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_CurlToolLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Verification of a finished 200 MB file: one SHA-256 pass.
void BM_VerifySha256(benchmark::State& state) {
  Loopback& l = loopback();
  const fs::path file = l.dir / "verify.bin";
  std::ofstream(file, std::ios::binary).write(l.body.data(), static_cast<long>(l.body.size()));
  for (auto _ : state) {
    auto sha = compute_file_sha256(file);
    benchmark::DoNotOptimize(sha);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_VerifySha256)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qr
