// One mapping-file export and one import of a 10,000-entry table: the key derivation dominates.
#include <benchmark/benchmark.h>

#include "crypto/qmap.h"

namespace qr {
namespace {

std::vector<MappingEntry> table() {
  std::vector<MappingEntry> entries;
  for (int i = 0; i < 10000; ++i) {
    // Tokens count from 1 and originals from 0, so i = 0 pairs 〔人1〕 with 示例公司名称第0号; no token or
    // original repeats across the table.
    entries.push_back({"〔人" + std::to_string(i + 1) + "〕",
                       "示例公司名称第" + std::to_string(i) + "号", EntityCategory::person,
                       MatchSource::model, 0.91f});
  }
  return entries;
}

void BM_QmapExport10k(benchmark::State& state) {
  // Built ahead of the loop so that filling the table stays out of the timing.
  const auto entries = table();
  for (auto _ : state) benchmark::DoNotOptimize(encrypt_qmap(entries, "口令"));
}
BENCHMARK(BM_QmapExport10k)->Unit(benchmark::kMillisecond);

void BM_QmapImport10k(benchmark::State& state) {
  // Encrypted once, untimed; the loop must pass the same passphrase to measure a full import.
  const auto file = *encrypt_qmap(table(), "口令");
  for (auto _ : state) benchmark::DoNotOptimize(decrypt_qmap(file, "口令"));
}
BENCHMARK(BM_QmapImport10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
