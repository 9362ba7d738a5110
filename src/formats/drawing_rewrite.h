// Writing a DrawingML part (see drawing_text.h) through the replacer at exactly the places
// reading takes: each paragraph stretch back into its runs, keeping their formatting; each value
// written as the text of an element named `v` or `pt` (a cached category, value or series name,
// a string literal) as one text; each number format's literal text (xlsx_number_format.h); the
// name of a slicer or timeline shape as its own part is renamed (slicer_name_fn); and each formula
// (`f`, the cells a chart is drawn from) through `formula`, so a reference to a renamed sheet
// follows the sheet. With scrubbing, the names, titles and descriptions (alt text) of the shapes
// go through the replacer as well.
#ifndef QR_FORMATS_DRAWING_REWRITE_H_
#define QR_FORMATS_DRAWING_REWRITE_H_

#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"

namespace qr {

struct DrawingRewriteOptions {
  ValueFn formula;  // empty: formulas stay as read
  bool scrub = false;
};

// The names, titles and descriptions (alt text) of a drawing's shapes, through `value`: what
// only scrubbing rewrites.
XmlPlaces drawing_scrub_places(const ValueFn& value);

// Failure: "解析图表 XML 失败: {}", "图表 UTF-8 编码失败: {}", or "XML 解码失败: {}" for a text
// with a reference that cannot be resolved.
Result<std::string> transform_drawing_xml(std::string_view xml, const Replacer& replacer,
                                          const DrawingRewriteOptions& options = {});

}  // namespace qr

#endif  // QR_FORMATS_DRAWING_REWRITE_H_
