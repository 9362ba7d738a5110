/*
 * Replaces known originals in a text with their tokens. Construction indexes the mapping list by
 * original and builds one literal matcher over those that are not amounts. `find` gathers
 * candidates from the rules and the matcher, drops literal hits the boundary checks refuse, and
 * leaves the choice among overlapping ones to overlap resolution; `apply` then splices the tokens
 * in from left to right.
 */
#include "redactor/engine/apply_mappings.h"

#include <unordered_set>

#include "redactor/engine/overlaps.h"
#include "redactor/rules/full_width.h"
#include "redactor/rules/number_rules.h"
#include "redactor/rules/rules.h"

namespace qr {

namespace {

bool has_boundary_guard(EntityCategory c) {
  switch (c) {
    case EntityCategory::phone:
    case EntityCategory::id_card:
    case EntityCategory::bank_card:
    case EntityCategory::credit_code:
    case EntityCategory::ip:
      return true;
    default:
      return false;
  }
}

// The numbers the rules refuse inside a decimal number (a credit code may be all digits).
bool is_whole_number(EntityCategory c) {
  return c == EntityCategory::phone || c == EntityCategory::id_card ||
         c == EntityCategory::bank_card || c == EntityCategory::credit_code;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool cuts_word(std::string_view text, std::size_t start, std::size_t end) {
  // An edge cuts a word only when the characters on both sides of it are alphanumeric: "12" in
  // "x12" fails at its start because 'x' meets '1', while in "-12" that edge passes.
  if (is_ascii_alnum(ascii_reading_at(text, start)) &&
      is_ascii_alnum(ascii_reading_before(text, start))) {
    return true;
  }
  return is_ascii_alnum(ascii_reading_before(text, end)) &&
         is_ascii_alnum(ascii_reading_at(text, end));
}

bool literal_match_fits(EntityCategory category, std::string_view text, std::size_t start,
                        std::size_t end) {
  if (!has_boundary_guard(category)) return true;
  if (cuts_word(text, start, end)) return false;
  // An IP address gets the word check alone, since it is not among the whole numbers.
  return !is_whole_number(category) || !inside_decimal_number(text, start, end);
}

namespace {

Span candidate(std::string text, std::size_t start, std::size_t end, const MappingEntry& e) {
  Span s;
  s.text = std::move(text);
  s.start = start;
  s.end = end;
  s.confidence = e.confidence;
  s.source = e.source;
  s.category = e.category;
  return s;
}

}  // namespace

MappingApplier::MappingApplier(const std::vector<MappingEntry>& mappings, const TextSet& whitelist)
    : whitelist_(&whitelist) {
  std::vector<std::string> patterns;
  // Kept apart from `orig_map_` because the two can settle on different entries. If an original is
  // listed first as an amount and then as a phone number, the map holds the amount entry while the
  // literal search uses the phone entry.
  std::unordered_map<std::string_view, bool> literal_taken;
  std::unordered_set<std::string_view> tokens_seen;
  for (const MappingEntry& e : mappings) {
    if (e.orig.empty() || whitelist.contains(e.orig)) continue;
    if (orig_map_.try_emplace(e.orig, &e).second) {
      originals_.push_back(e.orig);
      if (tokens_seen.insert(e.token).second) tokens_.push_back(e.token);
    }
    if (e.category == EntityCategory::amount) continue;  // amounts only through the rules
    if (!literal_taken.try_emplace(e.orig, true).second) continue;
    patterns.push_back(e.orig);
    // Pushed in step with `patterns`, so a match's pattern index also selects its entry here.
    literal_entries_.push_back(&e);
  }
  for (const std::string_view o : originals_) {
    if (!literal_taken.contains(o)) rule_only_.push_back(o);
  }
  if (!patterns.empty()) matcher_ = std::make_unique<LiteralMatcher>(patterns);
}

std::vector<MappingApplier::Hit> MappingApplier::find(std::string_view text,
                                                      const RuleConfig& config) const {
  if (text.empty() || orig_map_.empty()) return {};

  std::vector<Span> candidates;
  for (Span& s : find_regex_spans(text, config, *whitelist_)) {
    auto it = orig_map_.find(s.text);
    // A rule span counts only when its whole text equals an original; one that merely contains an
    // original is dropped here, and the matcher may still find the part.
    if (it == orig_map_.end()) continue;
    candidates.push_back(candidate(std::move(s.text), s.start, s.end, *it->second));
  }
  if (matcher_) {
    for (const LiteralMatch& m : matcher_->find_all(text)) {
      const MappingEntry& e = *literal_entries_[m.pattern];
      if (!literal_match_fits(e.category, text, m.start, m.end)) continue;
      candidates.push_back(candidate(e.orig, m.start, m.end, e));
    }
  }
  std::vector<Hit> hits;
  if (candidates.empty()) return hits;
  for (const Span& s : resolve_overlaps(std::move(candidates))) {
    // Every candidate's text is a key of the map, so the result is used unchecked. The token comes
    // from the first entry with this original, even if a later one supplied the literal pattern.
    hits.push_back({s.start, s.end, orig_map_.find(s.text)->second});
  }
  return hits;
}

std::string MappingApplier::apply(std::string_view text, const RuleConfig& config) const {
  const std::vector<Hit> hits = find(text, config);
  if (hits.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  for (const Hit& h : hits) {
    // Relies on hits being ascending and disjoint, or the subtraction would wrap. With a hit at
    // [2, 4) in "AB12CD" and token "T", this appends "AB", then "T", and the tail "CD" follows
    // after the loop.
    out.append(text.substr(cursor, h.start - cursor));
    out.append(h.entry->token);
    cursor = h.end;
  }
  out.append(text.substr(cursor));
  return out;
}

std::string apply_mappings_safely(std::string_view text, const std::vector<MappingEntry>& mappings,
                                  const RuleConfig& config, const TextSet& whitelist) {
  if (text.empty() || mappings.empty()) return std::string(text);
  return MappingApplier(mappings, whitelist).apply(text, config);
}

}  // namespace qr
