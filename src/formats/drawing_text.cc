/*
 * Finds the parts of a package that hold drawn text, then reads each in one pass over its XML
 * events. The pass keeps a stack of open paragraphs and two flags, which decide whether a text
 * event joins the innermost paragraph, becomes a line of its own or is dropped.
 */
#include "formats/drawing_text.h"

#include "base/message.h"
#include "base/text.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

constexpr std::string_view kDrawingTypes[] = {
    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml",
    "application/vnd.ms-office.chartex+xml",
    "application/vnd.openxmlformats-officedocument.drawing+xml",
    "application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml",
    "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml",
    "application/vnd.ms-office.drawingml.diagramDrawing+xml",
};

constexpr std::string_view kDrawingRelationships[] = {
    "chart", "chartEx", "chartUserShapes", "drawing", "diagramData", "diagramDrawing",
};

bool is_value_element(std::string_view local) { return local == "v" || local == "pt"; }

// Only the blank test uses the trimmed text; what is pushed is the text as passed in.
void add_line(std::vector<std::string>& lines, std::string text) {
  if (!trim(text).empty()) lines.push_back(std::move(text));
}

}  // namespace

// A part found both by type and by relationship is kept once, since the result is a set.
DrawingTextParts find_drawing_text_parts(const OfficePackage& package) {
  DrawingTextParts parts;
  for (const std::string& part : package.parts_of_type(kDrawingTypes)) parts.insert(part);
  for (const std::string& part : package.parts_related_by(kDrawingRelationships)) {
    parts.insert(part);
  }
  return parts;
}

Result<std::vector<std::string>> extract_drawing_texts(std::string_view xml) {
  std::vector<std::string> lines;
  // A nested paragraph closes first, so its line comes before that of the paragraph around it.
  std::vector<std::string> open;  // the open paragraphs, innermost last
  bool in_text = false;
  bool at_value = false;  // right after the start tag of a value element outside paragraphs
  XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev) return Err(message("解析图表 XML 失败: {}", ev.error()));
    // The flag lasts for one event. In <c:pt><c:v>North</c:v></c:pt> the start of pt sets it, the
    // start of v uses it up and sets it again, and "North" is taken as a value. Indentation
    // between pt and v also arrives as a value, but add_line drops it as blank.
    const bool value_text = at_value;
    at_value = false;
    const std::string_view local = xml_local_name(ev->name);
    switch (ev->kind) {
      case XmlEventKind::kEof:
        return lines;
      case XmlEventKind::kStart:
        if (local == "p") {
          open.emplace_back();
        } else if (local == "t") {
          in_text = !open.empty();
        } else if (local == "br" && !open.empty()) {
          // A break with run properties inside comes as a start tag, a bare one as an empty tag
          // below; each adds one newline.
          open.back() += '\n';
        } else if (open.empty() && is_value_element(local)) {
          at_value = true;
        }
        break;
      case XmlEventKind::kEmpty:
        if (!open.empty() && local == "br") open.back() += '\n';
        break;
      case XmlEventKind::kEnd:
        if (local == "t") {
          in_text = false;
        } else if (local == "p" && !open.empty()) {
          add_line(lines, std::move(open.back()));
          open.pop_back();
        }
        break;
      case XmlEventKind::kText:
        if ((in_text && !open.empty()) || value_text) {
          auto text = xml_unescape(ev->body);
          if (!text) return Err(message("XML 解码失败: {}", text.error()));
          if (value_text) {
            add_line(lines, std::move(*text));
          } else {
            open.back() += *text;
          }
        }
        break;
      default:
        break;  // CDATA, comments, PIs, declarations
    }
  }
}

Status append_drawing_texts(ZipArchive& archive, const OfficePackage& package,
                            std::vector<std::string>& lines) {
  const DrawingTextParts parts = find_drawing_text_parts(package);
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    // The loop follows the archive, not the set, which gives archive order and reads no other
    // entry.
    if (!parts.contains(name)) continue;
    auto xml = archive.read_text(i);
    if (!xml) return Err(message("读取 {} 失败: {}", name, xml.error()));
    auto texts = extract_drawing_texts(*xml);
    // The extractor knows only the XML, so the part's name is added here.
    if (!texts) return Err(message("{}（部件 {}）", texts.error(), name));
    for (auto& t : *texts) lines.push_back(std::move(t));
  }
  return Ok();
}

}  // namespace qr
