// Local inference: tokenizer throughput, and the share of our own work (windows, tokenizing,
// decoding) next to the runtime's on a model of BERT-base compute per token.
//
// The model package is generated on first use into the temporary folder by
// tests/data/redactor/onnx/make_models.py --bench (Debian's python3-onnx); it is never committed.
// bench/tokenizer_reference.js measures the reference tokenizer on the same file and text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "redactor/onnx_engine/classifier.h"
#include "redactor/onnx_engine/decode.h"
#include "redactor/tokenizer/tokenizer.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

fs::path package_dir() {
  static const fs::path* dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() / "qr_bench_ner_pkg_v1");
    if (!fs::exists(*d / "model.onnx")) {
      const fs::path script = fs::path(__FILE__).parent_path().parent_path() /
                              "tests/data/redactor/onnx/make_models.py";
      const std::string cmd =
          "/usr/bin/python3 '" + script.string() + "' --bench '" + d->string() + "'";
      if (std::system(cmd.c_str()) != 0) std::abort();
    }
    return d;
  }();
  return *dir;
}

// Contract-like text: Chinese sentences with names, organisations, numbers and some ASCII.
std::string sample_text(std::size_t bytes) {
  static const char* const parts[] = {
      "甲方：北京星河科技有限公司，法定代表人王建国，联系电话13812345678。",
      "乙方委托甲方完成“智慧园区”项目的系统集成工作，合同总价人民币1,250,000元。",
      "双方约定于2026年3月1日前交付，逾期每日按合同总价的0.5%支付违约金。\n",
      "项目经理李明负责协调，邮箱 liming@example.com，地址上海市浦东新区张江路88号。",
      "The vendor shall deliver the API gateway (version 2.4) before the acceptance review.",
      "本合同一式两份，甲乙双方各执一份，自双方签字盖章之日起生效。\n",
  };
  std::mt19937 rng(42);
  std::string out;
  while (out.size() < bytes) out += parts[rng() % std::size(parts)];
  return out;
}

const Tokenizer& tokenizer() {
  static const Tokenizer* t = [] {
    auto r = Tokenizer::from_file((package_dir() / "tokenizer.json").string());
    if (!r) std::abort();
    return r->release();
  }();
  return *t;
}

// The whole text in one call: the same work as the reference script.
void BM_TokenizerWhole(benchmark::State& state) {
  const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
  std::ofstream(package_dir() / "bench_text.txt", std::ios::binary) << text;
  for (auto _ : state) {
    auto enc = tokenizer().encode(text);
    benchmark::DoNotOptimize(enc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizerWhole)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Windows of 380 characters, each tokenized on its own, as inference does.
void BM_TokenizerWindows(benchmark::State& state) {
  const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (const auto& w : split_overlapping_chunks(text, 380, 60)) {
      auto enc = tokenizer().encode(
          std::string_view(text).substr(w.byte_start, w.byte_end - w.byte_start));
      benchmark::DoNotOptimize(enc);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizerWindows)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

constexpr std::size_t kInferenceText = 3000;  // three windows

// Our side of inference without the runtime: windows, tokenizing and decoding of the logits.
void BM_InferenceOwnWork(benchmark::State& state) {
  const std::string text = sample_text(kInferenceText);
  std::map<uint64_t, ParsedLabel> labels;
  const char* names[] = {"O", "B-PER", "I-PER", "B-ORG", "I-ORG", "E-ORG", "S-LOC"};
  for (uint64_t i = 0; i < 7; ++i) labels[i] = parse_ner_label(names[i]);
  std::mt19937 rng(1);
  std::normal_distribution<float> dist(0, 3);
  std::vector<float> logits(512 * 7);
  for (auto& v : logits) v = dist(rng);
  for (auto _ : state) {
    std::vector<CandidateSpan> candidates;
    for (const auto& w : split_overlapping_chunks(text, 380, 60)) {
      auto enc = tokenizer().encode(
          std::string_view(text).substr(w.byte_start, w.byte_end - w.byte_start));
      const std::size_t n = std::min<std::size_t>(enc->size(), 512);
      decode_window(
          text, w.byte_start,
          WindowTokens{enc->starts.data(), enc->ends.data(), enc->special_tokens_mask.data()}, n,
          logits.data(), 7, labels, 0.55f, {}, candidates);
    }
    benchmark::DoNotOptimize(deduplicate_candidates(std::move(candidates)));
  }
}
BENCHMARK(BM_InferenceOwnWork)->Unit(benchmark::kMillisecond);

// The whole detect call on the BERT-base-sized model: own work plus the runtime's.
void BM_InferenceDetect(benchmark::State& state) {
  static auto classifier = [] {
    auto c = OnnxTokenClassifier::load_with_config(
        package_dir(),
        ProviderPlan{
            {ExecutionProviderKind::cpu}, {ExecutionProviderKind::cpu}, ComputePreference::auto_},
        InferenceSettings{});
    if (!c) std::abort();
    return *c;
  }();
  const std::string text = sample_text(kInferenceText);
  for (auto _ : state) {
    auto spans = classifier->detect_result(text, {});
    if (!spans) state.SkipWithError(spans.error().c_str());
    benchmark::DoNotOptimize(spans);
  }
}
BENCHMARK(BM_InferenceDetect)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qr
