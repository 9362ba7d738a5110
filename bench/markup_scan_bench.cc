// How long the tag-soup scanner takes on hostile markup, as an altChunk or a VML drawing of a
// crafted document would hand it over while the document loads: tags and references that never
// close, which a scanner searching ahead from every "<" or "&" pays for quadratically. Each shape
// at 100 KiB and 400 KiB, so the figures show whether the time grows with the size or its square;
// an ordinary page at the same sizes for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/alt_chunks.h"
#include "formats/markup_scan.h"
#include "formats/vml_drawings.h"

namespace {

struct Shape {
  const char* name;
  std::string_view unit;  // repeated up to the size asked for
  std::string_view tail = {};
};

constexpr Shape kShapes[] = {
    {"start tags never closed", "<a"},
    {"start tags with a space, never closed", "<a "},
    {"end tags never closed", "</a"},
    {"quoted attributes, no >", "<a b='x'"},
    {"an attribute quote never closed, > at the end", "<a b=\"c\" d='", ">"},
    {"references never ended", "&"},
    {"a plain HTML page (for comparison)", "<p class=\"x\">张三 &amp; <b>北京星河</b>科技</p>\n"},
    {"a plain VML drawing (for comparison)",
     "<v:shape id=\"_x0000_s1\"><v:textbox><div><font>张三 &amp; 北京星河<br></font></div>"
     "</v:textbox></v:shape>\n"},
};

std::string hostile_input(const Shape& shape, std::size_t size) {
  std::string out;
  out.reserve(size + shape.unit.size() + shape.tail.size());
  while (out.size() < size) out += shape.unit;
  return out += shape.tail;
}

// Args: the shape, the size in KiB.
void shapes_and_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t shape = 0; shape < static_cast<std::int64_t>(std::size(kShapes)); ++shape) {
    for (const std::int64_t kib : {100, 400}) b->Args({shape, kib});
  }
  b->Unit(benchmark::kMillisecond);
}

template <typename Read>
void read_hostile(benchmark::State& state, Read read) {
  const Shape& shape = kShapes[state.range(0)];
  const std::string input = hostile_input(shape, static_cast<std::size_t>(state.range(1)) << 10);
  for (auto _ : state) benchmark::DoNotOptimize(read(input));
  state.SetLabel(shape.name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// The scanner alone.
void BM_ScanHostileMarkup(benchmark::State& state) {
  read_hostile(state,
               [](std::string_view in) { return qr::scan_markup(in, qr::MarkupDialect::kHtml); });
}
BENCHMARK(BM_ScanHostileMarkup)->Apply(shapes_and_sizes);

// What loading a document does with an HTML chunk: scan, stretches, references.
void BM_ReadHostileHtmlChunk(benchmark::State& state) {
  read_hostile(state, [](std::string_view in) { return qr::extract_html_texts(in); });
}
BENCHMARK(BM_ReadHostileHtmlChunk)->Apply(shapes_and_sizes);

// What loading a document does with a VML drawing: textbox lines and WordArt strings.
void BM_ReadHostileVmlDrawing(benchmark::State& state) {
  read_hostile(state, [](std::string_view in) { return qr::extract_vml_texts(in); });
}
BENCHMARK(BM_ReadHostileVmlDrawing)->Apply(shapes_and_sizes);

}  // namespace
