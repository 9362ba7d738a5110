#include "formats/xlsx_text.h"

#include "base/message.h"
#include "base/text.h"
#include "formats/drawing_text.h"
#include "formats/embedded_packages.h"
#include "formats/file_io.h"
#include "formats/office_package.h"
#include "formats/workbook_parts.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {

Result<std::vector<std::string>> extract_grouped_text(std::string_view xml, std::string_view tag) {
  std::vector<std::string> out;
  bool in_container = false;
  bool in_text = false;
  std::string buffer;
  XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev) return Err(message("解析 XLSX XML 失败: {}", ev.error()));
    switch (ev->kind) {
      case XmlEventKind::kEof:
        return out;
      case XmlEventKind::kStart: {
        const std::string_view local = xml_local_name(ev->name);
        if (local == tag) {
          buffer.clear();
          in_container = true;
        } else if (in_container && local == "t") {
          in_text = true;
        }
        break;
      }
      case XmlEventKind::kText:
        if (in_text) {
          // An entity the workbook never declared (such as &nbsp;) is kept as its literal text:
          // dropping it would hide the rest of the piece from detection while the export writes
          // it back unchanged.
          buffer += xml_value_text(ev->body);
        }
        break;
      case XmlEventKind::kEnd: {
        const std::string_view local = xml_local_name(ev->name);
        if (local == "t") in_text = false;
        if (local == tag && in_container) {
          if (!trim(buffer).empty()) out.push_back(buffer);
          in_container = false;
        }
        break;
      }
      default:
        break;  // empty elements, CDATA, comments, PIs, declarations
    }
  }
}

Result<std::string> read_xlsx_text(ZipArchive& archive, int depth) {
  const OfficePackage package = OfficePackage::read(archive);
  auto parts = find_workbook_parts(package);
  if (!parts) return Err(message("读取 XLSX 失败: {}", parts.error()));
  std::vector<std::string> texts;
  const auto append_part = [&](std::size_t index, std::string_view tag) -> Status {
    auto xml = archive.read_text(index);
    if (!xml) return Err(message("读取 {} 失败: {}", archive.name(index), xml.error()));
    auto part = extract_grouped_text(*xml, tag);
    if (!part) return Err(std::move(part).error());
    for (auto& t : *part) texts.push_back(std::move(t));
    return Ok();
  };
  // Shared strings, then the sheets, then cell comments (one line per comment, so what they hold
  // is detected and replaced like the cells), each in archive order: sheet10.xml listed before
  // sheet2.xml is read first. Entries that cannot be opened are passed over.
  const std::pair<WorkbookPartKind, std::string_view> passes[] = {
      {WorkbookPartKind::kSharedStrings, "si"},
      {WorkbookPartKind::kWorksheet, "is"},
      {WorkbookPartKind::kComments, "text"},
  };
  for (const auto& [kind, tag] : passes) {
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
      if (parts->kind_of(archive.name(i)) != kind || !archive.check_openable(i)) continue;
      QR_TRY(append_part(i, tag));
    }
  }
  QR_TRY(append_drawing_texts(archive, package, texts));
  QR_TRY(append_embedded_texts(archive, package, depth, texts));
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += '\n';
    out += texts[i];
  }
  return out;
}

Result<std::string> read_xlsx_text(const std::string& path) {
  auto fd = open_regular_file(path);
  if (!fd) return Err(message("打开 XLSX 失败: {}", fd.error()));
  auto archive = ZipArchive::open(std::move(*fd));
  if (!archive) return Err(message("解压 XLSX 失败: {}", archive.error()));
  return read_xlsx_text(*archive);
}

}  // namespace qr
