/*
 * Returns the groups parsed from a dictionary text, reusing an earlier result when text and names
 * both match. On a miss it parses, estimates the memory the entry takes and inserts it if that
 * fits.
 */
#include "redactor/dictionary/parsed_dictionary_cache.h"

#include <new>

#include "base/text_set.h"
#include "redactor/dictionary/dict_dsl.h"

namespace qr {

ParsedDictionaryCache& ParsedDictionaryCache::global() {
  static auto* cache = new ParsedDictionaryCache(4, std::size_t{64} << 20);
  return *cache;
}

std::shared_ptr<const std::vector<DictGroup>> ParsedDictionaryCache::get(
    std::string_view text, const std::vector<std::string>& auto_added) {
  {
    std::lock_guard lock(mu_);
    const Entry* found =
        entries_.find([&](const Entry& e) { return e.text == text && e.auto_added == auto_added; });
    if (found != nullptr) return found->groups;
  }
  // The set serves the parser only. The key is the vector, so the same names in another order miss
  // and are parsed again.
  const TextSet auto_set(auto_added.begin(), auto_added.end());
  // Outside the try below: without groups there is nothing to return, so an allocation failure
  // here reaches the caller.
  auto groups = std::make_shared<const std::vector<DictGroup>>(parse_dict_dsl(text, auto_set));
  // The text, and the groups holding its names again with their own overhead.
  std::size_t bytes = 2 * text.size() + groups->size() * (sizeof(DictGroup) + 64);
  for (const std::string& a : auto_added) bytes += a.size() + 64;
  try {
    std::lock_guard lock(mu_);
    // The entry owns a copy of the text, since the caller's view may not outlive the call.
    if (entries_.fits(bytes)) entries_.insert(Entry{std::string(text), auto_added, groups}, bytes);
  } catch (const std::bad_alloc&) {
    // Not kept; this call still has its groups.
  }
  return groups;
}

std::size_t ParsedDictionaryCache::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace qr
