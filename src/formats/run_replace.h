// Replacement across the text runs of one group (a Word paragraph stretch or an Excel string)
// that keeps every character outside the one changed stretch in the run it came from, so the
// untouched text keeps its formatting.
#ifndef QR_FORMATS_RUN_REPLACE_H_
#define QR_FORMATS_RUN_REPLACE_H_

#include <optional>
#include <string>
#include <vector>

#include "formats/replacer.h"

namespace qr {

// Calls `replacer` once with the joined run texts (never when `runs` is empty). Returns nothing
// when there are no runs or the result equals the joined text; otherwise exactly one new text per
// run, whose concatenation is the replacer's result.
std::optional<std::vector<std::string>> compute_run_preserving_replacements(
    const std::vector<std::string>& runs, const Replacer& replacer);

}  // namespace qr

#endif  // QR_FORMATS_RUN_REPLACE_H_
