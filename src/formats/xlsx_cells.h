// What a worksheet cell shows as text, the same for reading and rewriting: a string (shared,
// inline, or a formula's text result), or a number as it appears in the General format. A number
// is read exactly as its stored value stands, in plain decimal notation: no exponent, no digit
// grouping, no rounding ("1.6627085273E10" is read as "16627085273"), so a phone or an identity
// number typed into a cell is detected like any other text. Cells whose style formats them as a
// date or a time are not read: the stored serial number is not what the user sees.
#ifndef QR_FORMATS_XLSX_CELLS_H_
#define QR_FORMATS_XLSX_CELLS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

// Which cell styles (indexes into the workbook's cellXfs) show numbers as dates or times.
struct CellStyles {
  std::vector<bool> date;
  bool is_date(std::size_t style) const { return style < date.size() && date[style]; }
};

// Reads the styles part. A part that cannot be parsed gives the styles read before the fault;
// reading and rewriting both take it that way, so they agree on every cell.
CellStyles read_cell_styles(std::string_view styles_xml);

// Whether a number format shows a date or a time: a built-in one (14-22, 45-47, and the East
// Asian 27-36, 50-58), or a custom code with a day, month, year, hour or second field outside
// quoted text, escaped characters and bracketed colours or locales.
bool is_date_format(int builtin_id);
bool is_date_format_code(std::string_view code);

enum class CellValue {
  kNone,          // boolean, error, date-styled number, or anything else not read
  kSharedString,  // t="s": an index into the shared strings
  kInlineString,  // t="inlineStr": the text of `is`
  kText,          // t="str": the text in `v` (a formula's text result, or a literal string cell)
  kNumber,        // no t, or t="n", in a style that is no date
};

// The value kind of a cell from its start tag's attributes.
CellValue cell_value_of(std::string_view start_tag_body, const CellStyles& styles);

// The General-format text of a stored number, or none when `stored` is not a decimal number
// (or its exponent is beyond what a double holds).
std::optional<std::string> general_number_text(std::string_view stored);

// Whether `text` is a number in that form that a cell holds exactly: at most 15 significant
// digits, the precision office programs keep. Restoring writes such a text back as a number.
bool is_exact_cell_number(std::string_view text);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_CELLS_H_
