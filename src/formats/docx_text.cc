#include "formats/docx_text.h"

#include "base/message.h"
#include "base/text.h"
#include "formats/alt_chunks.h"
#include "formats/custom_xml.h"
#include "formats/drawing_text.h"
#include "formats/embedded_packages.h"
#include "formats/file_io.h"
#include "formats/office_file.h"
#include "formats/office_package.h"
#include "formats/vml_drawings.h"
#include "formats/word_parts.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {

bool is_word_xml_part(std::string_view name) {
  if (name == "word/document.xml" || name == "word/comments.xml" || name == "word/endnotes.xml" ||
      name == "word/footnotes.xml")
    return true;
  return (name.starts_with("word/header") || name.starts_with("word/footer")) &&
         name.ends_with(".xml");
}

namespace {

// Values shown outside the runs, read as lines of their own: the text of a WordArt or a
// watermark (a VML textpath's string) and, in a glossary, the names and descriptions of the
// building blocks.
void add_value_lines(const XmlEvent& e, std::string_view local, bool in_building_block,
                     std::vector<std::string>& lines) {
  std::string_view attribute;
  if (local == "textpath") {
    attribute = "string";
  } else if (in_building_block && (local == "name" || local == "description")) {
    attribute = "val";
  } else {
    return;
  }
  XmlAttributes attrs(e.body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    if (xml_local_name(a.name) != attribute) continue;
    std::string value = trim_copy(xml_value_text(a.raw_value));
    if (!value.empty()) lines.push_back(std::move(value));
  }
}

}  // namespace

Result<std::vector<std::string>> extract_word_paragraphs(std::string_view xml) {
  std::vector<std::string> lines;
  std::vector<std::string> open;  // buffers of the open paragraphs, innermost last
  bool in_text = false;
  // Tab-stop definitions (`tab` inside `tabs` in the paragraph properties) are not tab
  // characters; counting them would start every table-of-contents line with "\t".
  int tabs_depth = 0;
  int building_block = 0;  // open docPartPr elements
  XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev) return Err(message("解析 DOCX XML 失败: {}", ev.error()));
    // Start and empty tags: their local name, once.
    std::string_view local;
    if (ev->kind == XmlEventKind::kStart || ev->kind == XmlEventKind::kEmpty) {
      local = xml_local_name(ev->name);
      add_value_lines(*ev, local, building_block > 0, lines);
    }
    switch (ev->kind) {
      case XmlEventKind::kEof:
        return lines;
      case XmlEventKind::kStart: {
        if (local == "docPartPr") ++building_block;
        if (local == "p") {
          open.emplace_back();
        } else if (local == "t") {
          if (!open.empty()) in_text = true;
        } else if (local == "tabs") {
          ++tabs_depth;
        } else if (local == "br" && !open.empty()) {
          // DrawingML writes a line break with its run properties inside (a:br).
          open.back() += '\n';
        }
        break;
      }
      case XmlEventKind::kEnd: {
        const std::string_view local = xml_local_name(ev->name);
        if (local == "t") {
          in_text = false;
        } else if (local == "p") {
          if (!open.empty()) {
            lines.push_back(std::move(open.back()));
            open.pop_back();
          }
        } else if (local == "tabs") {
          if (tabs_depth > 0) --tabs_depth;
        } else if (local == "docPartPr") {
          if (building_block > 0) --building_block;
        }
        break;
      }
      case XmlEventKind::kText:
        if (in_text && !open.empty()) {
          auto text = xml_unescape(ev->body);
          if (!text) return Err(message("XML 解码失败: {}", text.error()));
          open.back() += *text;
        }
        break;
      case XmlEventKind::kEmpty:
        if (!open.empty()) {
          if (local == "tab") {
            if (tabs_depth == 0) open.back() += '\t';
          } else if (local == "br" || local == "cr") {
            open.back() += '\n';
          }
        }
        break;
      default:
        break;  // CDATA, comments, PIs, declarations
    }
  }
}

Result<std::string> read_docx_text(ZipArchive& archive, int depth) {
  const OfficePackage package = OfficePackage::read(archive);
  auto parts = find_word_parts(package);
  if (!parts) return Err(message("读取 DOCX 失败: {}", parts.error()));
  std::string out;
  bool first = true;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    // An entry that cannot be opened (encrypted, unknown method) fails the whole read, even when it
    // holds no text: the document cannot be rewritten later either.
    const std::string& name = archive.name(i);
    if (auto openable = archive.check_openable(i); !openable) {
      return Err(message("读取 {} 失败: {}", name, openable.error()));
    }
    if (!parts->kind_of(name) && !parts->glossary.contains(name)) continue;
    auto xml = archive.read_text(i);
    if (!xml) return Err(message("读取 {} 失败: {}", name, xml.error()));
    auto lines = extract_word_paragraphs(*xml);
    if (!lines) return Err(std::move(lines).error());
    for (const auto& line : *lines) {
      if (!first) out += '\n';
      out += line;
      first = false;
    }
  }
  std::vector<std::string> extra;
  QR_TRY(append_drawing_texts(archive, package, extra));
  QR_TRY(append_vml_texts(archive, find_vml_parts(package), extra));
  QR_TRY(append_alt_chunk_texts(archive, find_alt_chunks(package), depth, extra));
  QR_TRY(append_custom_xml_texts(archive, find_custom_xml_parts(package), extra));
  QR_TRY(append_embedded_texts(archive, package, depth, extra));
  for (const auto& line : extra) {
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

Result<std::string> read_docx_text(const std::string& path) {
  QR_ASSIGN_OR_RETURN(ZipArchive archive, open_office_file(path, OfficeFormat::docx));
  return read_docx_text(archive);
}

}  // namespace qr
