// The plain text of an Excel workbook: every shared string, then the texts of each worksheet (its
// inline strings, text and number values and formula literals), then the text of each cell
// comment, each in archive order, one string per line. The parts are those the package names
// (workbook_parts.h). Sheet names are not read.
#ifndef QR_FORMATS_XLSX_TEXT_H_
#define QR_FORMATS_XLSX_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/xlsx_cells.h"
#include "formats/zip_archive.h"

namespace qr {

// The texts of the containers (`si` or `is`) of one part: each container's `t` texts joined,
// containers blank after trimming left out. References that cannot be resolved drop their piece.
Result<std::vector<std::string>> extract_grouped_text(std::string_view xml, std::string_view tag);

// The texts of one worksheet in document order, blank ones left out: inline strings, and of each
// cell its formula's string literals, then its value when that is text (t="str") or a number
// (in its General-format text; date-styled cells left out), as xlsx_cells.h says.
Result<std::vector<std::string>> extract_sheet_text(std::string_view xml, const CellStyles& styles);

// The strings and comments, then the text of the charts and drawings (drawing_text.h), the
// legacy drawings (vml_drawings.h), the custom XML data (custom_xml.h) and the packages embedded
// in the workbook (embedded_packages.h); `depth` as for read_docx_text.
// Failure: "打开 XLSX 失败: {}", "解压 XLSX 失败: {}", "读取 XLSX 失败: " with kNoWorkbookPart,
// "读取 {} 失败: {}" (entry, cause), "解析 XLSX XML 失败: {}", and those of append_drawing_texts
// and append_embedded_texts.
Result<std::string> read_xlsx_text(const std::string& path);
Result<std::string> read_xlsx_text(ZipArchive& archive, int depth = 0);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_TEXT_H_
