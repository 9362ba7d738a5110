// The built-in heuristic person-name detector (内置启发式基线): a Chinese name after a role label
// such as 联系人： or before a job title such as 经理, then every other occurrence of each name
// found.
#ifndef QR_REDACTOR_ENGINE_BASELINE_H_
#define QR_REDACTOR_ENGINE_BASELINE_H_

#include <string_view>
#include <vector>

#include "base/text_set.h"
#include "domain/category.h"
#include "redactor/rules/text_anchors.h"

namespace qr {

class ModelDetector {
 public:
  virtual ~ModelDetector() = default;
  virtual std::vector<Span> detect(std::string_view text, const TextSet& whitelist) const = 0;
};

class BaselineLocalDetector final : public ModelDetector {
 public:
  // Spans of category `person`, source `model`, no confidence. The list may hold duplicates and
  // overlapping spans; overlap resolution removes them. Whitelisted names never appear.
  std::vector<Span> detect(std::string_view text, const TextSet& whitelist) const override;
  // The same with the text's anchor pass (scan_anchors) already made.
  std::vector<Span> detect(std::string_view text, const TextSet& whitelist,
                           const TextAnchors& anchors) const;
};

// The two pattern texts as written (exposed for the differential test).
std::string_view baseline_label_pattern_text();
std::string_view baseline_title_pattern_text();

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_BASELINE_H_
