// Export rewriting: a 500-page DOCX (20k paragraphs, 60k runs) and a workbook of 100k shared
// strings, each with the real mapping re-application over 2,000 mappings, and with an identity
// replacer to show what the rewrite itself costs.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/document_export.h"
#include "formats/docx_rewrite.h"
#include "formats/export.h"
#include "formats/xlsx_rewrite.h"
#include "office_packages.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using bench::cjk_text;
using bench::word_package;
using bench::workbook_package;
using bench::write_archive;

struct Corpus {
  std::vector<MappingEntry> mappings;
  fs::path docx, xlsx, cells, million, out_dir;
  // The rewritten parts, uncompressed.
  std::size_t docx_xml_bytes = 0, xlsx_xml_bytes = 0, cells_xml_bytes = 0;
};

// `rows` rows of a ledger, four cells each: a shared string, a phone and an amount typed as
// numbers, and a text formula with a literal and its cached value; a name in every fourth row.
std::string ledger(std::mt19937& rng, const std::vector<MappingEntry>& mappings, int rows) {
  std::uniform_int_distribution<std::size_t> pick(0, mappings.size() - 1);
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet><sheetData>";
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    const std::string name = r % 4 == 0 ? mappings[pick(rng)].orig : cjk_text(rng, 3);
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 1000) +
             "</v></c><c r=\"B" + n + "\"><v>138" + std::to_string(10000000 + r) +
             "</v></c><c r=\"C" + n + "\" s=\"1\"><v>" + std::to_string(r * 25) +
             ".5</v></c><c r=\"D" + n + "\" t=\"str\"><f>\"" + name + "\"&amp;A" + n + "</f><v>" +
             name + cjk_text(rng, 4) + "</v></c></row>";
  }
  return sheet + "</sheetData></worksheet>";
}

const Corpus& corpus() {
  static const Corpus* c = [] {
    auto* c = new Corpus;
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
      c->mappings.push_back({"〔人" + std::to_string(1000 + i) + "〕", cjk_text(rng, 2 + i % 3),
                             EntityCategory::person, MatchSource::dict, std::nullopt});
    }
    std::uniform_int_distribution<std::size_t> pick(0, c->mappings.size() - 1);
    // Each paragraph: three runs, a name split over the first two in one of five paragraphs.
    std::string body;
    for (int p = 0; p < 20000; ++p) {
      const std::string& name = c->mappings[pick(rng)].orig;
      const std::string a = cjk_text(rng, 40) + (p % 5 == 0 ? name.substr(0, 3) : "");
      const std::string b = (p % 5 == 0 ? name.substr(3) : "") + cjk_text(rng, 40);
      body +=
          "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr>"
          "<w:b/></w:rPr><w:t>" +
          a + "</w:t></w:r><w:r><w:t xml:space=\"preserve\">" + b +
          "</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>" + cjk_text(rng, 20) + "</w:t></w:r></w:p>";
    }
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"urn:w\">"
        "<w:body>" +
        body + "</w:body></w:document>";
    const std::string media(2 << 20, '\x5a');
    c->out_dir = fs::temp_directory_path() / ("qr_rewrite_bench_" + std::to_string(::getpid()));
    fs::create_directories(c->out_dir);
    c->docx = c->out_dir / "big.docx";
    c->docx_xml_bytes = document.size();
    write_archive(c->docx, word_package(document, {{"word/media/image1.png", media}}));

    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst count=\"100000\">";
    for (int i = 0; i < 100000; ++i) {
      const std::string extra = i % 4 == 0 ? c->mappings[pick(rng)].orig : "";
      if (i % 10 == 0) {
        sst += "<si><r><rPr><b/></rPr><t>" + cjk_text(rng, 3) + "</t></r><r><t>" + extra +
               cjk_text(rng, 5) + "</t></r></si>";
      } else {
        sst += "<si><t>" + cjk_text(rng, 6) + extra + "</t></si>";
      }
    }
    sst += "</sst>";
    c->xlsx = c->out_dir / "big.xlsx";
    c->xlsx_xml_bytes = sst.size();
    write_archive(c->xlsx, workbook_package(sst, "<worksheet><sheetData/></worksheet>"));

    // 50k rows of a ledger (four cells each).
    const std::string sheet = ledger(rng, c->mappings, 50000);
    std::string small_sst = "<sst>";
    for (int i = 0; i < 1000; ++i) small_sst += "<si><t>" + cjk_text(rng, 4) + "</t></si>";
    small_sst += "</sst>";
    c->cells = c->out_dir / "cells.xlsx";
    c->cells_xml_bytes = sheet.size() + small_sst.size();
    write_archive(c->cells, workbook_package(small_sst, sheet));
    c->million = c->out_dir / "million.xlsx";
    write_archive(c->million, workbook_package(small_sst, ledger(rng, c->mappings, 250000)));
    return c;
  }();
  return *c;
}

