// What a redaction batch needs of the user's dictionary and whitelist: the whitelist as a set of
// trimmed names, every dictionary name, and the dictionary's matcher. The page redacts again on
// every edit with the same dictionary and whitelist, and building these sets for thousands of
// names costs more than searching a page of text, so they are kept from one batch to the next,
// keyed by the groups and whitelist exactly as given: any change gives new sets.
//
// Thread rule (BatchTermsCache): get() and size() may run from any threads at once. The lock is
// held only to look an entry up and to insert one; the sets and the matcher are built outside it
// (the matcher through the matcher cache, which takes its own lock, never while this one is
// held). Two batches that miss on the same inputs at once both build and both insert; the older
// copy ages out. A returned BatchTerms is immutable and shared.
#ifndef QR_REDACTOR_DICTIONARY_BATCH_TERMS_H_
#define QR_REDACTOR_DICTIONARY_BATCH_TERMS_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/text_set.h"
#include "domain/mapping.h"
#include "redactor/dictionary/dictionary_matcher.h"
#include "redactor/dictionary/matcher_cache.h"
#include "redactor/dictionary/recent_entries.h"

namespace qr {

struct BatchTerms {
  TextSet whitelist;   // trimmed, empty entries left out
  TextSet dict_terms;  // every primary name and alias, as given
  // From `matchers` (null when it could not be built; `matcher_error` then says why).
  std::shared_ptr<const DictionaryMatcher> matcher;
  std::string matcher_error;
};

// Builds the sets; the matcher comes from `matchers`.
BatchTerms build_batch_terms(const std::vector<DictGroup>& groups,
                             const std::vector<std::string>& whitelist,
                             DictionaryMatcherCache& matchers);

class BatchTermsCache {
 public:
  BatchTermsCache(std::size_t max_entries, std::size_t max_bytes)
      : entries_(max_entries, max_bytes) {}

  // The pipeline's cache: four entries, 256 MiB at most, each counted with its matcher (a
  // matcher the matcher cache has let go stays alive while an entry here holds it).
  static BatchTermsCache& global();

  // The terms for these groups and whitelist, as build_batch_terms gives them with `matchers`.
  // A result whose matcher failed is not kept, so the next batch tries again. `shared`, when
  // given, owns `groups` (the parsed-dictionary cache's copy): an entry kept for that same
  // object is found without comparing thousands of names, and the entry shares it rather than
  // copying it.
  std::shared_ptr<const BatchTerms> get(
      const std::vector<DictGroup>& groups, const std::vector<std::string>& whitelist,
      DictionaryMatcherCache& matchers,
      const std::shared_ptr<const std::vector<DictGroup>>& shared = nullptr);

  std::size_t size() const;

 private:
  struct Entry {
    // Immutable and kept alive by the entry, so the same pointer means the same names.
    std::shared_ptr<const std::vector<DictGroup>> groups;
    std::vector<std::string> whitelist;
    std::shared_ptr<const BatchTerms> terms;
  };

  mutable std::mutex mu_;
  RecentEntries<Entry> entries_;  // guarded by mu_
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_BATCH_TERMS_H_
