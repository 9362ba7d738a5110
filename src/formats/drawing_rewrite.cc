/*
 * Builds the tables that tell transform_paragraph_xml what to rewrite outside the paragraphs of
 * one DrawingML part, and leaves the parsing, the runs and the output to it. Attributes are
 * matched by element and attribute name, element texts by local name alone.
 */
#include "formats/drawing_rewrite.h"

#include "formats/docx_rewrite.h"
#include "formats/xlsx_number_format.h"
#include "formats/xlsx_places.h"

namespace qr {

XmlPlaces drawing_scrub_places(const ValueFn& value) {
  XmlPlaces p;
  p.attributes = {{"cNvPr", "name", value}, {"cNvPr", "title", value}, {"cNvPr", "descr", value}};
  return p;
}

Result<std::string> transform_drawing_xml(std::string_view xml, const Replacer& replacer,
                                          const DrawingRewriteOptions& options) {
  const ValueFn value = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn number_format = [&replacer](std::string_view v) {
    return rewrite_number_format(v, replacer);
  };
  XmlPlaces places = options.scrub ? drawing_scrub_places(value) : XmlPlaces();
  // A slicer's or timeline's shape names it as its own part does.
  const ValueFn slicer = slicer_name_fn(replacer);
  // Added with or without scrubbing; the flag decides only whether the shape attributes above are
  // in the list as well.
  places.attributes.insert(places.attributes.end(), {{"slicer", "name", slicer},
                                                     {"timeslicer", "name", slicer},
                                                     {"numFmt", "formatCode", number_format}});
  ParagraphPartOptions part;
  part.places = &places;
  // The pointers handed out refer to locals of this call and to `options`, so they are good only
  // until transform_paragraph_xml returns.
  part.value_fn = [&](std::string_view local) -> const ValueFn* {
    if (local == "v" || local == "pt") return &value;
    if (local == "f" && options.formula) return &options.formula;
    if (local == "formatCode") return &number_format;
    return nullptr;
  };
  part.parse_error = "解析图表 XML 失败: {}";
  part.utf8_error = "图表 UTF-8 编码失败: {}";
  return transform_paragraph_xml(xml, replacer, part);
}

}  // namespace qr
