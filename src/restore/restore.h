// Puts the replaced texts back into text that returns from outside, matching tokens exactly or,
// when brackets and blanks were mangled on the way, fuzzily (held back until the user confirms).
#ifndef QR_RESTORE_RESTORE_H_
#define QR_RESTORE_RESTORE_H_

#include <re2/re2.h>

#include <string>
#include <string_view>
#include <vector>

#include "domain/mapping.h"
#include "domain/results.h"

namespace qr {

// The process-wide token scanner, compiled on first use.
const RE2& token_scanner();
std::string_view token_scanner_pattern_text();

// The fuzzy key of a token: brackets peeled off both ends, then every White_Space removed.
std::string strip_brackets(std::string_view text);

DocRestoreResult restore_document(std::string_view doc_id, std::string_view text,
                                  const std::vector<MappingEntry>& mappings, bool fuzzy_confirmed);

}  // namespace qr

#endif  // QR_RESTORE_RESTORE_H_
