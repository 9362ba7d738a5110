// The dictionary text the user edits: one group per line, "primary | alias | alias => 企".
//
// Blank lines and lines starting with "#" carry nothing; a missing or unknown code means `term`.
// The format has no escapes, so a name holding "|", "=>" or a line break, or starting with "#",
// does not survive a write and a re-read.
//
// The dictionary page reads the text the same way (`parseDictRaw` in ui/src/shared/dict.ts), and
// tests/data/redactor/dictionary/dict_text_cases.json holds the cases both sides' tests run: every
// U+FEFF (a byte-order mark) is dropped wherever it stands, lines end at LF (a CR before it goes
// with the blanks), and lines, names and the code are trimmed of the Unicode White_Space
// characters and U+200B, the zero-width space.
#ifndef QR_REDACTOR_DICTIONARY_DICT_DSL_H_
#define QR_REDACTOR_DICTIONARY_DICT_DSL_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/text_set.h"
#include "domain/mapping.h"

namespace qr {

// Groups in line order. `autoAdded` is set where the primary (not an alias) is in `auto_added`.
// Never fails: malformed lines are skipped or read as `term`.
std::vector<DictGroup> parse_dict_dsl(std::string_view text, const TextSet& auto_added);

// "a | b => 企" per group, joined by LF, no final LF. Names are written as held.
std::string serialize_dict_dsl(const std::vector<DictGroup>& groups);

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_DICT_DSL_H_
