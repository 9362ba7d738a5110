// The plain text of an Excel workbook: every shared string, then every inline string of each
// worksheet, then the text of each cell comment, each in archive order, one string per line. The
// parts are those the package names (workbook_parts.h). Sheet names are not read.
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

// The strings and comments, then the text of the charts and drawings (drawing_text.h) and of
// the packages embedded in the workbook (embedded_packages.h); `depth` as for read_docx_text.
// Failure: "打开 XLSX 失败: {}", "解压 XLSX 失败: {}", "读取 XLSX 失败: " with kNoWorkbookPart,
// "读取 {} 失败: {}" (entry, cause), "解析 XLSX XML 失败: {}", and those of append_drawing_texts
// and append_embedded_texts.
Result<std::string> read_xlsx_text(const std::string& path);
Result<std::string> read_xlsx_text(ZipArchive& archive, int depth = 0);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_TEXT_H_
