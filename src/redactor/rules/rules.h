// The rule layer: fourteen detection patterns with their check characters, switched by a
// `RuleConfig`, and the classification markers of a document.
#ifndef QR_REDACTOR_RULES_RULES_H_
#define QR_REDACTOR_RULES_RULES_H_

#include <re2/re2.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_set.h"
#include "domain/category.h"
#include "domain/mapping.h"
#include "redactor/rules/text_anchors.h"

namespace qr {

// The detection rules in table order: the pattern table, the rule windows and the hand-written
// matchers all index by it, so a rule moved here moves everywhere.
enum class RuleId : std::size_t {
  mobile_phone,              // 13812345678
  id_card,                   // resident identity card number, 18 characters
  bank_card,                 // 16 to 19 digits
  credit_code,               // unified social credit code, 18 characters
  email,                     // a@b.cn
  amount_after_symbol,       // ¥1,200.50 万元
  amount_after_code,         // RMB 1200
  amount_before_unit,        // 1200 万美元
  capital_amount_with_yuan,  // 壹仟贰佰元整, with 人民币 before it or not
  capital_amount_after_rmb,  // 人民币壹仟贰佰, no 元
  doc_number,                // 京发〔2023〕12号
  secret_token,              // sk-…, AKIA…, ghp_…
  private_ipv4,              // 10.x, 172.16-31.x, 192.168.x
  internal_host,             // a.b.corp, a.b.local, a.b.internal
  secret_marker,             // 绝密, 机密, 秘密, 内部资料, 工作秘密
};

inline constexpr std::size_t rule_index(RuleId rule) { return std::to_underlying(rule); }

inline constexpr std::size_t kRuleCount = rule_index(RuleId::secret_marker) + 1;

// The compiled patterns, indexed by rule_index().
struct CompiledRules {
  std::array<std::unique_ptr<const RE2>, kRuleCount> patterns;
  // The same patterns with \d as [0-9]: identical matches on texts without other decimal
  // digits (nearly all), at several times the speed.
  std::array<std::unique_ptr<const RE2>, kRuleCount> ascii_digit_patterns;
};

// The pattern texts as written, before translation, indexed by rule_index() (exposed for the
// differential test).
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
