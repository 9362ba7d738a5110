// The originals a batch carries into every one of its documents: with one table shared by the
// batch, a text found in one document (or shown as redacted earlier in the session) is replaced
// wherever it stands in any document, as one document already replaces a name it found once.
// They are found as literals, with the export's matcher and guards, so that what the preview
// shows is what the export writes.
#ifndef QR_REDACTOR_ENGINE_SPREAD_H_
#define QR_REDACTOR_ENGINE_SPREAD_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_set.h"
#include "domain/category.h"
#include "redactor/engine/literal_matcher.h"

namespace qr {

// Built per batch, then read-only: find() may run for several documents at once.
class Spreader {
 public:
  // `whitelist` must outlive the spreader.
  explicit Spreader(const TextSet& whitelist) : whitelist_(&whitelist) {}

  // Adds an original with what a span of it reports (the first addition of a text wins). Empty
  // and whitelisted texts are left out, and so are amounts: an amount is replaced only where the
  // rules find it, since the same digits elsewhere are often another quantity.
  void add(std::string_view orig, EntityCategory category, MatchSource source,
           std::optional<float> confidence);

  // Call after the last add() and before find().
  void build();
  bool empty() const { return patterns_.empty(); }

  // Every original's occurrences in `text`, leftmost-longest and non-overlapping, a number-like
  // original only where it cuts through no ASCII word or number; none that `covered` (sorted by
  // start, as [start, end) pairs) already holds exactly.
  std::vector<Span> find(std::string_view text,
                         const std::vector<std::pair<std::size_t, std::size_t>>& covered) const;

 private:
  struct Reports {
    EntityCategory category;
    MatchSource source;
    std::optional<float> confidence;
  };

  const TextSet* whitelist_;
  TextSet added_;
  std::vector<std::string> patterns_;
  std::vector<Reports> reports_;  // per pattern
  std::optional<LiteralMatcher> matcher_;
};

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_SPREAD_H_
