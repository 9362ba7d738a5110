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
#include "redactor/engine/spread.h"
#include "redactor/rules/rules.h"
#include "redactor/rules/scan.h"
#include "redactor/rules/text_anchors.h"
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
  // A seeded shared table reports only the entries the batch used, in the order first used
  // (without seeds that is the minting order, and the table's own list serves).
  bool track_use = false;
  std::vector<std::uint8_t> used;
  std::vector<std::uint32_t> use_order;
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

// A name read with a compound surname loses whole to a span holding its first character (a
// dictionary's 星河科技有限公司 before 司马经理, where 马经理 was meant), which would leave the
// rest of it in clear. So each such name also stands as its reading from the second character:
// being shorter, that reading is kept only when the whole name is not.
std::vector<Span> compound_tails(const Detected& found, std::size_t first_layer,
                                 std::string_view text, const TextSet& whitelist) {
  std::vector<Span> out;
  for (std::size_t l = first_layer; l < found.layers.size(); ++l) {
    for (const Span& s : found.layers[l]) {
      if (s.category != EntityCategory::person || s.source != MatchSource::model) continue;
      if (s.end - s.start < 9) continue;
      const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + s.start;
      const char32_t first = three_byte_code_point(p);
      if (first == 0 || !is_compound_surname(first, three_byte_code_point(p + 3))) continue;
      std::string tail = s.text.substr(3);
      if (listed(whitelist, tail)) continue;
      out.push_back(Span{std::move(tail), s.start + 3, s.end, s.confidence, s.source, s.category});
    }
  }
  return out;
}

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
      const std::size_t first_model_layer = found.layers.size();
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
      append(compound_tails(found, first_model_layer, text, batch.whitelist));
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

// One document between detection and minting: its spans, in layer order (the order overlap
// resolution breaks its last ties by), and the kept ones.
struct DocSpans {
  Detected found;
  std::vector<Span*> spans;
  std::vector<std::uint32_t> kept;  // positions in `spans`, ordered by start

  void keep() {
    spans = found.in_order();
    kept = kept_span_positions(spans);
  }
  // The kept stretches as [start, end) pairs, ordered by start.
  std::vector<std::pair<std::size_t, std::size_t>> kept_stretches() const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    out.reserve(kept.size());
    for (std::uint32_t k : kept) out.emplace_back(spans[k]->start, spans[k]->end);
    return out;
  }
};

// A name that a model or the heuristics found one character into a compound surname (侯天磊 in
// 夏侯天磊) takes that character too, unless the kept span before it holds it: a token must not
// cut a name in two. Only kept spans at positions from `first` on are looked at (a span is
// widened once).
void include_compound_surnames(std::string_view text, DocSpans& doc, std::size_t first) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t k = 0; k < doc.kept.size(); ++k) {
    if (doc.kept[k] < first) continue;
    Span& s = *doc.spans[doc.kept[k]];
    if (s.category != EntityCategory::person || s.source != MatchSource::model) continue;
    if (s.start < 3 || s.start + 3 > text.size()) continue;
    if (k > 0 && doc.spans[doc.kept[k - 1]]->end > s.start - 3) continue;
    const char32_t before = three_byte_code_point(bytes + s.start - 3);
    if (before == 0 || !is_compound_surname(before, three_byte_code_point(bytes + s.start))) {
      continue;
    }
    s.start -= 3;
    s.text.insert(0, text.substr(s.start, 3));
  }
}

DocSpans detect_and_keep(Batch& batch, std::string_view text) {
  DocSpans doc;
  doc.found = detect(batch, text);
  doc.keep();
  include_compound_surnames(text, doc, 0);
  return doc;
}

// Adds the spreader's occurrences in `text` that the document's kept spans do not already hold,
// and settles the overlaps again.
void spread_into(std::string_view text, DocSpans& doc, const Spreader& spreader) {
  std::vector<Span> more = spreader.find(text, doc.kept_stretches());
  if (more.empty()) return;
  const std::size_t first = doc.spans.size();
  doc.found.layers.push_back(std::move(more));
  doc.keep();
  include_compound_surnames(text, doc, first);
}

