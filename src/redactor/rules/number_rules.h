// Hand-written forms of the four number rules: mobile number, identity card, bank card and
// unified social credit code. Every match of these patterns is ASCII between guard characters, so
// it lies in one ASCII run of the text, and a few byte comparisons at each place a number can
// start decide what the pattern search would: the pattern's alternatives are tried in its own
// order (a written form with its separators, a prefix, the form without), each followed by its
// guard. The rule windows hand over the runs; a differential test and a fuzz target hold both forms
// to the patterns. A bank card is weighed by its check before it is taken (keeps_number), on both
// paths alike.
#ifndef QR_REDACTOR_RULES_NUMBER_RULES_H_
#define QR_REDACTOR_RULES_NUMBER_RULES_H_

#include <cstddef>
#include <string>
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
// a number the rule keeps (keeps_number; such a run holds no other match).
bool bare_digits_are_number(RuleId rule, std::string_view digits);

// The number as its check character reads it: without the blanks or hyphens between its groups
// (`buffer` holds the copy when one is needed).
std::string_view without_separators(std::string_view number, std::string& buffer);

// Whether the rule keeps `number`, [start, end) of `text` that its capture group matched. A bank
// card is kept only when it passes Luhn, read whole: "6222 0212 3456 7894 12" is no card, nor is
// its head. A card that fails is refused before it is taken, and the scan goes on inside it, where
// a card written with the other separator may start at its last group
// ("6222 0212 3456 7895-1234-5678-9012"). The other rules keep every match and ask their check
// characters after the scan: one number of theirs never hides another.
bool keeps_number(RuleId rule, std::string_view text, TextWindow number);

// Appends the numbers the rule keeps in its windows (rule_windows: the runs decided already, and
// find_numbers over the others), left to right.
void numbers_in_windows(RuleId rule, std::string_view text, const RuleWindows& windows,
                        std::vector<TextWindow>& out);

// Appends the numbers the rule keeps (keeps_number) inside `run`, left to right: `run` is a maximal
// run of ASCII bytes of `text`, which is strict UTF-8 and holds no decimal digit but 0-9 (what
// stands around the run is then a character no guard refuses, or an end of the text).
void find_numbers(RuleId rule, std::string_view text, TextWindow run, std::vector<TextWindow>& out);

// Whether [start, end) of `text` stands inside a decimal number: right after a decimal point (a dot
// after a digit), right before one (a dot before a digit) or right before an exponent (E or e, a
// sign or none, a digit), read as the number rules read it (full_width). The four number patterns
// refuse such a place; this is for callers that find those numbers otherwise (the export's literal
// matches).
bool inside_decimal_number(std::string_view text, std::size_t start, std::size_t end);

// The numbers the rule keeps (keeps_number) among the matches of its pattern `re` (either digit
// class) in `windows` of `text`, left to right: what find_numbers finds, for the texts it does
// not read (other decimal digits, malformed UTF-8) and to check it against.
std::vector<TextWindow> numbers_by_pattern_in(const RE2& re, RuleId rule, std::string_view text,
                                              const std::vector<TextWindow>& windows);

// For the tests and the fuzz target, over a whole text of that kind: the rule's numbers in its
// windows, and the rule's pattern searched over the whole text, in that order of captures.
std::vector<TextWindow> numbers_by_hand(RuleId rule, std::string_view text);
std::vector<TextWindow> numbers_by_pattern(RuleId rule, std::string_view text);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_NUMBER_RULES_H_
