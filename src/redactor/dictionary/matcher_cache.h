// Dictionary matchers kept from one batch to the next. The page redacts again on every edit with
// the same dictionary and whitelist, and building the automaton of thousands of terms costs far
// more than searching a page of text, so a matcher whose term list is unchanged is reused. Any
// change to the terms (a name, a category, the whitelist) gives a different list and a new
// matcher. The cache keeps the most recently used matchers within a count and a memory bound.
//
// Thread rule: get() and size() may run from any threads at once. The lock is held only to look
// an entry up and to insert one; a missing matcher is built outside it, so a batch building a
// large matcher holds up no other. Two batches that miss on the same new terms at once both
// build it and both insert it; the older copy ages out. A returned matcher is immutable and
// shared: it stays valid after the cache has let it go.
#ifndef QR_REDACTOR_DICTIONARY_MATCHER_CACHE_H_
#define QR_REDACTOR_DICTIONARY_MATCHER_CACHE_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "base/result.h"
#include "base/text_set.h"
#include "domain/mapping.h"
#include "redactor/dictionary/dictionary_matcher.h"
#include "redactor/dictionary/recent_entries.h"

namespace qr {

class DictionaryMatcherCache {
 public:
  DictionaryMatcherCache(std::size_t max_entries, std::size_t max_bytes)
      : entries_(max_entries, max_bytes) {}

  // The process-wide cache of the redaction pipeline: four matchers, 256 MiB at most.
  static DictionaryMatcherCache& global();

  // The matcher for these groups and whitelist, as DictionaryMatcher::build gives it. A
  // matcher larger than the memory bound is returned without being kept.
  Result<std::shared_ptr<const DictionaryMatcher>> get(const std::vector<DictGroup>& groups,
                                                       const TextSet& whitelist);

  std::size_t size() const;

 private:
  struct Entry {
    std::size_t hash;
    std::shared_ptr<const DictionaryMatcher> matcher;
  };

  mutable std::mutex mu_;
  RecentEntries<Entry> entries_;  // guarded by mu_
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_MATCHER_CACHE_H_
