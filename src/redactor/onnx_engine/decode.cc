/*
 * Turns a model's per-token label scores into entity spans with byte positions in the original
 * text. The text is first cut into overlapping windows; after each window's run, its rows are read
 * in order, the best label of each token opens, extends or closes a span, and usable spans join a
 * list shared by all windows. A final pass over that list removes overlaps and restores text
 * order. Windows are measured in characters, while positions are bytes and must fall on UTF-8
 * character boundaries.
 */
#include "redactor/onnx_engine/decode.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/text.h"

namespace qr {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a character. The end
// of the text counts as a boundary; a position beyond it does not.
bool is_boundary(std::string_view text, std::size_t pos) {
  return pos == text.size() ||
         (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80);
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Maps a float to an integer that sorts the same way. Negative floats grow in magnitude as their
// bits grow, so all bits but the sign are flipped for them: -0.0 becomes -1, just below the 0 of
// +0.0. NaN gets a fixed place too, which keeps the sort's comparison consistent where a plain <
// would not.
int32_t total_order_key(float f) {
  int32_t bits = std::bit_cast<int32_t>(f);
  bits ^= static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
  return bits;
}

}  // namespace

// With 250 characters, chunks of 100, an overlap of 20 and no newline, the windows are 0-100,
// 80-180 and 160-250. An entity that is cut at one window's end can thus stand whole in the next.
std::vector<Window> split_overlapping_chunks(std::string_view text, std::size_t chunk_chars,
                                             std::size_t overlap_chars) {
  std::vector<Window> out;
  if (text.empty()) return out;
  // Byte offset of every character boundary.
  std::vector<std::size_t> at;
  at.reserve(text.size() / 2 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) at.push_back(i);
  }
  // The end of the text closes the table, so at[end] is valid for the last window too.
  at.push_back(text.size());
  const std::size_t n = at.size() - 1;
  const std::size_t c = std::max<std::size_t>(chunk_chars, 1);
  // The overlap stays below the chunk size, otherwise the next window would not move forward.
  const std::size_t o = std::min(overlap_chars, c - 1);
  if (n <= c) {
    out.push_back({0, n, 0, text.size()});
    return out;
  }
  // The earliest character at which a newline may end the window: three quarters in, and always
  // beyond the overlap so that the next start still advances. Chunks of 100 with an overlap of 20
  // give 75.
  const std::size_t m = std::max(3 * c / 4, o + 1);
  std::size_t start = 0;
  while (start < n) {
    std::size_t end = std::min(n, start + c);
    // Prefers to end at the last newline in the window's tail, so that a line is less often split.
    // Tiny chunks and the last window keep their plain end.
    if (chunk_chars >= 16 && start + c < n && start + m < end) {
      const std::size_t from = at[start + m];
      const std::size_t to = at[end];
      const std::size_t nl = text.substr(from, to - from).rfind('\n');
      if (nl != std::string_view::npos) {
        // The newline itself stays in this window; the byte after it is then mapped back to a
        // character index.
        const std::size_t byte = from + nl + 1;
        end = static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), byte) - at.begin());
      }
    }
    out.push_back({start, end, at[start], at[end]});
    if (end == n) break;
    const std::size_t back = end > o ? end - o : 0;
    start = back > start ? back : start + c - o;
  }
  return out;
}

std::optional<EntityCategory> map_ner_label_to_category(std::string_view word) {
  const std::string w = ascii_upper(trim(word));
  if (w == "PER" || w == "PERSON" || w == "NAME") return EntityCategory::person;
  if (w == "ORG" || w == "ORGANIZATION" || w == "COMPANY" || w == "GOVERNMENT") {
    return EntityCategory::org;
  }
  if (w == "LOC" || w == "LOCATION" || w == "GPE" || w == "ADDRESS") return EntityCategory::address;
  if (w == "PROJECT" || w == "PRODUCT") return EntityCategory::project;
  return std::nullopt;
}

