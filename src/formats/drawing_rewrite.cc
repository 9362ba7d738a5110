#include "formats/drawing_rewrite.h"

#include "formats/docx_rewrite.h"

namespace qr {

XmlPlaces drawing_scrub_places(const ValueFn& value) {
  XmlPlaces p;
  p.attributes = {{"cNvPr", "name", value}, {"cNvPr", "title", value}, {"cNvPr", "descr", value}};
  return p;
}

Result<std::string> transform_drawing_xml(std::string_view xml, const Replacer& replacer,
                                          const DrawingRewriteOptions& options) {
  const ValueFn value = [&replacer](std::string_view v) { return replacer(v); };
  const XmlPlaces alt_text = options.scrub ? drawing_scrub_places(value) : XmlPlaces();
  ParagraphPartOptions part;
  part.places = &alt_text;
  part.value_fn = [&](std::string_view local) -> const ValueFn* {
    if (local == "v" || local == "pt") return &value;
    if (local == "f" && options.formula) return &options.formula;
    return nullptr;
  };
  part.parse_error = "解析图表 XML 失败: {}";
  part.utf8_error = "图表 UTF-8 编码失败: {}";
  return transform_paragraph_xml(xml, replacer, part);
}

}  // namespace qr