template <class Transform>
void run(benchmark::State& state, const fs::path& source, std::size_t xml_bytes,
         Transform transform, bool real) {
  const Corpus& c = corpus();
  const TextSet whitelist;
  const RuleConfig config;
  const MappingApplier applier(c.mappings, whitelist);
  const Replacer replacer = real ? redacting_replacer(applier, config)
                                 : Replacer([](std::string_view s) { return std::string(s); });
  const fs::path out = c.out_dir / ("out" + source.extension().string());
  for (auto _ : state) {
    auto status = transform(source.string(), out.string(), replacer, true);
    if (!status) state.SkipWithError(status.error().c_str());
  }
  // Throughput over the uncompressed XML that is rewritten.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml_bytes));
}

void BM_RewriteDocx500Pages(benchmark::State& state) {
  run(state, corpus().docx, corpus().docx_xml_bytes, transform_docx_file_with_options,
      state.range(0) != 0);
}
BENCHMARK(BM_RewriteDocx500Pages)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("mappings2k")
    ->Unit(benchmark::kMillisecond);

void BM_RewriteXlsx100kStrings(benchmark::State& state) {
  run(state, corpus().xlsx, corpus().xlsx_xml_bytes, transform_xlsx_file_with_options,
      state.range(0) != 0);
}
BENCHMARK(BM_RewriteXlsx100kStrings)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("mappings2k")
    ->Unit(benchmark::kMillisecond);

void BM_RewriteXlsx200kCells(benchmark::State& state) {
  run(state, corpus().cells, corpus().cells_xml_bytes, transform_xlsx_file_with_options,
      state.range(0) != 0);
}
BENCHMARK(BM_RewriteXlsx200kCells)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("mappings2k")
    ->Unit(benchmark::kMillisecond);

// The export as the command runs it, with the 2k mappings: the rewrite, with (`checked`) the last
// check, which searches every entry as it is written for every form of every original.
void run_export(benchmark::State& state, const fs::path& source, std::string_view ext) {
  const Corpus& c = corpus();
  const TextSet whitelist;
  const RuleConfig config;
  const MappingApplier applier(c.mappings, whitelist);
  const Replacer replacer = redacting_replacer(applier, config);
  const OriginalCheck check = original_check(applier, replacer);
  const bool checked = state.range(0) != 0;
  const fs::path out = c.out_dir / ("export." + std::string(ext));
  for (auto _ : state) {
    auto status = export_document_with_options(source.string(), ext, "", replacer, out.string(),
                                               true, checked ? &check : nullptr);
    if (!status) state.SkipWithError(status.error().c_str());
  }
}

void BM_ExportDocx500Pages(benchmark::State& state) { run_export(state, corpus().docx, "docx"); }
BENCHMARK(BM_ExportDocx500Pages)->Arg(0)->Arg(1)->ArgName("checked")->Unit(benchmark::kMillisecond);

void BM_ExportXlsx1MCells(benchmark::State& state) { run_export(state, corpus().million, "xlsx"); }
BENCHMARK(BM_ExportXlsx1MCells)->Arg(0)->Arg(1)->ArgName("checked")->Unit(benchmark::kMillisecond);

// A text box inside a text box, `levels` deep (a small file that a hostile or broken program can
// make): every paragraph must be written once, not once per enclosing level.
void BM_RewriteDocxNestedParagraphs(benchmark::State& state) {
  const auto levels = static_cast<std::size_t>(state.range(0));
  std::string body;
  body.reserve(levels * 40);
  for (std::size_t i = 0; i < levels; ++i) body += "<w:p><w:r><w:t>张三</w:t></w:r>";
  for (std::size_t i = 0; i < levels; ++i) body += "</w:p>";
  const std::string document = "<?xml version=\"1.0\"?>\n<w:document xmlns:w=\"urn:w\"><w:body>" +
                               body + "</w:body></w:document>";
  const fs::path dir = corpus().out_dir;
  const fs::path source = dir / "nested.docx", out = dir / "nested_out.docx";
  write_archive(source, word_package(document));
  const Replacer replacer(
      [](std::string_view s) { return s == "张三" ? std::string("〔人01〕") : std::string(s); });
  for (auto _ : state) {
    auto status = transform_docx_file_with_options(source.string(), out.string(), replacer, true);
    if (!status) state.SkipWithError(status.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RewriteDocxNestedParagraphs)
    ->Arg(200000)
    ->ArgName("levels")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
