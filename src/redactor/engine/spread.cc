#include "redactor/engine/spread.h"

#include "redactor/engine/apply_mappings.h"

namespace qr {

void Spreader::add(std::string_view orig, EntityCategory category, MatchSource source,
                   std::optional<float> confidence) {
  if (orig.empty() || category == EntityCategory::amount || listed(*whitelist_, orig)) return;
  if (!added_.emplace(orig).second) return;
  patterns_.emplace_back(orig);
  reports_.push_back({category, source, confidence});
}

void Spreader::build() {
  if (!patterns_.empty()) matcher_.emplace(patterns_);
}

std::vector<Span> Spreader::find(
    std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& covered) const {
  std::vector<Span> out;
  if (!matcher_ || text.empty()) return out;
  std::size_t next = 0;  // the first covered stretch that does not start before the match
  for (const LiteralMatch& m : matcher_->find_all(text)) {
    const Reports& r = reports_[m.pattern];
    if (!literal_match_fits(r.category, text, m.start, m.end)) continue;
    while (next < covered.size() && covered[next].first < m.start) ++next;
    // Most occurrences in the document that found them are its own spans already.
    if (next < covered.size() && covered[next].first == m.start && covered[next].second == m.end) {
      continue;
    }
    out.push_back(Span{patterns_[m.pattern], m.start, m.end, r.confidence, r.source, r.category});
  }
  return out;
}

}  // namespace qr
