// The pure steps of token-classification inference: windows over the text, label parsing,
// logits decoding into candidate spans, and the merge of all windows' candidates.
#ifndef QR_REDACTOR_ONNX_ENGINE_DECODE_H_
#define QR_REDACTOR_ONNX_ENGINE_DECODE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_set.h"
#include "domain/category.h"

namespace qr {

struct InferenceSettings {
  uint32_t chunk_chars = 380;
  uint32_t overlap_chars = 60;
  uint32_t max_tokens = 512;
  float min_score = 0.55f;
};

// A window: characters [start, end) of the text and their bytes [byte_start, byte_end).
struct Window {
  std::size_t start;
  std::size_t end;
  std::size_t byte_start;
  std::size_t byte_end;
};

std::vector<Window> split_overlapping_chunks(std::string_view text, std::size_t chunk_chars,
                                             std::size_t overlap_chars);

std::optional<EntityCategory> map_ner_label_to_category(std::string_view word);

// A label of the model's label map, parsed once at load.
struct ParsedLabel {
  enum class Prefix : uint8_t { outside, B, I, E, S };
  Prefix prefix = Prefix::outside;
  EntityCategory category = EntityCategory::term;
};
ParsedLabel parse_ner_label(std::string_view label);

struct CandidateSpan {
  std::string text;
  std::size_t start;
  std::size_t end;
  uint32_t token_count;
  float score_sum;
  EntityCategory category;

  float mean_score() const {
    return token_count == 0 ? 0.0f : score_sum / static_cast<float>(token_count);
  }
};

std::optional<CandidateSpan> build_candidate_span(std::string_view text, std::size_t window_offset,
                                                  std::size_t start, std::size_t end,
                                                  EntityCategory category, uint32_t token_count,
                                                  float score_sum, const TextSet& whitelist);

// The best label of one row of logits and its probability (stable softmax: f32 subtraction,
// f64 exponent and sum). Nothing when no logit is finite.
struct BestLabel {
  std::size_t index;
  float p;
};
std::optional<BestLabel> best_label(const float* row, std::size_t n);

// Decodes `rows` tokens of one window into candidates appended to `out`. `starts`/`ends` are
// byte offsets inside the window; `logits` is rows × num_labels.
struct WindowTokens {
  const uint32_t* starts;
  const uint32_t* ends;
  const uint8_t* special;
};
void decode_window(std::string_view text, std::size_t window_offset, const WindowTokens& tokens,
                   std::size_t rows, const float* logits, std::size_t num_labels,
                   const std::map<uint64_t, ParsedLabel>& labels, float min_score,
                   const TextSet& whitelist, std::vector<CandidateSpan>& out);

// Longest first, then higher mean score (IEEE total order), then earlier start; keeps the
// candidates that overlap none kept before; returns them by start as model spans.
std::vector<Span> deduplicate_candidates(std::vector<CandidateSpan> candidates);

}  // namespace qr

#endif  // QR_REDACTOR_ONNX_ENGINE_DECODE_H_
