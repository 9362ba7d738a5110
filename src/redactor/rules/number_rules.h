// Hand-written forms of the four number rules: mobile number, identity card, bank card and
// unified social credit code. Every match of these patterns is ASCII between guard characters, so
// it lies in one ASCII run of the text, and a few byte comparisons at each place a number can
// start decide what the pattern search would: the pattern's alternatives are tried in its own
// order (a written form with its separators, a prefix, the form without), each followed by its
// guard. The rule windows hand over the runs; a differential test and a fuzz target hold both forms
// to the patterns.
#ifndef QR_REDACTOR_RULES_NUMBER_RULES_H_
#define QR_REDACTOR_RULES_NUMBER_RULES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "redactor/rules/rule_windows.h"
#include "redactor/rules/rules.h"
#include "redactor/rules/scan.h"

namespace qr {

// True for the rules this file decides.
bool has_number_matcher(RuleId rule);

// The fewest bytes a match of the rule's capture group takes (its unbroken form).
std::size_t shortest_number(RuleId rule);

// Whether `digits`, a run of bare digits that is a whole ASCII run of strict UTF-8 text, is itself
// what the rule's capture group matches (such a run holds no other match).
bool bare_digits_are_number(RuleId rule, std::string_view digits);

// Appends the rule's numbers in its windows (rule_windows: the runs decided already, and
// find_numbers over the others), left to right.
void numbers_in_windows(RuleId rule, std::string_view text, const RuleWindows& windows,
                        std::vector<TextWindow>& out);

// Appends what the rule's capture group matches inside `run`, left to right, before any check
// character is asked: `run` is a maximal run of ASCII bytes of `text`, which is strict UTF-8 and
// holds no decimal digit but 0-9 (what stands around the run is then a character no guard
// refuses, or an end of the text).
void find_numbers(RuleId rule, std::string_view text, TextWindow run, std::vector<TextWindow>& out);

// Whether [start, end) of `text` stands inside a decimal number: right after a decimal point (a dot
// after a digit) or right before an exponent (E or e, a sign or none, a digit), full-width digits
// and letters read as ASCII. The phone, identity and bank card patterns refuse such a place; this
// is for callers that find those numbers otherwise (the export's literal matches).
bool inside_decimal_number(std::string_view text, std::size_t start, std::size_t end);

// For the tests and the fuzz target, over a whole text of that kind: the rule's numbers in its
// windows, and the rule's pattern searched over the whole text, in that order of captures.
std::vector<TextWindow> numbers_by_hand(RuleId rule, std::string_view text);
std::vector<TextWindow> numbers_by_pattern(RuleId rule, std::string_view text);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_NUMBER_RULES_H_
