#include "formats/drawing_rewrite.h"

#include "formats/docx_rewrite.h"

namespace qr {

Result<std::string> transform_drawing_xml(std::string_view xml, const Replacer& replacer,
                                          const DrawingRewriteOptions& options) {
  const ValueFn value = [&replacer](std::string_view v) { return replacer(v); };
  XmlPlaces alt_text;
  if (options.scrub) {
    alt_text.attributes = {
        {"cNvPr", "name", value}, {"cNvPr", "title", value}, {"cNvPr", "descr", value}};
  }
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
