// Result records of a redaction, a restore and a hidden-metadata inspection, and the report of
// the inference back end each loaded model runs on. They are only ever written, compact.
#ifndef QR_DOMAIN_RESULTS_H_
#define QR_DOMAIN_RESULTS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/category.h"
#include "domain/mapping.h"

namespace qr {

// A stretch of text holding no token ("kind": "plain"). Shared by both segment unions.
struct PlainSegment {
  std::string text;

  friend bool operator==(const PlainSegment&, const PlainSegment&) = default;
};

// A placeholder token in the redacted text ("kind": "token"); the fields of a MappingEntry.
struct TokenSegment {
  std::string token;
  std::string orig;
  EntityCategory category = EntityCategory::term;
  MatchSource source = MatchSource::dict;
  std::optional<float> confidence;

  friend bool operator==(const TokenSegment&, const TokenSegment&) = default;
};

// Joining the plain texts and tokens in order gives `redactedText`; no plain segment is empty.
using RedactedSegment = std::variant<PlainSegment, TokenSegment>;

// Counts of kept spans by layer. "Low" confidence means present and below 0.85.
struct LayerHitStats {
  std::uint64_t dictCount = 0;
  std::uint64_t regexCount = 0;
  std::uint64_t modelCount = 0;
  std::uint64_t lowConfidenceCount = 0;

  friend bool operator==(const LayerHitStats&, const LayerHitStats&) = default;
};

inline constexpr float kLowConfidenceThreshold = 0.85f;

// A text the model layer found that is neither a dictionary term nor whitelisted.
struct DiscoveredTerm {
  std::string text;
  EntityCategory category = EntityCategory::term;

  friend bool operator==(const DiscoveredTerm&, const DiscoveredTerm&) = default;
};

struct DocRedactionResult {
  std::string docId;
  std::string redactedText;
  std::vector<RedactedSegment> segments;
  std::vector<MappingEntry> mappings;
  std::vector<std::string> secretHits;
  std::vector<DiscoveredTerm> discoveredTerms;
  LayerHitStats layerStats;

  friend bool operator==(const DocRedactionResult&, const DocRedactionResult&) = default;
};

// Inference back ends, ordinals 0 to 4. Only "cpu" occurs on Linux; all five stay because the
// front end knows them.
enum class ExecutionProviderKind : std::uint8_t {
  coreml,
  metal,
  directml,
  cuda,
  cpu,
};

inline constexpr std::array<ExecutionProviderKind, 5> kAllExecutionProviderKinds = {
    ExecutionProviderKind::coreml, ExecutionProviderKind::metal, ExecutionProviderKind::directml,
    ExecutionProviderKind::cuda, ExecutionProviderKind::cpu};

inline constexpr std::string_view json_name(ExecutionProviderKind k) {
  constexpr std::array<std::string_view, 5> names = {"coreml", "metal", "directml", "cuda", "cpu"};
  return names[static_cast<std::size_t>(k)];
}

// The name the fallback messages print ("Coreml", "Metal", "Directml", "Cuda", "Cpu").
inline constexpr std::string_view diagnostic_name(ExecutionProviderKind k) {
  constexpr std::array<std::string_view, 5> names = {"Coreml", "Metal", "Directml", "Cuda", "Cpu"};
  return names[static_cast<std::size_t>(k)];
}

// One loaded ONNX model and the provider its session runs on. `fallbackReason` is always
// written, null when there was no fallback.
struct ActiveModelBackendInfo {
  std::string modelId;
  ExecutionProviderKind activeProvider = ExecutionProviderKind::cpu;
  bool fellBackToCpu = false;
  std::optional<std::string> fallbackReason;

  friend bool operator==(const ActiveModelBackendInfo&, const ActiveModelBackendInfo&) = default;
};

// The reply of the redact-batch command.
struct BatchRedactionOutput {
  std::vector<DocRedactionResult> results;
  std::vector<MappingEntry> globalMappings;
  std::vector<DiscoveredTerm> discoveredTerms;
  std::vector<ActiveModelBackendInfo> activeInferenceBackends;
  std::vector<std::string> modelWarnings;

