// Where the rules can match in a text, found in one cheap pass so that the patterns run only
// there instead of over the whole document. Most rules need ASCII digits or letters (numbers,
// codes, addresses), which business Chinese holds in short runs; a rule whose every match is
// such a run plus a guard character on each side (and, for amounts, a unit word of up to four
// characters after it) is searched only in windows around the runs that could be one.
//
// The windows are exact, not a heuristic: every match the whole-text scan would find lies
// inside one window, and the search in a window keeps the whole text as context. They assume
// the patterns' \d means 0-9, so they serve only texts without other decimal digits.
#ifndef QR_REDACTOR_RULES_RULE_WINDOWS_H_
#define QR_REDACTOR_RULES_RULE_WINDOWS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "redactor/rules/rules.h"
#include "redactor/rules/scan.h"
#include "redactor/rules/text_anchors.h"

namespace qr {

// Where one rule can match: windows in increasing order of start. `anchored`: each window holds
// one candidate run with its guards, and a match can only start where the window starts.
struct RuleWindows {
  std::vector<TextWindow> windows;
  bool anchored = false;
  // For the guarded runs (numbers, codes, addresses): the run inside each window, which is the
  // window less its guard character on either side.
  std::vector<TextWindow> runs;
  // For the number rules, per run: 1 when it is a run of bare digits that is itself a whole number
  // of the rule, decided already (a run of bare digits that is none gets no window).
  std::vector<std::uint8_t> whole_number;
};

// None when the rule must scan the whole text (its matches are not tied to ASCII runs).
std::optional<RuleWindows> rule_windows(RuleId rule, std::string_view text,
                                        const TextAnchors& anchors);

// True when the text holds a bracketed year (〔2023〕, [2023], 【2023】, （2023）, (2023),
// ﹝2023﹞ opening with 19 or 20), without which the document-number rule cannot match.
bool has_bracketed_year(std::string_view text, const TextAnchors& anchors);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_RULE_WINDOWS_H_
