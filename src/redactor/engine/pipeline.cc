#include "redactor/engine/pipeline.h"

#include <memory>
#include <optional>
#include <unordered_set>

#include "base/message.h"
#include "base/text.h"
#include "redactor/dictionary/batch_terms.h"
#include "redactor/engine/baseline.h"
#include "redactor/engine/mapping_table.h"
#include "redactor/engine/overlaps.h"
#include "redactor/rules/rules.h"
#include "restore/token_forms.h"

namespace qr {

namespace {

constexpr std::string_view kInferenceFailed =
    "离线模型「{}」推理失败（{}），已自动降级为词库 + 正则 + "
    "内置启发式基线，请检查模型包文件并人工复核。";

struct Batch {
  const RuleConfig& rules;
  bool model_layer;
  bool baseline_enabled;
  const std::vector<LoadedModel>& models;
  const TextSet& whitelist;
  const TextSet& dict_terms;
  const DictionaryMatcher* matcher;
  TokenKeySet taken_token_keys;
  std::optional<MappingTable> shared_table;
  TextSet failed_models;
  std::vector<DiscoveredTerm> discovered;
  TextSet discovered_texts;
  std::vector<std::string> warnings;
};

std::vector<Span> detect(Batch& batch, std::string_view text) {
  std::vector<Span> spans;
  auto append = [&spans](std::vector<Span>&& more) {
    spans.insert(spans.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  };
  // One character pass serves the baseline and the rules alike.
  std::optional<TextAnchors> scanned;
  auto anchors = [&]() -> const TextAnchors& {
    if (!scanned) scanned = scan_anchors(text);
    return *scanned;
  };
  if (batch.rules.orgPerson) {
    if (batch.matcher) append(batch.matcher->find_spans(text));
    if (batch.model_layer) {
      bool baseline_ran = false;
      auto run_baseline = [&] {
        append(BaselineLocalDetector().detect(text, batch.whitelist, anchors()));
        baseline_ran = true;
      };
      if (batch.baseline_enabled) run_baseline();
      for (const LoadedModel& model : batch.models) {
        auto found = model.classifier->detect_result(text, batch.whitelist);
        if (found) {
          append(std::move(found).value());
          continue;
        }
        if (batch.failed_models.insert(model.id).second) {
          batch.warnings.push_back(message(kInferenceFailed, model.name, found.error()));
        }
        if (!baseline_ran) run_baseline();
      }
    }
  }
  const RuleConfig& r = batch.rules;
  if (r.contact || r.amount || r.tech) {
    append(find_regex_spans(text, batch.rules, batch.whitelist, anchors()));
  }
  return spans;
}

DocRedactionResult redact_document(Batch& batch, const DocInput& doc) {
  std::string_view text = doc.content;
  DocRedactionResult result;
  result.docId = doc.id;
  std::vector<Span> kept = resolve_overlaps(detect(batch, text));
  result.secretHits = detect_secret_markers(text);

  std::optional<MappingTable> own_table;
  MappingTable& table =
      batch.shared_table ? *batch.shared_table : own_table.emplace(&batch.taken_token_keys);
  const PlaceholderStyle style = batch.rules.placeholderStyle;

  std::string& out = result.redactedText;
  out.reserve(text.size());
  result.segments.reserve(2 * kept.size() + 1);
  // Which of the table's entries this document's mapping list holds already, by entry: every
  // entry has a token of its own, and a table shared by the batch may hold entries minted for
  // earlier documents.
  std::vector<bool> listed(table.entries().size());
  TextSet doc_discovered;
  LayerHitStats& stats = result.layerStats;
  std::size_t cursor = 0;
  for (const Span& span : kept) {
    if (span.start > cursor) {
      std::string_view plain = text.substr(cursor, span.start - cursor);
      out.append(plain);
      result.segments.emplace_back(PlainSegment{std::string(plain)});
    }
    // The entry is read in place: the occurrence differs from it only in the span's own
    // confidence.
    const auto [entry, minted] = table.entry_for(span, style);
    const MappingEntry& stored = table.entries()[entry];
    const std::optional<float> confidence = span.confidence ? span.confidence : stored.confidence;
    switch (stored.source) {
      case MatchSource::dict:
        ++stats.dictCount;
        break;
      case MatchSource::regex:
        ++stats.regexCount;
        break;
      case MatchSource::model:
        ++stats.modelCount;
        if (confidence && *confidence < kLowConfidenceThreshold) ++stats.lowConfidenceCount;
        break;
    }
    out.append(stored.token);
    if (entry >= listed.size()) listed.resize(table.entries().size());
    if (!listed[entry]) {
      listed[entry] = true;
      result.mappings.push_back(stored);
    }
    result.segments.emplace_back(
        TokenSegment{stored.token, stored.orig, stored.category, stored.source, confidence});

    if (span.source == MatchSource::model && !batch.dict_terms.contains(span.text) &&
        !batch.whitelist.contains(span.text)) {
      if (doc_discovered.insert(span.text).second) {
        result.discoveredTerms.push_back({span.text, span.category});
      }
      if (batch.discovered_texts.insert(span.text).second) {
        batch.discovered.push_back({span.text, span.category});
      }
    }
    cursor = span.end;
  }
  if (cursor < text.size()) {
    std::string_view rest = text.substr(cursor);
    out.append(rest);
    result.segments.emplace_back(PlainSegment{std::string(rest)});
  }
  return result;
}

}  // namespace

BatchRedactionOutput redact_batch_internal(
    const std::vector<DocInput>& documents, const std::vector<std::string>& whitelist,
    const std::vector<DictGroup>& groups, const RuleConfig& rules, bool offline_model_enabled,
    bool baseline_enabled, const std::vector<LoadedModel>& models,
    std::vector<std::string> model_warnings,
    const std::shared_ptr<const std::vector<DictGroup>>& shared_groups) {
  // Kept from an earlier batch when the dictionary and whitelist are the same: the page
  // redacts on every edit.
  const std::shared_ptr<const BatchTerms> terms = BatchTermsCache::global().get(
      groups, whitelist, DictionaryMatcherCache::global(), shared_groups);
  Batch batch{.rules = rules,
              .model_layer = offline_model_enabled,
              .baseline_enabled = baseline_enabled,
              .models = models,
              .whitelist = terms->whitelist,
              .dict_terms = terms->dict_terms,
              .matcher = terms->matcher.get()};
  if (!terms->matcher && rules.orgPerson) {
    // Say so rather than quietly redacting without the user's dictionary.
    batch.warnings.push_back(terms->matcher_error);
  }
  for (const DocInput& doc : documents) collect_token_keys(doc.content, batch.taken_token_keys);
  batch.taken_token_keys.seal();
  if (rules.sharedMapping) batch.shared_table.emplace(&batch.taken_token_keys);

  BatchRedactionOutput output;
  output.results.reserve(documents.size());
  for (const DocInput& doc : documents) output.results.push_back(redact_document(batch, doc));

  if (batch.shared_table) {
    output.globalMappings = batch.shared_table->entries();
  } else {
    TextSet seen;
    for (const auto& r : output.results) {
      for (const MappingEntry& e : r.mappings) {
        if (seen.insert(e.token).second) output.globalMappings.push_back(e);
      }
    }
  }
  output.discoveredTerms = std::move(batch.discovered);
  for (const LoadedModel& model : models) {
    ClassifierBackendStatus status = model.classifier->backend_status();
    output.activeInferenceBackends.push_back(
        {model.id, status.active_provider, status.fell_back_to_cpu, status.fallback_reason});
  }
  output.modelWarnings = std::move(model_warnings);
  output.modelWarnings.insert(output.modelWarnings.end(),
                              std::make_move_iterator(batch.warnings.begin()),
                              std::make_move_iterator(batch.warnings.end()));
  return output;
}

}  // namespace qr
