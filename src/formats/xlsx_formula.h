// A spreadsheet formula read as the text a user sees in the formula bar, and rewritten piece by
// piece so that it still computes. The pieces that can carry a name:
//   - string literals ("张三", and a chain of them joined by "&", "欧阳"&"明轩", taken as the one
//     text it makes) and number constants;
//   - references to the workbook's own sheets (Sheet1!A1, 'My sheet'!A1, spans Sheet1:Sheet3!A1);
//   - references to other workbooks: by the index of their external link ([1]Sheet1!A1,
//     '[1]My sheet'!A1, [1]!Name) or by path and file name ('C:\共享\[名单.xlsx]Sheet1'!A1);
//   - defined names, table names and the functions a workbook defines, and the columns of
//     structured references (业绩表[欧阳思远], 业绩表[[#This Row],[欧阳思远]], [@欧阳思远]);
//   - in a pivot cache's calculated fields and items, the names of its fields, bare or quoted
//     ('王五的电话'*2), taken as names (FormulaName::kName).
// Operators, cell references, built-in keywords and error values are copied as they stand. A
// piece nothing changes is copied byte for byte, so a formula nothing changes comes back as it was.
//
// How a changed piece is written: a renamed sheet is quoted when its new name needs it
// (sheet_name_needs_quotes), with "'" doubled inside, and left unquoted otherwise, as office
// programs write it ('〔人01〕的表'!A1, 张三的表!A1); a renamed name likewise, quoted when it is
// no valid defined name (a pivot field's); a literal with '"' doubled; a column with
// its escapes; a number that the replacer turns into text becomes a string literal, and a lone
// literal that it turns from text into an exact number (restoring a token) a number again, as
// cells do (xlsx_cells.h).
//
// Thread rules: plain functions over their arguments.
#ifndef QR_FORMATS_XLSX_FORMULA_H_
#define QR_FORMATS_XLSX_FORMULA_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/replacer.h"
#include "formats/xlsx_names.h"

namespace qr {

// What a name in a formula names.
enum class FormulaName {
  kSheet,          // a sheet of the workbook itself
  kExternalSheet,  // a sheet of another workbook
  kName,           // a defined name, a table, or a function the workbook defines
  kExternalName,   // a defined name of another workbook
  kColumn,         // a table column, unescaped
};

// The new name of a name of that kind, or none to keep it.
using FormulaNameFn =
    std::function<std::optional<std::string>(FormulaName kind, std::string_view name)>;

struct FormulaRewrite {
  // String literals, number constants, external paths and file names; null leaves them as written.
  const Replacer* text = nullptr;
  FormulaNameFn names;  // empty: every name stays
};

std::string rewrite_formula(std::string_view formula, const FormulaRewrite& how);

// The rewrite of a workbook's own formulas: literals through `literals` (null: kept) and names as
// `renames` planned them (planned_names).
std::string rewrite_formula(std::string_view formula, const Replacer* literals,
                            const WorkbookRenames& renames);

// Names as the plan renamed them; a name it left alone stays.
FormulaNameFn planned_names(const WorkbookRenames& renames);
// The names of a pivot cache's calculated fields and items: its fields' names, which follow their
// header cells through the replacer.
FormulaNameFn pivot_field_names(const Replacer& replacer);
// The same for the formulas an external link part keeps in the other workbook's terms (its
// defined names' `refersTo`): that workbook's sheets and names.
FormulaNameFn external_book_names(const WorkbookRenames& renames);

// Whether the workbook's own sheet and defined names count as text of a formula: not when the
// export keeps them (scrubbing off), where a reference to one must keep naming it.
enum class OwnNames { kRenamed, kKept };

// Names renamed by the replacer alone, as a plan would rename them before it makes them valid and
// distinct: sheets and columns through the replacer, defined names by replaced_defined_name. With
// kKept, the workbook's own sheets and names stay. For a reader that has no plan (the export's
// last check), so what it rewrites still names what the rewrite renamed.
FormulaNameFn replaced_names(const Replacer& replacer, OwnNames own);

// Every text a formula shows that can hold an original, in order: literals (a chain also as the
// one text it makes), numbers, external paths and file names, sheet names, names (escapes read)
// and columns; with kKept, not the workbook's own sheet and defined names.
std::vector<std::string> formula_texts(std::string_view formula, OwnNames own);

// The contents of the formula's string literals, in order ("" inside a literal read as one "), a
// chain of literals joined by "&" as one text. A chain whose text the replacer changes otherwise
// than its literals one by one (a name split across them) is rewritten as one literal.
std::vector<std::string> formula_string_literals(std::string_view formula);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_FORMULA_H_
