#include "formats/xlsx_text.h"

#include <optional>

#include "base/message.h"
#include "base/text.h"
#include "formats/custom_xml.h"
#include "formats/drawing_text.h"
#include "formats/embedded_packages.h"
#include "formats/file_io.h"
#include "formats/office_file.h"
#include "formats/office_package.h"
#include "formats/vml_drawings.h"
#include "formats/workbook_parts.h"
#include "formats/xlsx_formula.h"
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

namespace {

// Reading one worksheet event by event; what it collects mirrors what the sheet rewrite rewrites.
// `add` is called with each text in order; a sink rather than a list, so loading a large sheet
// appends its texts straight to the document's text.
class SheetTextReader {
 public:
  using Sink = std::function<void(std::string_view)>;

  SheetTextReader(const CellStyles& styles, const Sink& add) : styles_(styles), sink_(add) {}

  void start(const XmlEvent& e, std::size_t depth) {
    const std::string_view local = xml_local_name(e.name);
    if (local == "c" && e.kind == XmlEventKind::kStart) {
      value_ = cell_value_of(e.body, styles_);
      cell_depth_ = depth;
    } else if (local == "is" && e.kind == XmlEventKind::kStart) {
      in_string_ = true;
      text_.clear();
    } else if (local == "t" && in_string_ && e.kind == XmlEventKind::kStart) {
      in_t_ = true;
    } else if (cell_depth_ && depth == *cell_depth_ + 1 && e.kind == XmlEventKind::kStart) {
      child_ = local == "f" ? Child::kFormula : local == "v" ? Child::kValue : Child::kOther;
      text_.clear();
    }
  }

  void text(const XmlEvent& e, std::size_t depth) {
    if (in_t_ || (child_ != Child::kOther && cell_depth_ && depth == *cell_depth_ + 1)) {
      if (e.raw.find('&') == std::string_view::npos) {
        text_ += e.raw;  // most cell text holds no reference
      } else {
        text_ += xml_value_text(e.raw);
      }
    }
  }

  void end(const XmlEvent& e, std::size_t depth) {
    const std::string_view local = xml_local_name(e.name);
    if (local == "t") {
      in_t_ = false;
    } else if (local == "is" && in_string_) {
      add(text_);
      in_string_ = false;
    } else if (cell_depth_ && depth == *cell_depth_ && child_ != Child::kOther) {
      end_child();
    } else if (cell_depth_ && depth + 1 == *cell_depth_) {
      cell_depth_.reset();  // the cell's end
    }
  }

 private:
  enum class Child { kOther, kFormula, kValue };

  void end_child() {
    if (child_ == Child::kFormula) {
      for (const std::string& literal : formula_string_literals(text_)) add(literal);
    } else if (value_ == CellValue::kText) {
      add(text_);
    } else if (value_ == CellValue::kNumber) {
      if (auto number = general_number_text(text_)) add(*number);
    }
    child_ = Child::kOther;
  }

  void add(std::string_view text) {
    if (!trim(text).empty()) sink_(text);
  }

  const CellStyles& styles_;
  const Sink& sink_;
  std::optional<std::size_t> cell_depth_;  // the reader's depth inside the open cell
  CellValue value_ = CellValue::kNone;
  Child child_ = Child::kOther;
  bool in_string_ = false;
  bool in_t_ = false;
  std::string text_;
};

Status read_sheet_text(std::string_view xml, const CellStyles& styles,
                       const SheetTextReader::Sink& add) {
  SheetTextReader sheet(styles, add);
  XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev) return Err(message("解析 XLSX XML 失败: {}", ev.error()));
    switch (ev->kind) {
      case XmlEventKind::kEof:
        return Ok();
      case XmlEventKind::kStart:
        sheet.start(*ev, reader.depth());
        break;
      case XmlEventKind::kText:
        sheet.text(*ev, reader.depth());
        break;
      case XmlEventKind::kEnd:
        sheet.end(*ev, reader.depth());
        break;
      default:
        break;  // empty elements, CDATA, comments, PIs, declarations
    }
  }
}

}  // namespace

Result<std::vector<std::string>> extract_sheet_text(std::string_view xml,
                                                    const CellStyles& styles) {
  std::vector<std::string> out;
  QR_TRY(read_sheet_text(xml, styles, [&out](std::string_view t) { out.emplace_back(t); }));
  return out;
}

Result<std::string> read_xlsx_text(ZipArchive& archive, int depth) {
  const OfficePackage package = OfficePackage::read(archive);
  auto parts = find_workbook_parts(package);
  if (!parts) return Err(message("读取 XLSX 失败: {}", parts.error()));
  // Date styles from a style part that cannot be read are none, as the rewrite takes them.
  CellStyles styles;
  if (parts->styles) {
    if (auto index = archive.find(*parts->styles); index && archive.check_openable(*index)) {
      if (auto text = archive.read_text(*index)) styles = read_cell_styles(*text);
    }
  }
  std::string out;
  bool first = true;
  const SheetTextReader::Sink add = [&](std::string_view text) {
    if (!first) out += '\n';
    out += text;
    first = false;
  };
  const auto append_part = [&](std::size_t index, WorkbookPartKind kind) -> Status {
    auto xml = archive.read_text(index);
    if (!xml) return Err(message("读取 {} 失败: {}", archive.name(index), xml.error()));
    if (kind == WorkbookPartKind::kWorksheet) return read_sheet_text(*xml, styles, add);
    auto part = extract_grouped_text(*xml, kind == WorkbookPartKind::kComments ? "text" : "si");
    if (!part) return Err(std::move(part).error());
    for (const auto& t : *part) add(t);
    return Ok();
  };
  // Shared strings, then the sheets, then cell comments (one line per comment, so what they hold
  // is detected and replaced like the cells), each in archive order: sheet10.xml listed before
  // sheet2.xml is read first. Entries that cannot be opened are passed over.
  for (const WorkbookPartKind kind : {WorkbookPartKind::kSharedStrings,
                                      WorkbookPartKind::kWorksheet, WorkbookPartKind::kComments}) {
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
      if (parts->kind_of(archive.name(i)) != kind || !archive.check_openable(i)) continue;
      QR_TRY(append_part(i, kind));
    }
  }
  // Then the charts and drawings, the legacy drawings (comment boxes, form-control labels), the
  // custom XML data, and the packages embedded in the workbook.
  std::vector<std::string> more;
  QR_TRY(append_drawing_texts(archive, package, more));
  QR_TRY(append_vml_texts(archive, find_vml_parts(package), more));
  QR_TRY(append_custom_xml_texts(archive, find_custom_xml_parts(package), more));
  QR_TRY(append_embedded_texts(archive, package, depth, more));
  for (const auto& t : more) add(t);
  return out;
}

Result<std::string> read_xlsx_text(const std::string& path) {
  auto archive = open_office_file(path, OfficeFormat::xlsx);
  if (!archive) return Err(std::move(archive).error());
  return read_xlsx_text(*archive);
}

}  // namespace qr
