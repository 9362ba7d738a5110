#include "redactor/dictionary/batch_terms.h"

#include <new>
#include <string_view>

#include "base/text.h"

namespace qr {

namespace {

// The names an entry holds, three times over (the kept inputs and the two sets), with the sets'
// node overhead.
std::size_t entry_bytes(const std::vector<DictGroup>& groups,
                        const std::vector<std::string>& whitelist) {
  std::size_t bytes = 0;
  for (const DictGroup& g : groups) {
    bytes += 3 * (g.primary.size() + 64) + sizeof(DictGroup);
    for (const std::string& a : g.aliases) bytes += 3 * (a.size() + 64);
  }
  for (const std::string& w : whitelist) bytes += 3 * (w.size() + 64);
  return bytes;
}

}  // namespace

BatchTerms build_batch_terms(const std::vector<DictGroup>& groups,
                             const std::vector<std::string>& whitelist,
                             DictionaryMatcherCache& matchers) {
  BatchTerms terms;
  for (const std::string& w : whitelist) {
    std::string_view t = trim(w);
    if (!t.empty()) terms.whitelist.emplace(t);
  }
  for (const DictGroup& g : groups) {
    terms.dict_terms.insert(g.primary);
    terms.dict_terms.insert(g.aliases.begin(), g.aliases.end());
  }
  auto matcher = matchers.get(groups, terms.whitelist);
  if (matcher) {
    terms.matcher = std::move(*matcher);
  } else {
    terms.matcher_error = std::move(matcher).error();
  }
  return terms;
}

BatchTermsCache& BatchTermsCache::global() {
  static auto* cache = new BatchTermsCache(4, std::size_t{256} << 20);
  return *cache;
}

std::shared_ptr<const BatchTerms> BatchTermsCache::get(
    const std::vector<DictGroup>& groups, const std::vector<std::string>& whitelist,
    DictionaryMatcherCache& matchers, const std::shared_ptr<const std::vector<DictGroup>>& shared) {
  // Only an owner of these very groups counts.
  const std::shared_ptr<const std::vector<DictGroup>> owner =
      shared.get() == &groups ? shared : nullptr;
  {
    std::lock_guard lock(mu_);
    const Entry* found = entries_.find([&](const Entry& e) {
      // A few entries at most, and texts that differ usually do so early: compared directly.
      return e.whitelist == whitelist &&
             ((owner != nullptr && e.groups == owner) || *e.groups == groups);
    });
    if (found != nullptr) return found->terms;
  }
  // Built outside the lock: another batch need not wait for it.
  auto terms = std::make_shared<const BatchTerms>(build_batch_terms(groups, whitelist, matchers));
  const std::size_t bytes =
      entry_bytes(groups, whitelist) + (terms->matcher ? terms->matcher->memory_bytes() : 0);
  if (!terms->matcher_error.empty()) return terms;
  try {
    std::lock_guard lock(mu_);
    if (entries_.fits(bytes)) {
      auto kept = owner != nullptr ? owner : std::make_shared<const std::vector<DictGroup>>(groups);
      entries_.insert(Entry{std::move(kept), whitelist, terms}, bytes);
    }
  } catch (const std::bad_alloc&) {
    // Not kept; this batch still has its terms.
  }
  return terms;
}

std::size_t BatchTermsCache::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace qr