// Splits at the first '-', or at the first '_' if there is no '-'. "B-PER" begins a person,
// "u_loc" is a single-token address, and a bare "ORG" counts as a single-token organisation.
// Unknown prefixes or categories give the default label.
ParsedLabel parse_ner_label(std::string_view label) {
  using P = ParsedLabel::Prefix;
  const std::string_view l = trim(label);
  if (l.empty() || l == "O" || l == "o") return {};
  std::size_t sep = l.find('-');
  if (sep == std::string_view::npos) sep = l.find('_');
  if (sep == std::string_view::npos) {
    auto cat = map_ner_label_to_category(l);
    return cat ? ParsedLabel{P::S, *cat} : ParsedLabel{};
  }
  auto cat = map_ner_label_to_category(l.substr(sep + 1));
  if (!cat) return {};
  const std::string prefix = ascii_upper(l.substr(0, sep));
  if (prefix == "B") return {P::B, *cat};
  if (prefix == "I") return {P::I, *cat};
  if (prefix == "E") return {P::E, *cat};
  if (prefix == "S" || prefix == "U") return {P::S, *cat};
  return {};
}

// Moves a window-relative range into the whole text, then rejects it if it is empty, out of bounds
// or cuts a character. Surrounding whitespace is trimmed off before the whitelist is asked, so the
// whitelist has to hold the trimmed text.
std::optional<CandidateSpan> build_candidate_span(std::string_view text, std::size_t window_offset,
                                                  std::size_t start, std::size_t end,
                                                  EntityCategory category, uint32_t token_count,
                                                  float score_sum, const TextSet& whitelist) {
  start += window_offset;
  end += window_offset;
  if (start >= end || end > text.size() || !is_boundary(text, start) || !is_boundary(text, end)) {
    return std::nullopt;
  }
  const std::string_view raw = text.substr(start, end - start);
  const std::string_view trimmed = trim(raw);
  if (trimmed.empty()) return std::nullopt;
  // `trimmed` is a view into `raw`, so the pointer difference is the number of bytes removed in
  // front.
  start += static_cast<std::size_t>(trimmed.data() - raw.data());
  end = start + trimmed.size();
  if (!whitelist.empty() && whitelist.contains(trimmed)) return std::nullopt;
  // Counts characters, not bytes: a single Chinese character takes three bytes but is still too
  // short for a person.
  if (category == EntityCategory::person && utf8_char_count(trimmed) < 2) return std::nullopt;
  return CandidateSpan{std::string(trimmed), start, end, token_count, score_sum, category};
}

// Softmax over one row, returning the first label with the highest share. Subtracting the maximum
// keeps the exponents at or below 0, so they cannot overflow: scores 2, 1, 0 become about 1, 0.37,
// 0.14, and the winner gets about 0.67. Non-finite scores count as 0, and a row without a finite
// score has no best label.
std::optional<BestLabel> best_label(const float* row, std::size_t n) {
  float max = 0;
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(row[i]) && (!any || row[i] > max)) {
      max = row[i];
      any = true;
    }
  }
  if (!any) return std::nullopt;
  double sum = 0;
  double best_e = -1;
  std::size_t best = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = std::isfinite(row[i]) ? std::exp(static_cast<double>(row[i] - max)) : 0.0;
    sum += e;
    if (e > best_e) {
      best_e = e;
      best = i;
    }
  }
  return BestLabel{best, static_cast<float>(best_e / sum)};
}

