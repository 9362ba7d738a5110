// The rule layer: fourteen detection patterns with their check characters, switched by a
// `RuleConfig`, and the classification markers of a document.
#ifndef QR_REDACTOR_RULES_RULES_H_
#define QR_REDACTOR_RULES_RULES_H_

#include <re2/re2.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "domain/category.h"
#include "domain/mapping.h"
#include "redactor/rules/text_anchors.h"
#include "redactor/rules/text_set.h"

namespace qr {

inline constexpr std::size_t kRuleCount = 15;

// The fifteen compiled patterns in table order (phone, id card, bank card, credit code, e-mail,
// amounts A1-A5, document number, secret token, private IPv4, internal host, marker).
struct CompiledRules {
  std::array<std::unique_ptr<const RE2>, kRuleCount> patterns;
  // The same patterns with \d as [0-9]: identical matches on texts without other decimal
  // digits (nearly all), at several times the speed.
  std::array<std::unique_ptr<const RE2>, kRuleCount> ascii_digit_patterns;
};

// The pattern texts as written, before translation (exposed for the differential test).
const std::array<std::string_view, kRuleCount>& rule_pattern_texts();

// The process-wide table, compiled on first use.
const CompiledRules& rules();

// Spans (source `regex`, no confidence) in rule order, each rule's matches left to right.
// `whitelist` is compared exactly.
std::vector<Span> find_regex_spans(std::string_view text, const RuleConfig& config,
                                   const TextSet& whitelist);

// The same with the text's anchor pass (scan_anchors) already made, when another layer
// needs it too.
std::vector<Span> find_regex_spans(std::string_view text, const RuleConfig& config,
                                   const TextSet& whitelist, const TextAnchors& anchors);

// The same spans from a scan of the whole text by every rule, which find_regex_spans avoids
// (kept to check it against).
std::vector<Span> find_regex_spans_whole_text(std::string_view text, const RuleConfig& config,
                                              const TextSet& whitelist);

// The distinct classification markers, in order of first occurrence.
std::vector<std::string> detect_secret_markers(std::string_view text);

// The same from a scan of the whole text (kept to check it against).
std::vector<std::string> secret_markers_whole_text(std::string_view text);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_RULES_H_
