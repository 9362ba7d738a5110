// Hand-written forms of the amount rules but the currency codes: a currency symbol before a
// number, a number before a currency unit and the written-out amounts in capital digits. Each
// pattern is a short chain of optional parts after a run of digits or numerals, whose backtracking
// order is followed here step by step so that every match, and its capture groups, are the
// pattern's own. They serve valid UTF-8 texts whose digits are all 0-9, inside the windows the rule
// windows give (a differential test and a fuzz target hold them to the patterns).
#ifndef QR_REDACTOR_RULES_AMOUNT_RULES_H_
#define QR_REDACTOR_RULES_AMOUNT_RULES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "redactor/rules/rules.h"
#include "redactor/rules/scan.h"

namespace qr {

// True for the rules this file decides.
bool has_amount_matcher(RuleId rule);

// The matches for_each_match_in would report for the rule over `windows`, in order.
std::vector<MatchGroups> amount_matches(RuleId rule, std::string_view text,
                                        const std::vector<TextWindow>& windows);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_AMOUNT_RULES_H_
