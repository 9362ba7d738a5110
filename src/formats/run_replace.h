// Replacement across the text runs of one group (a Word paragraph or an Excel string) that
// changes only the runs holding replaced characters: every unchanged character stays in the run
// it came from, so it keeps its formatting and container, and marks between runs (note
// references, field boundaries, hyperlink and revision borders) keep their place.
#ifndef QR_FORMATS_RUN_REPLACE_H_
#define QR_FORMATS_RUN_REPLACE_H_

#include <optional>
#include <string>
#include <vector>

#include "formats/replacer.h"

namespace qr {

// One piece of a group: the text of a run the writer can rewrite, or a fixed character (the tab
// or line break that an element stands for), which can only stay or go.
struct RunPiece {
  std::string text;
  bool fixed = false;
};

// Spreads `edits` of the joined piece texts over the pieces. The text of an edit goes into the
// first run that holds a replaced character (for an insertion at a border, the earlier run); the
// other runs it covers keep only their unreplaced characters. A fixed piece inside an edit comes
// back empty (removed). Returns one text per piece, or nothing when there are no edits.
std::optional<std::vector<std::string>> spread_edits(const std::vector<RunPiece>& pieces,
                                                     const TextEdits& edits);

// Asks the replacer once for the edits of the joined text (never when no piece is a run) and
// spreads them. Nothing when there are no runs or no edits.
std::optional<std::vector<std::string>> compute_run_preserving_replacements(
    const std::vector<RunPiece>& pieces, const Replacer& replacer);

// The same for a group of runs only.
std::optional<std::vector<std::string>> compute_run_preserving_replacements(
    const std::vector<std::string>& runs, const Replacer& replacer);

}  // namespace qr

#endif  // QR_FORMATS_RUN_REPLACE_H_