// At most one span is open at a time. Its score is a sum with a token count, so the mean can be
// taken later.
void decode_window(std::string_view text, std::size_t window_offset, const WindowTokens& tokens,
                   std::size_t rows, const float* logits, std::size_t num_labels,
                   const std::map<uint64_t, ParsedLabel>& labels, float min_score,
                   const TextSet& whitelist, std::vector<CandidateSpan>& out) {
  using P = ParsedLabel::Prefix;
  struct Open {
    bool active = false;
    std::size_t start = 0, end = 0;
    float score_sum = 0;
    EntityCategory category = EntityCategory::term;
    uint32_t count = 0;
  };
  Open open;
  auto emit = [&](std::size_t s, std::size_t e, EntityCategory cat, uint32_t count, float sum) {
    if (auto c = build_candidate_span(text, window_offset, s, e, cat, count, sum, whitelist)) {
      out.push_back(std::move(*c));
    }
  };
  auto flush = [&] {
    if (open.active) emit(open.start, open.end, open.category, open.count, open.score_sum);
    open.active = false;
  };
  for (std::size_t t = 0; t < rows; ++t) {
    const std::size_t s = tokens.starts[t];
    const std::size_t e = tokens.ends[t];
    // Special tokens and tokens without text end the open span, so no entity reaches across them.
    if (s >= e || tokens.special[t]) {
      flush();
      continue;
    }
    ParsedLabel label;
    float p = 0;
    // A best label below the threshold, or one missing from the table, leaves the default label,
    // so a weak token is not added to a span.
    if (auto best = best_label(logits + t * num_labels, num_labels); best && best->p >= min_score) {
      if (auto it = labels.find(best->index); it != labels.end()) {
        label = it->second;
        p = best->p;
      }
    }
    switch (label.prefix) {
      case P::outside:
        flush();
        break;
      case P::B:
        flush();
        open = Open{true, s, e, p, label.category, 1};
        break;
      case P::I:
        if (open.active && open.category == label.category) {
          open.end = std::max(open.end, e);
          open.score_sum += p;
          open.count += 1;
        } else {
          flush();
          open = Open{true, s, e, p, label.category, 1};
        }
        break;
      case P::E:
        if (open.active && open.category == label.category) {
          open.end = std::max(open.end, e);
          open.score_sum += p;
          open.count += 1;
          flush();
        } else {
          flush();
          emit(s, e, label.category, 1, p);
        }
        break;
      case P::S:
        flush();
        emit(s, e, label.category, 1, p);
        break;
    }
  }
  // A span still open at the last row has no later token to close it.
  flush();
}

// Greedy choice: longer candidates first, then the higher mean score, then the earlier start, and
// each is kept only if it overlaps none kept before. Of [0, 6), [4, 9) and [6, 8), the first and
// last remain.
std::vector<Span> deduplicate_candidates(std::vector<CandidateSpan> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CandidateSpan& a, const CandidateSpan& b) {
                     const std::size_t la = a.end - a.start;
                     const std::size_t lb = b.end - b.start;
                     if (la != lb) return la > lb;
                     const int32_t ma = total_order_key(a.mean_score());
                     const int32_t mb = total_order_key(b.mean_score());
                     if (ma != mb) return ma > mb;
                     return a.start < b.start;
                   });
  // Kept ranges by start; overlap checks look at the neighbours only.
  std::map<std::size_t, std::size_t> kept_ranges;
  std::vector<const CandidateSpan*> kept;
  for (const auto& c : candidates) {
    // Kept ranges are disjoint, so only the next one by start and the one before it can touch this
    // candidate. Ends are exclusive, so adjoining ranges do not collide; an exact duplicate is
    // caught by the first check.
    auto next = kept_ranges.lower_bound(c.start);
    if (next != kept_ranges.end() && next->first < c.end) continue;
    if (next != kept_ranges.begin() && std::prev(next)->second > c.start) continue;
    kept_ranges.emplace(c.start, c.end);
    // Points into `candidates`, which must not be reordered or resized from here on.
    kept.push_back(&c);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const CandidateSpan* a, const CandidateSpan* b) {
    return a->start < b->start;
  });
  std::vector<Span> spans;
  spans.reserve(kept.size());
  for (const CandidateSpan* c : kept) {
    spans.push_back(
        Span{c->text, c->start, c->end, c->mean_score(), MatchSource::model, c->category});
  }
  return spans;
}

}  // namespace qr
