// JSON layer throughput: writing a large redact-batch reply and reading a large redact-batch
// request, from text (files) and from a value tree (the webview bridge).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "domain/records_json.h"

namespace qr {
namespace {

// A floor, not an exact size: both builders test it only between whole documents, so they
// overshoot by part of the last one. make_output counts the JSON of each result and make_request
// the raw content; neither counts the enclosing object.
constexpr std::size_t kTargetBytes = 5 * 1024 * 1024;

// Plain stretches of a contract with a token every sentence, as a redaction of a long
// document produces.
const char* const kPlain[] = {
    "根据双方于二〇二四年签订的框架协议，乙方应在合同生效后三十日内完成首期交付，",
    "并向甲方提交验收报告。联系人：",
    "，电话：",
    "。如有争议，双方应友好协商解决；协商不成的，提交甲方所在地人民法院诉讼。\n",
};

// Each document alternates 4000 plain stretches with 4000 tokens, and redactedText grows by the
// same pieces as segments, so the two stay in step.
BatchRedactionOutput make_output() {
  BatchRedactionOutput out;
  std::size_t bytes = 0;
  int doc = 0;
  while (bytes < kTargetBytes) {
    DocRedactionResult r;
    r.docId = "doc-" + std::to_string(doc++);
    for (int i = 0; i < 4000; ++i) {
      PlainSegment p{kPlain[i % 4]};
      r.redactedText += p.text;
      r.segments.emplace_back(p);
      // Multiples of three become model matches with a confidence, the rest dictionary matches
      // without one. For i = 45 the confidence is 0.55 + 5 * 0.01 = 0.60.
      TokenSegment t{"〔企" + std::to_string(i % 97) + "〕",
                     "某某科技有限公司第" + std::to_string(i), EntityCategory::org,
                     i % 3 ? MatchSource::dict : MatchSource::model,
                     i % 3 ? std::nullopt : std::optional<float>(0.55f + (i % 40) * 0.01f)};
      r.redactedText += t.token;
      // Token numbers start over after 97, so the first 97 rounds give one mapping per distinct
      // token. The move of t has to stay below this.
      if (i < 97) r.mappings.push_back({t.token, t.orig, t.category, t.source, t.confidence});
      r.segments.emplace_back(std::move(t));
    }
    // 2666 and 1334 agree with the loop above: of the indices 0 to 3999, 1334 are multiples of
    // three.
    r.layerStats = {2666, 0, 1334, 400};
    // Serialised only to learn its size; this and the copy of the mappings must precede the move
    // of r.
    bytes += json::to_text(r).size();
    out.globalMappings.insert(out.globalMappings.end(), r.mappings.begin(), r.mappings.end());
    out.results.push_back(std::move(r));
  }
  out.modelWarnings.push_back("模型「示例」未安装，已跳过");
  return out;
}

void BM_WriteBatchOutput(benchmark::State& state) {
  // Built outside the timed loop, so the figure covers to_text and freeing its string.
  const BatchRedactionOutput out = make_output();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = json::to_text(out);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteBatchOutput)->Unit(benchmark::kMillisecond);

// The redact-batch request: documents, rule switches, extra dictionary groups and whitelist.
struct BatchRequest {
  std::vector<DocInput> docs;
  RuleConfig rules;
  std::vector<DictGroup> extraGroups;
  std::vector<std::string> whitelist;
  bool enableModels = false;
};

// Only docs is required. The keys must match those make_request writes.
Status read_json(json::Reader& r, BatchRequest& out) {
  return json::read_record(
      r, "BatchRequest",
      {json::required("docs", out.docs), json::defaulted("rules", out.rules),
       json::defaulted("extraGroups", out.extraGroups), json::defaulted("whitelist", out.whitelist),
       json::defaulted("enableModels", out.enableModels)});
}

std::string make_request() {
  json::Writer w;
  w.begin_object();
  w.key("docs");
  w.begin_array();
  std::size_t bytes = 0;
  for (int d = 0; bytes < kTargetBytes; ++d) {
    std::string content;
    for (int i = 0; i < 2000; ++i) {
      content += kPlain[i % 4];
      // Every fifth round, 400 of 2000, adds quotes and a tab, which JSON must escape, so the
      // reader also has to unescape and cannot just copy long plain runs.
      content += i % 5 ? "某某科技有限公司" : "张三 13800138000 \"引用\"\t";
    }
    bytes += content.size();
    w.begin_object();
    w.field("id", "doc-" + std::to_string(d));
    w.field("name", "合同-" + std::to_string(d) + ".docx");
    w.field("content", content);
    w.end_object();
  }
  w.end_array();
  w.field("rules", RuleConfig{});
  w.key("extraGroups");
  w.begin_array();
  for (int i = 0; i < 500; ++i) {
    write_json(w, DictGroup{"甲方单位" + std::to_string(i),
                            {"甲方" + std::to_string(i)},
                            EntityCategory::org,
                            false});
  }
  w.end_array();
  w.field("whitelist", std::vector<std::string>{"甲方", "乙方"});
  // Differs from the struct's default of false, so the field has to be read to come out right.
  w.field("enableModels", true);
  w.end_object();
  return w.take();
}

void BM_ReadBatchRequestText(benchmark::State& state) {
  const std::string text = make_request();
  for (auto _ : state) {
    auto r = json::from_text<BatchRequest>(text);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadBatchRequestText)->Unit(benchmark::kMillisecond);

// The bridge path: the bridge parses the message into a value tree, then the typed decoding
// runs over it.
void BM_ReadBatchRequestValueTree(benchmark::State& state) {
  const std::string text = make_request();
  for (auto _ : state) {
    // Parsing sits inside the timed loop, so the result is the cost of both passes, tree building
    // included.
    const nlohmann::json tree = nlohmann::json::parse(text);
    auto r = json::from_value<BatchRequest>(tree);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  // Counted in bytes of JSON text, as in the text benchmark, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBatchRequestValueTree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
