// Redaction without models (5k-term dictionary, every rule, heuristic baseline), overlap
// resolution, restore and export re-application.
#include <benchmark/benchmark.h>

#include "../tests/support/sample_text.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/overlaps.h"
#include "redactor/engine/pipeline.h"
#include "restore/restore.h"

namespace qr {
namespace {

// A dictionary and a text that mentions some of its names, made together so that dictionary
// matches are certain to be possible.
struct Corpus {
  std::vector<DictGroup> groups;
  std::string text;
};

const Corpus& corpus(std::size_t bytes) {
  // Texts are kept by size, because the library may call a benchmark function several times while
  // it settles the iteration count. References handed out stay valid as sizes are added, since
  // std::map does not move its nodes.
  static auto* cache = new std::map<std::size_t, Corpus>;
  auto it = cache->find(bytes);
  if (it != cache->end()) return it->second;
  testing::SampleText gen(42);
  Corpus c;
  c.groups = gen.dictionary(5000);
  std::vector<std::string> orgs;
  // Takes every 25th group, indices 0 to 4975, so 200 of the 5,000 names are offered to the text.
  // The other terms still add to the matcher's size.
  for (std::size_t i = 0; i < 200; ++i) orgs.push_back(c.groups[i * 25].primary);
  c.text = gen.document(bytes, orgs);
  return cache->emplace(bytes, std::move(c)).first->second;
}

void BM_RedactDocument(benchmark::State& state) {
  const Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  std::vector<DocInput> docs = {{"d", "doc", c.text}};
  for (auto _ : state) {
    auto out = redact_batch_internal(docs, {}, c.groups, RuleConfig{}, true, true, {}, {});
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_RedactDocument)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// The same without a dictionary: what is left once the per-batch matcher build is taken out.
void BM_RedactDocumentNoDictionary(benchmark::State& state) {
  const Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  std::vector<DocInput> docs = {{"d", "doc", c.text}};
  for (auto _ : state) {
    // The text is the one BM_RedactDocument uses at the same size, so the two times can be
    // compared directly.
    auto out = redact_batch_internal(docs, {}, {}, RuleConfig{}, true, true, {}, {});
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_RedactDocumentNoDictionary)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// The page's queue: ten documents of 20 KB each, one mapping table shared by the batch, the
// 5k-term dictionary; every edit redacts the whole queue again.
void BM_RedactQueueShared(benchmark::State& state) {
  const Corpus& c = corpus(200 << 10);
  std::vector<DocInput> docs;
  const std::size_t piece = c.text.size() / 10;
  for (std::size_t i = 0; i < 10; ++i) {
    // Cut at a line end so that no character is split.
    const std::size_t from = i == 0 ? 0 : c.text.find('\n', i * piece) + 1;
    // This is the same expression as the next piece's `from`, so the pieces meet without gap or
    // overlap and together hold the whole text. Each cut needs a line end at or after it: find
    // would otherwise return npos, and npos + 1 wraps to 0.
    const std::size_t to = i == 9 ? c.text.size() : c.text.find('\n', (i + 1) * piece) + 1;
    docs.push_back({"d" + std::to_string(i), "doc", c.text.substr(from, to - from)});
  }
  for (auto _ : state) {
    auto out = redact_batch_internal(docs, {}, c.groups, RuleConfig{}, true, true, {}, {});
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_RedactQueueShared)->Unit(benchmark::kMillisecond);

void BM_ResolveOverlaps(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<Span> spans;
  for (int i = 0; i < 100000; ++i) {
    // 100,000 spans of 1 to 30 positions, 15.5 on average, cover about 1.55 million of 2 million
    // positions, so overlaps are frequent but long pile-ups are rare.
    std::uint64_t start = rng() % 2000000, len = 1 + rng() % 30;
    // The source varies over the enum values 1 to 3 while the category stays the same, so spans
    // differ only in place, length and source.
    spans.push_back(Span{"", start, start + len, std::nullopt,
                         static_cast<MatchSource>(1 + rng() % 3), EntityCategory::org});
  }
  for (auto _ : state) benchmark::DoNotOptimize(resolve_overlaps(spans));
}
BENCHMARK(BM_ResolveOverlaps)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
  const Corpus& c = corpus(1 << 20);
  // Redaction runs once, outside the timed loop, to supply the text and mappings to restore.
  auto out =
      redact_batch_internal({{"d", "doc", c.text}}, {}, c.groups, RuleConfig{}, true, true, {}, {});
  // A reference into `out`, which must outlive the loop.
  const auto& r = out.results[0];
  for (auto _ : state) {
    benchmark::DoNotOptimize(restore_document("d", r.redactedText, r.mappings, false));
  }
  // Counts the redacted text, which is what restore reads, not the original.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.redactedText.size()));
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

// 50k short pieces (paragraphs, cells) against 2k mappings, with the applier built once.
void BM_ApplyMappings(benchmark::State& state) {
  testing::SampleText gen(9);
  std::vector<MappingEntry> mappings;
  for (int i = 0; i < 2000; ++i) {
    mappings.push_back({"〔企" + std::to_string(i + 1) + "〕", gen.org(i), EntityCategory::org,
                        MatchSource::dict, std::nullopt});
  }
  std::vector<std::string> orgs;
  // Every seventh name, 286 in all, is offered to the pieces. They match the mappings only as long
  // as org(i) gives the same name here as in the loop above.
  for (int i = 0; i < 2000; i += 7) orgs.push_back(gen.org(i));
  std::vector<std::string> pieces;
  std::size_t bytes = 0;
  for (int i = 0; i < 50000; ++i) {
    // Asks for 60 to 259 bytes; the real sizes are summed, so the rate does not depend on how
    // closely the generator keeps to that.
    pieces.push_back(gen.document(60 + gen.rng()() % 200, orgs));
    bytes += pieces.back().size();
  }
  TextSet whitelist;
  for (auto _ : state) {
    // Built inside the timed loop, so an iteration is one build plus 50,000 applications, and the
    // build cost is spread over all the pieces.
    MappingApplier applier(mappings, whitelist);
    for (const auto& p : pieces) benchmark::DoNotOptimize(applier.apply(p, RuleConfig{}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ApplyMappings)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
