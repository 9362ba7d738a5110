// The text of the DrawingML parts of a package: charts (`c:chartSpace`, and `cx:chartSpace` of
// the newer chart kinds), the drawings that hold a sheet's text boxes or a chart's own shapes,
// and diagrams. What they draw is shown to the reader of the document just like its paragraphs:
// chart and axis titles, data labels, series names, and the cached categories and values that a
// chart is drawn from. Reading them lets the preview show it and detection see it; the export
// rewrites exactly the same places (drawing_rewrite.h).
#ifndef QR_FORMATS_DRAWING_TEXT_H_
#define QR_FORMATS_DRAWING_TEXT_H_

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/office_package.h"
#include "formats/zip_archive.h"

namespace qr {

// The entry names of the DrawingML parts of a package that hold text: every part whose content
// type is that of a chart (the newer chart kinds too), a sheet drawing, a chart's own shapes, or a
// diagram's data or drawing, and every part that a relationship of one of those kinds points to.
using DrawingTextParts = std::set<std::string, std::less<>>;
DrawingTextParts find_drawing_text_parts(const OfficePackage& package);

// One text per paragraph (a:p, with a:br as "\n") and per value written as the text of an
// element named `v` or `pt` (a cached or literal category, value or series name), in document
// order; texts blank after trimming are left out. Failure: "解析图表 XML 失败: {}", or
// "XML 解码失败: {}" for a text with a reference that cannot be resolved.
Result<std::vector<std::string>> extract_drawing_texts(std::string_view xml);

// Appends the texts of every drawing text part of `archive` (whose package is `package`), in
// archive order. Failure: the texts above followed by "（部件 {name}）", or "读取 {} 失败: {}"
// (entry name, cause).
Status append_drawing_texts(ZipArchive& archive, const OfficePackage& package,
                            std::vector<std::string>& lines);

}  // namespace qr

#endif  // QR_FORMATS_DRAWING_TEXT_H_
