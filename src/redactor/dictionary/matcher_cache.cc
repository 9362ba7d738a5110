/*
 * Finds a matcher by the hash and then the full content of its term list, and on a miss builds one
 * and offers it to the cache. Each call works out its term list first, since that list is the key.
 * A failed build returns its error and leaves the entries as they were.
 */
#include "redactor/dictionary/matcher_cache.h"

#include <functional>
#include <new>
#include <string_view>

#include "base/message.h"

namespace qr {

namespace {

// Text, category and position all enter the hash, so reordered terms normally count as a different
// list.
std::size_t hash_terms(const std::vector<DictionaryMatcher::Term>& terms) {
  std::size_t h = terms.size();
  for (const auto& t : terms) {
    h = h * 0x100000001B3ull ^ std::hash<std::string_view>{}(t.text);
    h = h * 0x100000001B3ull ^ static_cast<std::size_t>(t.category);
  }
  return h;
}

}  // namespace

DictionaryMatcherCache& DictionaryMatcherCache::global() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* cache = new DictionaryMatcherCache(4, std::size_t{256} << 20);
  return *cache;
}

Result<std::shared_ptr<const DictionaryMatcher>> DictionaryMatcherCache::get(
    const std::vector<DictGroup>& groups, const TextSet& whitelist) {
  std::vector<DictionaryMatcher::Term> terms;
  try {
    terms = DictionaryMatcher::terms_of(groups, whitelist);
  } catch (const std::bad_alloc&) {
    return Err(message("构建词库匹配器失败: {}", "内存不足"));
  }
  const std::size_t hash = hash_terms(terms);
  {
    std::lock_guard lock(mu_);
    // The hash check spares most full comparisons; comparing the terms keeps a collision from
    // returning another list's matcher.
    const Entry* found = entries_.find(
        [&](const Entry& e) { return e.hash == hash && e.matcher->terms() == terms; });
    if (found != nullptr) return found->matcher;
  }
  // Built outside the lock: another batch need not wait for it.
  QR_ASSIGN_OR_RETURN(DictionaryMatcher built, DictionaryMatcher::from_terms(std::move(terms)));
  auto matcher = std::make_shared<const DictionaryMatcher>(std::move(built));
  const std::size_t bytes = matcher->memory_bytes();
  std::lock_guard lock(mu_);
  if (entries_.fits(bytes)) entries_.insert(Entry{hash, matcher}, bytes);
  return matcher;
}

std::size_t DictionaryMatcherCache::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace qr