DocRedactionResult redact_document(Batch& batch, const DocInput& doc, DocSpans& work,
                                   MappingTable& table) {
  std::string_view text = doc.content;
  DocRedactionResult result;
  result.docId = doc.id;
  const std::vector<Span*>& spans = work.spans;
  const std::vector<std::uint32_t>& kept = work.kept;
  result.secretHits = detect_secret_markers(text);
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
    if (batch.track_use) {
      if (entry >= batch.used.size()) batch.used.resize(table.entries().size(), 0);
      if (!batch.used[entry]) {
        batch.used[entry] = 1;
        batch.use_order.push_back(static_cast<std::uint32_t>(entry));
      }
    }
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

// The originals of `prior`, and the texts the model layer (named-entity models, the heuristic
// baseline) found in any document, each reporting what it was first found as. The dictionary and
// the rules run over every document of the batch alike and find their texts wherever they
// stand; a model finds a name only where its context says so (the baseline behind a label or
// before a title), so it is a model's findings that must be carried to the other documents.
Spreader spreader_for(const Batch& batch, const std::vector<MappingEntry>* prior,
                      const std::vector<DocSpans>& docs) {
  Spreader spreader(batch.whitelist);
  if (prior != nullptr) {
    for (const MappingEntry& e : *prior) spreader.add(e.orig, e.category, e.source, e.confidence);
  }
  for (const DocSpans& doc : docs) {
    for (std::uint32_t k : doc.kept) {
      const Span& s = *doc.spans[k];
      if (s.source == MatchSource::model) spreader.add(s.text, s.category, s.source, s.confidence);
    }
  }
  spreader.build();
  return spreader;
}

// One table for the batch. Every document is searched first, so that a text found in any of them
// (or shown earlier in the session) is replaced in all of them; then the tokens are minted in
// document order. A single document without earlier tokens has nothing to carry over.
void redact_shared(Batch& batch, const std::vector<DocInput>& documents,
                   const std::vector<MappingEntry>* prior, std::vector<DocRedactionResult>& out) {
  MappingTable& table = *batch.shared_table;
  if (documents.size() < 2 && prior == nullptr) {
    for (const DocInput& doc : documents) {
      DocSpans work = detect_and_keep(batch, doc.content);
      out.push_back(redact_document(batch, doc, work, table));
    }
    return;
  }
  std::vector<DocSpans> work;
  work.reserve(documents.size());
  for (const DocInput& doc : documents) work.push_back(detect_and_keep(batch, doc.content));
  const Spreader spreader = spreader_for(batch, prior, work);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    spread_into(documents[i].content, work[i], spreader);
    out.push_back(redact_document(batch, documents[i], work[i], table));
  }
}

// A table of the document's own, seeded with the tokens it showed earlier in the session, whose
// originals it replaces wherever they stand in it.
DocRedactionResult redact_own(Batch& batch, const DocInput& doc) {
  MappingTable table(&batch.taken_token_keys);
  DocSpans work = detect_and_keep(batch, doc.content);
  if (doc.priorMappings && !doc.priorMappings->empty()) {
    table.seed(*doc.priorMappings);
    const Spreader spreader = spreader_for(batch, &*doc.priorMappings, {});
    spread_into(doc.content, work, spreader);
  }
  return redact_document(batch, doc, work, table);
}

}  // namespace

BatchRedactionOutput redact_batch_internal(
    const std::vector<DocInput>& documents, const std::vector<std::string>& whitelist,
    const std::vector<DictGroup>& groups, const RuleConfig& rules, bool offline_model_enabled,
    bool baseline_enabled, const std::vector<LoadedModel>& models,
    std::vector<std::string> model_warnings,
    const std::shared_ptr<const std::vector<DictGroup>>& shared_groups,
    const std::vector<MappingEntry>* prior_mappings) {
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

  BatchRedactionOutput output;
  output.results.reserve(documents.size());
  if (rules.sharedMapping) {
    const bool seeded = prior_mappings != nullptr && !prior_mappings->empty();
    batch.shared_table.emplace(&batch.taken_token_keys);
    if (seeded) {
      batch.shared_table->seed(*prior_mappings);
      batch.track_use = true;
    }
    redact_shared(batch, documents, seeded ? prior_mappings : nullptr, output.results);
  } else {
    for (const DocInput& doc : documents) output.results.push_back(redact_own(batch, doc));
  }

  if (batch.shared_table && batch.track_use) {
    const std::vector<MappingEntry>& entries = batch.shared_table->entries();
    output.globalMappings.reserve(batch.use_order.size());
    for (std::uint32_t entry : batch.use_order) output.globalMappings.push_back(entries[entry]);
  } else if (batch.shared_table) {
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
