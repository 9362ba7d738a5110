// Hand-written forms of the four number rules whose matches are a whole run of one ASCII class
// between two guard characters outside it: mobile number, identity card, bank card and unified
// social credit code. Inside its guards such a run matches its pattern or not as a whole, so a
// few byte comparisons decide what a pattern search per run would (the rule windows find the
// runs; a differential test and a fuzz target hold both to the patterns).
#ifndef QR_REDACTOR_RULES_NUMBER_RULES_H_
#define QR_REDACTOR_RULES_NUMBER_RULES_H_

#include <cstddef>
#include <string_view>

#include "redactor/rules/rules.h"

namespace qr {

// True for the rules this file decides.
bool has_number_matcher(RuleId rule);

// Whether `run` (a maximal run of the rule's class, of a length its windows accept) is what the
// rule's capture group matches between its guards.
bool number_run_matches(RuleId rule, std::string_view run);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_NUMBER_RULES_H_
