// The plain text of an Excel workbook: every shared string, then every inline string of each
// worksheet in archive order, one string per line. Numbers, formulas, sheet names and comments
// are not read.
#ifndef QR_FORMATS_XLSX_TEXT_H_
#define QR_FORMATS_XLSX_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/zip_archive.h"

namespace qr {

// The texts of the containers (`si` or `is`) of one part: each container's `t` texts joined,
// containers blank after trimming left out. References that cannot be resolved drop their piece.
Result<std::vector<std::string>> extract_grouped_text(std::string_view xml, std::string_view tag);

// "xl/worksheets/sheet*.xml", compared exactly.
bool is_worksheet_part(std::string_view entry_name);

Result<std::string> read_xlsx_text(const std::string& path);
Result<std::string> read_xlsx_text(ZipArchive& archive);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_TEXT_H_
