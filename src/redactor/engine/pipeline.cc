#include "redactor/engine/pipeline.h"

#include <cstring>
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

// Every layer's spans, each layer in its own list as it reported them (a concatenation would
// move every span once more).
struct Detected {
  std::vector<std::vector<Span>> layers;

  // The spans in layer order, the order overlap resolution breaks its last ties by.
  std::vector<Span*> in_order() {
    std::size_t count = 0;
    for (const auto& layer : layers) count += layer.size();
    std::vector<Span*> out;
    out.reserve(count);
    for (auto& layer : layers) {
      for (Span& s : layer) out.push_back(&s);
    }
    return out;
  }
};

Detected detect(Batch& batch, std::string_view text) {
  Detected found;
  auto append = [&found](std::vector<Span>&& more) {
    if (!more.empty()) found.layers.push_back(std::move(more));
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
        auto found_by_model = model.classifier->detect_result(text, batch.whitelist);
        if (found_by_model) {
          append(std::move(found_by_model).value());
          continue;
        }
        if (batch.failed_models.insert(model.id).second) {
          batch.warnings.push_back(message(kInferenceFailed, model.name, found_by_model.error()));
        }
        if (!baseline_ran) run_baseline();
      }
    }
  }
  const RuleConfig& r = batch.rules;
  if (r.contact || r.amount || r.tech) {
    append(find_regex_spans(text, batch.rules, batch.whitelist, anchors()));
  }
  return found;
}

void count_layer(LayerHitStats& stats, MatchSource source, std::optional<float> confidence) {
  switch (source) {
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
}

// Segments are added empty and their strings written in place: a record built first and moved
// in would move each string once more, for every segment of a long document.
void add_plain(std::vector<RedactedSegment>& segments, std::string_view text) {
  std::get<PlainSegment>(segments.emplace_back(std::in_place_type<PlainSegment>)).text = text;
}

DocRedactionResult redact_document(Batch& batch, const DocInput& doc) {
  std::string_view text = doc.content;
  DocRedactionResult result;
  result.docId = doc.id;
  Detected found = detect(batch, text);
  const std::vector<Span*> spans = found.in_order();
  const std::vector<std::uint32_t> kept = kept_span_positions(spans);
  result.secretHits = detect_secret_markers(text);

  std::optional<MappingTable> own_table;
  MappingTable& table =
      batch.shared_table ? *batch.shared_table : own_table.emplace(&batch.taken_token_keys);
  const PlaceholderStyle style = batch.rules.placeholderStyle;

  // First every kept span's entry, so that the redacted text, the segments and the mapping list
  // are then built at their exact sizes. A kept span is read here for the last time, so a new
  // entry takes its text instead of a copy.
  std::vector<std::uint32_t> entry_of(kept.size());
  // Which of the table's entries this document's mapping list holds, in the order they first
  // occur: every entry has a token of its own, and a table shared by the batch may hold entries
  // minted for earlier documents. This document adds at most one entry per kept span.
  std::vector<std::uint8_t> in_list(table.entries().size() + kept.size());
  std::vector<std::uint32_t> list_order;
  std::size_t out_size = text.size();
  std::size_t plain_count = 0;
  std::size_t cursor = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    Span& span = *spans[kept[k]];
    if (span.start > cursor) ++plain_count;
    cursor = span.end;
    const std::size_t span_size = span.end - span.start;
    const auto [entry, minted] = table.entry_for(std::move(span), style);
    entry_of[k] = static_cast<std::uint32_t>(entry);
    out_size = out_size - span_size + table.entries()[entry].token.size();
    if (!in_list[entry]) {
      in_list[entry] = 1;
      list_order.push_back(static_cast<std::uint32_t>(entry));
    }
  }
  if (cursor < text.size()) ++plain_count;

  const std::vector<MappingEntry>& entries = table.entries();
  result.mappings.reserve(list_order.size());
  for (std::uint32_t entry : list_order) result.mappings.push_back(entries[entry]);

  // The redacted text at its exact size, written once (not zero-filled first).
  result.redactedText.resize_and_overwrite(out_size, [&](char* out, std::size_t) {
    char* write = out;
    auto put = [&write](std::string_view part) {
      std::memcpy(write, part.data(), part.size());
      write += part.size();
    };
    std::size_t from = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const Span& span = *spans[kept[k]];
      put(text.substr(from, span.start - from));
      put(entries[entry_of[k]].token);
      from = span.end;
    }
    put(text.substr(from));
    return out_size;
  });
  result.segments.reserve(kept.size() + plain_count);
  // Whether this document's discovered terms already weighed an entry's text: the table gives
  // one entry per text, so a name the model layer finds again is not looked up again.
  std::vector<std::uint8_t> weighed(entries.size());
  LayerHitStats& stats = result.layerStats;
  cursor = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const Span& span = *spans[kept[k]];
    if (span.start > cursor) {
      add_plain(result.segments, text.substr(cursor, span.start - cursor));
    }
    // The entry is read in place: the occurrence differs from it only in the span's own
    // confidence.
    const std::uint32_t entry = entry_of[k];
    const MappingEntry& stored = entries[entry];
    const std::optional<float> confidence = span.confidence ? span.confidence : stored.confidence;
    count_layer(stats, stored.source, confidence);
    TokenSegment& segment =
        std::get<TokenSegment>(result.segments.emplace_back(std::in_place_type<TokenSegment>));
    segment.token = stored.token;
    segment.orig = stored.orig;
    segment.category = stored.category;
    segment.source = stored.source;
    segment.confidence = confidence;

    // The span's text went into the entry when it was minted; `orig` is the same text.
    if (span.source == MatchSource::model && !weighed[entry]) {
      weighed[entry] = 1;
      const std::string& term = stored.orig;
      if (!batch.dict_terms.contains(term) && !listed(batch.whitelist, term)) {
        result.discoveredTerms.push_back({term, span.category});
        if (batch.discovered_texts.insert(term).second) {
          batch.discovered.push_back({term, span.category});
        }
      }
    }
    cursor = span.end;
  }
  if (cursor < text.size()) {
    add_plain(result.segments, text.substr(cursor));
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
    output.globalMappings = std::move(*batch.shared_table).take_entries();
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
