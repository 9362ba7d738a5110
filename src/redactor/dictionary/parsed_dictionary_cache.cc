#include "redactor/dictionary/parsed_dictionary_cache.h"

#include <new>

#include "redactor/dictionary/dict_dsl.h"
#include "redactor/rules/text_set.h"

namespace qr {

ParsedDictionaryCache& ParsedDictionaryCache::global() {
  static auto* cache = new ParsedDictionaryCache(4, std::size_t{64} << 20);
  return *cache;
}

std::shared_ptr<const std::vector<DictGroup>> ParsedDictionaryCache::get(
    std::string_view text, const std::vector<std::string>& auto_added) {
  {
    std::lock_guard lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->text == text && it->auto_added == auto_added) {
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().groups;
      }
    }
  }
  const TextSet auto_set(auto_added.begin(), auto_added.end());
  auto groups = std::make_shared<const std::vector<DictGroup>>(parse_dict_dsl(text, auto_set));
  // The text, and the groups holding its names again with their own overhead.
  std::size_t bytes = 2 * text.size() + groups->size() * (sizeof(DictGroup) + 64);
  for (const std::string& a : auto_added) bytes += a.size() + 64;
  if (bytes > max_bytes_ || max_entries_ == 0) return groups;
  try {
    Entry entry{std::string(text), auto_added, bytes, groups};
    std::lock_guard lock(mu_);
    entries_.push_front(std::move(entry));
    bytes_ += bytes;
    while (entries_.size() > max_entries_ || bytes_ > max_bytes_) {
      bytes_ -= entries_.back().bytes;
      entries_.pop_back();
    }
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
