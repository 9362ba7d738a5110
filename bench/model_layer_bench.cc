// The fixed cost the model layer adds to every batch when nothing changed: the preview runs a
// batch on every keystroke, so the catalogue scan and the session-registry look-up must stay
// far below a frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "models/model_adapter.h"
#include "models/model_layer.h"
#include "models/model_sources.h"

namespace qr {
namespace {
namespace fs = std::filesystem;

struct Fixture {
  fs::path root;
  Fixture() {
    char tmpl[] = "/tmp/qr_model_bench_XXXXXX";
    root = ::mkdtemp(tmpl);
    const fs::path src =
        fs::path(__FILE__).parent_path().parent_path() / "tests/data/redactor/onnx/full";
    fs::copy(src, root / "uie", fs::copy_options::recursive);
    fs::copy(src, root / "lfm25", fs::copy_options::recursive);
    InstalledModelMetadata meta;
    meta.modelId = "uie";
    meta.installOrigin = InstallOrigin::downloaded;
    meta.verificationStatus = VerificationStatus::verified;
    meta.primaryFile = "model.onnx";
    meta.installedAt = "2026-01-01T00:00:00Z";
    (void)write_installed_metadata(root / "uie", meta);
  }
  ~Fixture() { fs::remove_all(root); }
};

void BM_CatalogueScan(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    auto rows = default_model_definitions();
    apply_download_manifest_to_catalog(rows, std::nullopt);
    benchmark::DoNotOptimize(scan_catalog_in_dir(f.root, std::move(rows)));
  }
}
BENCHMARK(BM_CatalogueScan)->Unit(benchmark::kMicrosecond);

// Two models enabled and already cached: scan, fingerprint both packages, hit the cache.
void BM_ModelLayerCachedChoice(benchmark::State& state) {
  Fixture f;
  ModelSessionRegistry registry;
  const ProviderPlan plan{
      {ExecutionProviderKind::cpu}, {ExecutionProviderKind::cpu}, ComputePreference::auto_};
  const std::vector<std::string> ids = {"uie", "lfm25", "tessfold"};
  (void)choose_batch_models(RuleConfig{}, true, ids, f.root, plan, registry);
  for (auto _ : state) {
    benchmark::DoNotOptimize(choose_batch_models(RuleConfig{}, true, ids, f.root, plan, registry));
  }
}
BENCHMARK(BM_ModelLayerCachedChoice)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qr
