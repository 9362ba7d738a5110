// Restore: the returned text of a 1 MB redaction, and a restored DOCX export of 2,000 paragraphs
// against 20k mappings, beside the redacted export of the same document.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/sample_text.h"
#include "commands/document_export.h"
#include "formats/docx_rewrite.h"
#include "office_packages.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/pipeline.h"
#include "restore/restore.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

const DocRedactionResult& redacted_megabyte() {
  static const DocRedactionResult* r = [] {
    testing::SampleText gen(42);
    auto groups = gen.dictionary(5000);
    std::vector<std::string> orgs;
    for (std::size_t i = 0; i < 200; ++i) orgs.push_back(groups[i * 25].primary);
    std::string text = gen.document(1 << 20, orgs);
    auto out =
        redact_batch_internal({{"d", "doc", text}}, {}, groups, RuleConfig{}, true, true, {}, {});
    return new DocRedactionResult(std::move(out.results[0]));
  }();
  return *r;
}

void BM_RestoreMegabyte(benchmark::State& state) {
  const DocRedactionResult& r = redacted_megabyte();
  for (auto _ : state) {
    benchmark::DoNotOptimize(restore_document("d", r.redactedText, r.mappings, false));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.redactedText.size()));
}
BENCHMARK(BM_RestoreMegabyte)->Unit(benchmark::kMillisecond);

// The same with the look-up tables built once, as an export uses them.
void BM_RestoreMegabyteTablesBuilt(benchmark::State& state) {
  const DocRedactionResult& r = redacted_megabyte();
  const Restorer restorer(r.mappings);
  for (auto _ : state) benchmark::DoNotOptimize(restorer.restore("d", r.redactedText, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.redactedText.size()));
  state.counters["mappings"] = static_cast<double>(r.mappings.size());
}
BENCHMARK(BM_RestoreMegabyteTablesBuilt)->Unit(benchmark::kMillisecond);

// The restored text alone (no segments), as the restored export uses it.
void BM_RestoreMegabyteTextOnly(benchmark::State& state) {
  const DocRedactionResult& r = redacted_megabyte();
  const Restorer restorer(r.mappings);
  for (auto _ : state) benchmark::DoNotOptimize(restorer.restore_text(r.redactedText, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.redactedText.size()));
}
BENCHMARK(BM_RestoreMegabyteTextOnly)->Unit(benchmark::kMillisecond);

// Copying the finished result of the same restore: the least any restore of this text can spend
// on its record alone (a string of its own for every segment, then freeing them all).
void BM_RestoreMegabyteRecordCopy(benchmark::State& state) {
  const DocRedactionResult& r = redacted_megabyte();
  const DocRestoreResult done = Restorer(r.mappings).restore("d", r.redactedText, false);
  for (auto _ : state) {
    DocRestoreResult copy = done;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.redactedText.size()));
  state.counters["segments"] = static_cast<double>(done.segments.size());
}
BENCHMARK(BM_RestoreMegabyteRecordCopy)->Unit(benchmark::kMillisecond);

struct ExportCorpus {
  std::vector<MappingEntry> mappings;
  fs::path redacted_docx, returned_docx, out;
};

std::string word_document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
         "xmlns:w=\"urn:w\"><w:body>" +
         body + "</w:body></w:document>";
}

// 2,000 paragraphs; the original holds names, the returned one the tokens for them.
const ExportCorpus& export_corpus() {
  static const ExportCorpus* c = [] {
    auto* c = new ExportCorpus;
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
      c->mappings.push_back({"〔人" + std::to_string(i + 1) + "〕",
                             bench::cjk_text(rng, 3) + std::to_string(i), EntityCategory::person,
                             MatchSource::dict, std::nullopt});
    }
    std::uniform_int_distribution<std::size_t> pick(0, c->mappings.size() - 1);
    std::string original, returned;
    for (int p = 0; p < 2000; ++p) {
      const MappingEntry& e = c->mappings[pick(rng)];
      const std::string before = bench::cjk_text(rng, 30), after = bench::cjk_text(rng, 30);
      original += "<w:p><w:r><w:t>" + before + e.orig + after + "</w:t></w:r></w:p>";
      returned += "<w:p><w:r><w:t>" + before + e.token + after + "</w:t></w:r></w:p>";
    }
    const fs::path dir =
        fs::temp_directory_path() / ("qr_restore_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    c->redacted_docx = dir / "original.docx";
    c->returned_docx = dir / "returned.docx";
    c->out = dir / "out.docx";
    bench::write_archive(c->redacted_docx, bench::word_package(word_document(original)));
    bench::write_archive(c->returned_docx, bench::word_package(word_document(returned)));
    return c;
  }();
  return *c;
}

// Arg 0: the redacted export (mappings re-applied); 1: the restored export with one set of
// restore tables. (Rebuilding the tables for every paragraph, as the export once did, took about
// 70 s here: see bench/README.md.)
void BM_ExportDocx2000Paragraphs20kMappings(benchmark::State& state) {
  const ExportCorpus& c = export_corpus();
  const TextSet whitelist;
  const RuleConfig config;
  const MappingApplier applier(c.mappings, whitelist);
  const Restorer restorer(c.mappings);
  Replacer replacer;
  fs::path source = c.returned_docx;
  switch (state.range(0)) {
    case 0:
      source = c.redacted_docx;
      replacer = redacting_replacer(applier, config);
      break;
    default:
      replacer = [&](std::string_view s) { return restorer.restore_text(s, false); };
  }
  for (auto _ : state) {
    auto status = transform_docx_file_with_options(source.string(), c.out.string(), replacer, true);
    if (!status) state.SkipWithError(status.error().c_str());
  }
}
BENCHMARK(BM_ExportDocx2000Paragraphs20kMappings)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("restored")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
