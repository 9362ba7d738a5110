// Rewriting one worksheet cell by cell, so that every value reading showed (xlsx_cells.h) goes
// through the replacer and comes back in the form a spreadsheet program expects:
//   - an inline string: run by run, each run keeping its formatting;
//   - a text cell (t="str", with or without a formula): its value as one string;
//   - a number: its General-format text; a changed number becomes an inline string cell holding
//     the new text, or, under a formula, a text result (t="str") beside the formula;
//   - a formula: its string literals, and its references to renamed sheets, names, tables and
//     columns;
//   - the way back: a cell whose whole text the replacer turns from something that is no number
//     into an exact number (restoring a token) is written as a number again, whether it is an
//     inline string, a formula's text result or a shared string (by its index).
// Everything outside the cells goes through the scrub places when given; a cell nothing changes
// is written back byte for byte.
#ifndef QR_FORMATS_XLSX_SHEET_REWRITE_H_
#define QR_FORMATS_XLSX_SHEET_REWRITE_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/replacer.h"
#include "formats/xlsx_cells.h"
#include "formats/xlsx_names.h"
#include "formats/xml_places.h"

namespace qr {

struct SheetRewrite {
  const Replacer& replacer;
  const WorkbookRenames& renames;
  const CellStyles& styles;
  // Shared strings (by index) the replacer turned into an exact number: their number text.
  const std::map<std::size_t, std::string>& shared_numbers;
  const XmlPlaces* places = nullptr;  // outside the cells, when scrubbing
};

// Failure: "解析 XLSX XML 失败: {}" or "XLSX UTF-8 编码失败: {}".
Result<std::string> transform_worksheet_xml(std::string_view xml, const SheetRewrite& rewrite);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_SHEET_REWRITE_H_
