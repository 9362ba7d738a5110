#include "redactor/engine/original_search.h"

#include "redactor/engine/literal_matcher.h"

namespace qr {
namespace {

class LiteralPatternSearch final : public PatternSearch {
 public:
  explicit LiteralPatternSearch(const std::vector<std::string>& patterns) : matcher_(patterns) {}

  std::vector<PatternMatch> find_all(std::string_view bytes) const override {
    std::vector<PatternMatch> out;
    for (const LiteralMatch& m : matcher_.find_all(bytes)) {
      out.push_back({static_cast<std::uint32_t>(m.pattern), m.start, m.end});
    }
    return out;
  }

 private:
  LiteralMatcher matcher_;
};

}  // namespace

std::unique_ptr<PatternSearch> literal_pattern_search(const std::vector<std::string>& patterns) {
  return std::make_unique<LiteralPatternSearch>(patterns);
}

OriginalCheck original_check(const MappingApplier& applier, const Replacer& replacer) {
  OriginalCheckParts parts;
  parts.originals.assign(applier.originals().begin(), applier.originals().end());
  parts.tokens.assign(applier.tokens().begin(), applier.tokens().end());
  parts.replacer = &replacer;
  parts.make_search = literal_pattern_search;
  parts.cuts_word = cuts_word;
  return OriginalCheck(parts);
}

}  // namespace qr
