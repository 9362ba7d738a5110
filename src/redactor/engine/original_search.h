// The last check of a redacted export (formats/check/original_check.h) with the engine's own
// pieces: the originals a mapping re-application replaces and the tokens it writes, the literal
// matcher the export searches with (the very automaton, not another one over the same table) and
// its word boundaries, so the check and the export agree on what an original is and find it the
// same way.
#ifndef QR_REDACTOR_ENGINE_ORIGINAL_SEARCH_H_
#define QR_REDACTOR_ENGINE_ORIGINAL_SEARCH_H_

#include "formats/check/original_check.h"
#include "formats/replacer.h"
#include "redactor/engine/apply_mappings.h"

namespace qr {

// Builds a leftmost-longest Aho-Corasick search over byte patterns (LiteralMatcher).
std::unique_ptr<PatternSearch> literal_pattern_search(const std::vector<std::string>& patterns);

// The check of what `applier` replaces, with `replacer` (the export's, built over the same
// applier; kept by reference) deciding each match. Keeps a reference to `applier`, whose
// automaton it searches with; the originals only the rules find (amounts) get a small automaton
// of their own.
OriginalCheck original_check(const MappingApplier& applier, const Replacer& replacer);

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_ORIGINAL_SEARCH_H_
