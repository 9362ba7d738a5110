// The pieces of a spreadsheet formula that can carry a name: string literals ("张三"), sheet
// references (Sheet1!A1, 'My sheet'!A1), defined names and table names, and the columns of
// structured references (业绩表[欧阳思远], 业绩表[[#This Row],[欧阳思远]], [@欧阳思远]).
// Everything else (functions, cell references, operators, numbers) is copied as it stands.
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

// The contents of the formula's string literals, in order ("" inside a literal read as one ").
std::vector<std::string> formula_string_literals(std::string_view formula);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_FORMULA_H_
