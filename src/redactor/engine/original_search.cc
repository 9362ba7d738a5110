/*
 * Turns the matches of literal automatons into the numbered pattern matches an OriginalCheck works
 * with. The factory at the end gathers the originals, the tokens and the replacer from an applier,
 * and attaches a search that runs the applier's automaton and, where needed, a second one. A match
 * carries only a pattern number, so the list of originals and the search must number them alike.
 */
#include "redactor/engine/original_search.h"

#include <algorithm>
#include <optional>

#include "redactor/engine/literal_matcher.h"

namespace qr {
namespace {

std::vector<PatternMatch> pattern_matches(const LiteralMatcher& matcher, std::string_view bytes,
                                          std::uint32_t first_pattern) {
  std::vector<PatternMatch> out;
  for (const LiteralMatch& m : matcher.find_all(bytes)) {
    // Shifts the matcher's own numbering, which starts at 0: with first_pattern 5, its pattern 1
    // is reported as 6.
    out.push_back({first_pattern + static_cast<std::uint32_t>(m.pattern), m.start, m.end});
  }
  return out;
}

class LiteralPatternSearch final : public PatternSearch {
 public:
  explicit LiteralPatternSearch(const std::vector<std::string>& patterns) : matcher_(patterns) {}

  std::vector<PatternMatch> find_all(std::string_view bytes) const override {
    return pattern_matches(matcher_, bytes, 0);
  }

 private:
  LiteralMatcher matcher_;
};

// The originals of an applier as its own automaton finds them, and the few only its rules find
// (amounts) with an automaton of their own: patterns 0 to literal_count() - 1 are the applier's,
// the rest its rule-only originals in order. Two automata, so a match of each kind can overlap
// one of the other.
class OriginalsSearch final : public PatternSearch {
 public:
  explicit OriginalsSearch(const MappingApplier& applier) : applier_(applier) {
    const std::vector<std::string_view>& rule_only = applier.rule_only_originals();
    if (!rule_only.empty()) {
      rule_only_.emplace(std::vector<std::string>(rule_only.begin(), rule_only.end()));
    }
  }

  std::vector<PatternMatch> find_all(std::string_view bytes) const override {
    std::vector<PatternMatch> out;
    // With no literal matcher, `out` stays empty and only rule-only matches can follow.
    if (const LiteralMatcher* literal = applier_.literal_matcher()) {
      out = pattern_matches(*literal, bytes, 0);
    }
    if (!rule_only_) return out;
    const auto first = static_cast<std::uint32_t>(applier_.literal_count());
    std::vector<PatternMatch> more = pattern_matches(*rule_only_, bytes, first);
    if (more.empty()) return out;
    const std::size_t middle = out.size();
    out.insert(out.end(), more.begin(), more.end());
    // Each half must already be ordered by start for the merge to work. It is stable, so on equal
    // starts the applier's match comes before the rule-only one.
    std::inplace_merge(
        out.begin(), out.begin() + static_cast<std::ptrdiff_t>(middle), out.end(),
        [](const PatternMatch& a, const PatternMatch& b) { return a.start < b.start; });
    return out;
  }

 private:
  // Held by reference, so the applier must outlive this search and any check owning it.
  const MappingApplier& applier_;
  std::optional<LiteralMatcher> rule_only_;
};

}  // namespace

std::unique_ptr<PatternSearch> literal_pattern_search(const std::vector<std::string>& patterns) {
  return std::make_unique<LiteralPatternSearch>(patterns);
}

OriginalCheck original_check(const MappingApplier& applier, const Replacer& replacer) {
  OriginalCheckParts parts;
  const std::vector<std::string_view>& rule_only = applier.rule_only_originals();
  parts.originals.reserve(applier.literal_count() + rule_only.size());
  for (std::size_t i = 0; i < applier.literal_count(); ++i) {
    parts.originals.push_back(applier.literal_original(i));
  }
  // Appended after the literal originals because OriginalsSearch numbers these from
  // literal_count(); another order would pair matches with the wrong original.
  parts.originals.insert(parts.originals.end(), rule_only.begin(), rule_only.end());
  // Without originals, `search` is left as it was default-constructed.
  if (!parts.originals.empty()) parts.search = std::make_unique<OriginalsSearch>(applier);
  parts.tokens = applier.tokens();
  parts.replacer = &replacer;
  parts.make_search = literal_pattern_search;
  parts.cuts_word = cuts_word;
  return OriginalCheck(std::move(parts));
}

}  // namespace qr
