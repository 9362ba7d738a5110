// The multi-pattern search the last check of an export runs: defined here, supplied by the layer
// that owns the engine's automata (redactor/engine/original_search.h), so the check searches with
// the export's own.
#ifndef QR_FORMATS_CHECK_PATTERN_SEARCH_H_
#define QR_FORMATS_CHECK_PATTERN_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

struct PatternMatch {
  std::uint32_t pattern = 0;  // index into the pattern list the search was built from
  std::size_t start = 0;
  std::size_t end = 0;
};

// Matches in the order of their start, leftmost-longest and non-overlapping among the patterns of
// one automaton (a search may run two, over patterns of two kinds); one pass over the bytes
// whatever the number of patterns. Read-only: find_all may run on several threads at once.
class PatternSearch {
 public:
  virtual ~PatternSearch() = default;
  virtual std::vector<PatternMatch> find_all(std::string_view bytes) const = 0;
};

using PatternSearchFactory =
    std::function<std::unique_ptr<PatternSearch>(const std::vector<std::string>& patterns)>;

}  // namespace qr

#endif  // QR_FORMATS_CHECK_PATTERN_SEARCH_H_