  friend bool operator==(const BatchRedactionOutput&, const BatchRedactionOutput&) = default;
};

// A token that was put back ("kind": "restored").
struct RestoredSegment {
  std::string token;
  std::string orig;

  friend bool operator==(const RestoredSegment&, const RestoredSegment&) = default;
};

// A stretch matching an entry only when brackets and white space are ignored ("kind": "fuzzy");
// `raw` stays in the text until the user confirms. The key is written `expected_token`.
struct FuzzySegment {
  std::string raw;
  std::string expected_token;
  std::string orig;

  friend bool operator==(const FuzzySegment&, const FuzzySegment&) = default;
};

// A token-shaped stretch (a category character and digits, in brackets or with one of the
// placeholder brackets left) that no entry of the table stands for ("kind": "unknown"): it stays
// in the text, and counts as residue until the user confirms the document.
struct UnknownSegment {
  std::string raw;

  friend bool operator==(const UnknownSegment&, const UnknownSegment&) = default;
};

// A token the table gives several originals for ("kind": "ambiguous"): `raw` stays in the text
// whatever the user confirmed, since putting back any one of them would be a guess. `token` is
// the first listed entry's token, `candidates` the distinct originals in list order.
struct AmbiguousSegment {
  std::string raw;
  std::string token;
  std::vector<std::string> candidates;

  friend bool operator==(const AmbiguousSegment&, const AmbiguousSegment&) = default;
};

using RestoreSegment =
    std::variant<PlainSegment, RestoredSegment, FuzzySegment, UnknownSegment, AmbiguousSegment>;

// Each count is the number of segments of its kind: `exactCount` the restored ones.
struct DocRestoreResult {
  std::string docId;
  std::string restoredText;
  std::vector<RestoreSegment> segments;
  std::uint64_t exactCount = 0;
  std::uint64_t fuzzyCount = 0;
  std::uint64_t unknownCount = 0;
  std::uint64_t ambiguousCount = 0;

  friend bool operator==(const DocRestoreResult&, const DocRestoreResult&) = default;
};

// What the export does with a place the inspection found, so the export sheet can say it truly:
// - redacted: content the preview showed (comments, notes, bound data, building blocks, field
//   codes...), rewritten through the replacer whatever the scrub flag;
// - scrubbed: metadata that only the scrub flag blanks or rewrites (authors, properties, link
//   targets, sheet and defined names...), kept as it is without it;
// - unrewritable: what the export cannot rewrite (pictures, embedded objects, other zip files such
//   as presentations, documents it cannot open): its last check decides whether it may leave, or
//   the export refuses the document.
enum class MetadataHandling : std::uint8_t { redacted, scrubbed, unrewritable };

inline constexpr std::string_view json_name(MetadataHandling h) {
  constexpr std::array<std::string_view, 3> names = {"redacted", "scrubbed", "unrewritable"};
  return names[static_cast<std::size_t>(h)];
}

// `handling` is always given where an item is made (no default): every place must say what the
// export does with it.
struct HiddenMetadataItem {
  std::string kind;
  std::string label;
  std::string detail;
  MetadataHandling handling;

  friend bool operator==(const HiddenMetadataItem&, const HiddenMetadataItem&) = default;
};

struct DocumentMetadataSummary {
  std::string docPath;
  std::string docName;
  std::vector<HiddenMetadataItem> items;
  std::uint64_t totalCount = 0;
  // Why the file could not be inspected; then there are no items, and none is known to be absent.
  // Written only when present, so a summary of a file that was read keeps its four keys.
  std::optional<std::string> error;

  friend bool operator==(const DocumentMetadataSummary&, const DocumentMetadataSummary&) = default;
};

}  // namespace qr

#endif  // QR_DOMAIN_RESULTS_H_
