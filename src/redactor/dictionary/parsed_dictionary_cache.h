// Dictionary texts already read into groups, kept from one batch to the next. The page sends the
// whole dictionary text with every edit of a document, almost always unchanged, and reading
// thousands of lines into groups again costs about as much as redacting a page. Keyed by the
// text and the auto-added names exactly as given; the most recent few are kept.
//
// Thread rule: get() and size() may run from any threads at once. The lock is held only to look
// an entry up and to insert one; the text is read into groups outside it. Two calls that miss on
// the same text at once both read it and both insert; the older copy ages out. The returned
// groups are immutable and shared.
#ifndef QR_REDACTOR_DICTIONARY_PARSED_DICTIONARY_CACHE_H_
#define QR_REDACTOR_DICTIONARY_PARSED_DICTIONARY_CACHE_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "domain/mapping.h"
#include "redactor/dictionary/recent_entries.h"

namespace qr {

class ParsedDictionaryCache {
 public:
  ParsedDictionaryCache(std::size_t max_entries, std::size_t max_bytes)
      : entries_(max_entries, max_bytes) {}

  // The redact command's cache: four texts, 64 MiB of dictionary text at most.
  static ParsedDictionaryCache& global();

  // parse_dict_dsl(text, auto_added as a set), shared with earlier calls for the same inputs.
  std::shared_ptr<const std::vector<DictGroup>> get(std::string_view text,
                                                    const std::vector<std::string>& auto_added);

  std::size_t size() const;

 private:
  struct Entry {
    std::string text;
    std::vector<std::string> auto_added;
    std::shared_ptr<const std::vector<DictGroup>> groups;
  };

  mutable std::mutex mu_;
  RecentEntries<Entry> entries_;  // guarded by mu_
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_PARSED_DICTIONARY_CACHE_H_
