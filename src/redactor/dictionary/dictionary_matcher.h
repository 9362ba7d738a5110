// The dictionary layer of a redaction: every occurrence of the user's terms as `dict` spans.
//
// Built once per batch from the batch's groups and whitelist, then shared read-only by every
// document of the batch.
#ifndef QR_REDACTOR_DICTIONARY_DICTIONARY_MATCHER_H_
#define QR_REDACTOR_DICTIONARY_DICTIONARY_MATCHER_H_

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/text_set.h"
#include "domain/category.h"
#include "domain/mapping.h"
#include "redactor/dictionary/aho_corasick.h"
#include "redactor/dictionary/utf8_automaton.h"

namespace qr {

class DictionaryMatcher {
 public:
  struct Term {
    std::string text;
    EntityCategory category;

    friend bool operator==(const Term&, const Term&) = default;
  };

  // Terms are the groups' names in order (primary, then aliases), trimmed; blank and whitelisted
  // names are dropped, and a repeated name keeps the category where it first stood.
  // The only failure is running out of memory. It is reported rather than yielding a matcher
  // that finds nothing, which would let must-redact terms through.
  static Result<DictionaryMatcher> build(const std::vector<DictGroup>& groups,
                                         const TextSet& whitelist);

  // The two halves of `build`: the term list (all that decides what the matcher finds), then
  // the automaton over it.
  static std::vector<Term> terms_of(const std::vector<DictGroup>& groups, const TextSet& whitelist);
  static Result<DictionaryMatcher> from_terms(std::vector<Term> terms);

  // Leftmost-longest, non-overlapping matches of the terms, in increasing start order, as spans
  // with source `dict` and no confidence. Offsets count bytes.
  std::vector<Span> find_spans(std::string_view text) const;

  const std::vector<Term>& terms() const { return terms_; }
  std::size_t memory_bytes() const;

 private:
  std::vector<Term> terms_;  // term i is pattern i of the automaton
  // None without terms; the character-stepping automaton when every term is valid UTF-8 (in
  // practice always), else the byte one.
  std::variant<std::monostate, Utf8LeftmostLongestMatcher, LeftmostLongestMatcher> automaton_;
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_DICTIONARY_MATCHER_H_
