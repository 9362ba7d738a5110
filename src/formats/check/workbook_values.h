// How the export's last check reads the values of a workbook that are written in a language of
// their own: a formula as the texts it shows (its literals, numbers, paths and names:
// xlsx_formula.h), a number format as its literal text (xlsx_number_format.h), whichever way they
// are written, and a defined name with its escapes read; and how it rewrites one that still holds
// an original so that it stays valid and names what the rewrite renamed (the rewrite's own
// functions: replaced_names, replaced_defined_name), so a defined name and the formulas and caches
// that name it agree.
//
// Thread rules: plain functions over their arguments.
#ifndef QR_FORMATS_CHECK_WORKBOOK_VALUES_H_
#define QR_FORMATS_CHECK_WORKBOOK_VALUES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/check/xml_values.h"
#include "formats/replacer.h"

namespace qr {

// Whether values of `kind` are read through shown_texts.
bool is_workbook_language(XmlValueKind kind);

// The texts a formula or number format shows, to be searched one by one; with
// kFormulaOwnNamesKept, not its references to the workbook's own sheets and defined names.
std::vector<std::string> shown_texts(std::string_view value, XmlValueKind kind);

// Whether every text the value shows stands in its bytes as it is (no doubled quote, escape or
// split literal), so that bytes holding no original show none: most formulas, which then need no
// closer look.
bool shows_only_its_bytes(std::string_view value, XmlValueKind kind);

// Whether a part's bytes may hold a formula or number format whose shown text they split (a
// format code's escaped character, literals joined by "&", a doubled apostrophe), so that their
// holding no original as it stands proves nothing. A format code that splits its text only by
// quotes ("青岚"数智) is not told: Excel writes such a code escaped, and the rewrite reads every
// code of the parts that hold them.
bool may_split_shown_text(std::string_view bytes);

// The formula or number format with each text it shows through the replacer, written in a valid
// form.
std::string rewrite_shown(std::string_view value, XmlValueKind kind, const Replacer& replacer);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_WORKBOOK_VALUES_H_
