// Re-applies a batch's mappings to a piece of a document at export (a Word paragraph, a
// spreadsheet string): every entry's `orig` found again by the rule table or as a literal is
// replaced by the entry's token.
#ifndef QR_REDACTOR_ENGINE_APPLY_MAPPINGS_H_
#define QR_REDACTOR_ENGINE_APPLY_MAPPINGS_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text_set.h"
#include "domain/mapping.h"
#include "redactor/engine/literal_matcher.h"

namespace qr {

// The orig map and the literal matcher of one mapping list and whitelist, built once and
// reused for every piece of an export. Read-only after construction, so one instance may serve
// several threads. Keeps pointers into `mappings` and `whitelist`, which must outlive it unchanged.
class MappingApplier {
 public:
  MappingApplier(const std::vector<MappingEntry>& mappings, const TextSet& whitelist);

  // The stretches of `text` to replace, in order and disjoint, each with the entry whose token
  // takes its place.
  struct Hit {
    std::size_t start;
    std::size_t end;
    const MappingEntry* entry;
  };
  std::vector<Hit> find(std::string_view text, const RuleConfig& config) const;

  std::string apply(std::string_view text, const RuleConfig& config) const;

  // Every original this applier can replace (amounts included), each once, in list order.
  const std::vector<std::string_view>& originals() const { return originals_; }
  // Every token it writes in their place, each once.
  const std::vector<std::string_view>& tokens() const { return tokens_; }

  // The automaton over the originals it replaces wherever they stand (null when there are none),
  // and the original of each of its patterns: every original but those only the rules find
  // (amounts), which `rule_only_originals` lists.
  const LiteralMatcher* literal_matcher() const { return matcher_.get(); }
  std::size_t literal_count() const { return literal_entries_.size(); }
  std::string_view literal_original(std::size_t pattern) const {
    return literal_entries_[pattern]->orig;
  }
  const std::vector<std::string_view>& rule_only_originals() const { return rule_only_; }

 private:
  const TextSet* whitelist_;
  std::vector<std::string_view> originals_;
  std::vector<std::string_view> tokens_;
  // orig -> the first entry carrying it (empty and whitelisted origs left out)
  std::unordered_map<std::string_view, const MappingEntry*> orig_map_;
  std::vector<const MappingEntry*> literal_entries_;  // pattern i of the matcher
  std::vector<std::string_view> rule_only_;
  std::unique_ptr<LiteralMatcher> matcher_;
};

// Whether a literal match of an original of `category` at [start, end) of `text` may be replaced:
// a number-like original (phone, identity and bank card, credit code, IP address) must not cut
// through a word or number of ASCII or full-width digits and letters, and a phone, identity or
// bank card number or a credit code must not stand inside a decimal number (after a decimal point,
// before one or before an exponent), where the rules do not find it either. Amounts are never
// searched as literals (only where the rules find them), so this is asked for every other category.
bool literal_match_fits(EntityCategory category, std::string_view text, std::size_t start,
                        std::size_t end);

// Whether [start, end) of `text` cuts through a word or number of ASCII or full-width digits and
// letters (read as the rules read them): a number-like literal that does is no match.
bool cuts_word(std::string_view text, std::size_t start, std::size_t end);

// One-shot form. An export calling it per piece should build a `MappingApplier` once instead;
// the output is the same.
std::string apply_mappings_safely(std::string_view text, const std::vector<MappingEntry>& mappings,
                                  const RuleConfig& config, const TextSet& whitelist);

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_APPLY_MAPPINGS_H_
