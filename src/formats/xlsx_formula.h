// The pieces of a spreadsheet formula that can carry a name: string literals ("张三", and a chain
// of them joined by "&", "欧阳"&"明轩", taken as the one text it makes), sheet references
// (Sheet1!A1, 'My sheet'!A1, spans of sheets Sheet1:Sheet3!A1), defined names and table names, and
// the columns of structured references (业绩表[欧阳思远], 业绩表[[#This Row],[欧阳思远]],
// [@欧阳思远]). Everything else (functions, cell references, operators, numbers) is copied as it
// stands.
#ifndef QR_FORMATS_XLSX_FORMULA_H_
#define QR_FORMATS_XLSX_FORMULA_H_

#include <string>
#include <string_view>
#include <vector>

#include "formats/replacer.h"
#include "formats/xlsx_names.h"

namespace qr {

// The formula (its text, references resolved) with each string literal through `literals` (left
// as written when null) and every reference to a renamed sheet, defined name, table or table
// column written with its new name, quoted or escaped as the new name needs.
std::string rewrite_formula(std::string_view formula, const Replacer* literals,
                            const WorkbookRenames& renames);

// The contents of the formula's string literals, in order ("" inside a literal read as one "), a
// chain of literals joined by "&" as one text. A chain whose text the replacer changes otherwise
// than its literals one by one (a name split across them) is rewritten as one literal.
std::vector<std::string> formula_string_literals(std::string_view formula);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_FORMULA_H_
