/*
 * Lists the hidden information in a Word or Excel document: property values, counts of comments
 * and notes, custom sheet names, and what the helpers for hidden places and embedded objects add.
 * A path is opened as an archive, the archive overload collects the document's own items, and the
 * embedded ones are then put in front. Each item carries a handling, scrubbed or redacted, that
 * the later steps may still change. Parts that cannot be read or parsed shorten the list rather
 * than fail the call; failing to open the file is what comes back as an error. Files with other
 * extensions are merely checked for being readable.
 */
#include "formats/metadata_inspect.h"

#include <unistd.h>

#include <cerrno>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/custom_xml.h"
#include "formats/document_path.h"
#include "formats/embedded_packages.h"
#include "formats/file_io.h"
#include "formats/metadata_places.h"
#include "formats/office_file.h"
#include "formats/office_package.h"
#include "formats/word_parts.h"
#include "formats/workbook_parts.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

// Takes the attribute bytes of a footnote or endnote start tag and returns at the first attribute
// that decides. With id="1" type="separator" the id proves nothing and the type then gives true;
// with id="0" the id is enough by itself.
bool is_separator_note(std::string_view body) {
  XmlAttributes attrs(body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    const std::string_view local = xml_local_name(a.name);
    if (local != "id" && local != "type") continue;
    auto value = xml_unescape(a.raw_value);
    // A value whose references do not resolve decides nothing, so the remaining attributes still
    // get their say.
    if (!value) continue;
    if (local == "id" && (*value == "0" || *value == "-1")) return true;
    // LibreOffice numbers its separators 0 and 1; the type tells them apart from real notes.
    if (local == "type" && (*value == "separator" || *value == "continuationSeparator" ||
                            *value == "continuationNotice"))
      return true;
  }
  return false;
}

// The match is case-sensitive and takes digits alone after the prefix: "Sheet12" is default,
// "Sheet1a" and "sheet1" are not. Bare "Sheet" counts as default too, since the loop has nothing
// to reject.
bool is_default_sheet_name(std::string_view name) {
  if (!name.starts_with("Sheet")) return false;
  for (char c : name.substr(5)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Comments and notes are text the preview showed: rewritten whatever the flag.
void append_count(std::vector<HiddenMetadataItem>& items, std::size_t count, const char* kind,
                  const char* label) {
  // No item at all for zero, so the list never shows an entry for something the document lacks.
  if (count == 0) return;
  items.push_back({kind, label, message("{} {} 条", label, count), MetadataHandling::redacted});
}

// Every part the export's blanking treats as a property part: those the package names, and those
// under their usual names.
void append_properties(ZipArchive& archive, const OfficePackage& package,
                       std::vector<HiddenMetadataItem>& items) {
  const PropertyParts props = find_property_parts(package);
  // Going kind by kind puts the core values ahead of the app values whatever the order of the
  // package entries, and pairs each part with the table that knows its tags.
  for (const PropertyPart kind : {PropertyPart::kCore, PropertyPart::kApp}) {
    for (const std::string& name : package.entries()) {
      if (property_part_of(props, name) != kind) continue;
      auto xml = read_part_text(archive, name);
      if (!xml) continue;
      const auto& table =
          kind == PropertyPart::kCore ? core_metadata_table() : app_metadata_table();
      for (auto& item : extract_xml_tag_values(*xml, table)) items.push_back(std::move(item));
    }
  }
}

// A property a content control is bound to is shown in the body and rewritten with it, whatever
// the flag (docx_rewrite.h): content, not metadata the flag keeps.
void mark_bound_properties(const BoundProperties& bound, std::vector<HiddenMetadataItem>& items) {
  // An item keeps its kind but not the XML tag it came from, while the bound sets are matched by
  // tag, so the table leads back from one to the other: "author" finds the row of "creator", and
  // that tag is looked up in the core set. The two tables share no kind, so an item can match in
  // one of them at most.
  const auto bound_in = [](const std::vector<MetadataTagRow>& table, const PartSet& elements,
                           std::string_view kind) {
    for (const MetadataTagRow& row : table) {
      if (row.kind == kind) return elements.contains(row.tag);
    }
    return false;
  };
  for (HiddenMetadataItem& item : items) {
    if (bound_in(core_metadata_table(), bound.core, item.kind) ||
        bound_in(app_metadata_table(), bound.app, item.kind)) {
      item.handling = MetadataHandling::redacted;
    }
  }
}

// The first bytes of a file of a kind the inspection does not open: enough to learn that it is
// there, is a regular file and can be read, without reading a large PDF twice.
Status check_readable(const std::string& path) {
  QR_ASSIGN_OR_RETURN(const UniqueFd fd, open_regular_file(path));
  char byte[4096];
  for (;;) {
    // Zero bytes read is success as well: an empty file is readable. A read interrupted by a
    // signal is tried again, and other errors end the loop with their text.
    if (::read(fd.get(), byte, sizeof byte) >= 0) return Ok();
    if (errno != EINTR) return Err(os_error_text(errno));
  }
}

// What lies inside the document comes first: an object that cannot be rewritten is the one item
// the export cannot take care of, so the export sheet's short list must not hide it.
std::vector<HiddenMetadataItem> with_embedded(ZipArchive& archive,
                                              std::vector<HiddenMetadataItem> own) {
  // The document's own items were collected before this call, as they are its argument; the order
  // here decides the order of the list, not of the inspection.
  std::vector<HiddenMetadataItem> items = inspect_embedded(archive, 0);
  for (auto& item : own) items.push_back(std::move(item));
  return items;
}

}  // namespace

const std::vector<MetadataTagRow>& core_metadata_table() {
  // Allocated once and never freed, so references and row pointers into the table stay valid even
  // while other statics are destroyed at exit. The columns are the XML tag, the item kind and the
  // label shown.
  static const auto* table = new std::vector<MetadataTagRow>{
      {"creator", "author", "作者"},      {"lastModifiedBy", "last_modified_by", "最后修改人"},
      {"title", "title", "标题"},         {"subject", "subject", "主题"},
      {"keywords", "keywords", "关键词"},
  };
  return *table;
}

const std::vector<MetadataTagRow>& app_metadata_table() {
  static const auto* table = new std::vector<MetadataTagRow>{
      {"Company", "company", "公司"},
      {"Manager", "manager", "经理"},
      // Relative links resolve against it, so it can hold a mailto: address or a server path.
      {"HyperlinkBase", "hyperlink_base", "超链接基础"},
  };
  return *table;
}

// Keeps one current row and one buffer instead of a stack of elements. A start tag resets both, so
// the next end tag belongs to the element that set the row and its name need not be compared. For
// <creator> Li </creator> the buffer holds " Li " at the end tag and the item gets "Li".
std::vector<HiddenMetadataItem> extract_xml_tag_values(std::string_view xml,
                                                       const std::vector<MetadataTagRow>& table) {
  std::vector<HiddenMetadataItem> items;
  const MetadataTagRow* current = nullptr;
  std::string buffer;
  XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == XmlEventKind::kEof) return items;  // a malformed part keeps its finds
    switch (ev->kind) {
      case XmlEventKind::kStart: {
        buffer.clear();
        current = nullptr;
        const std::string_view local = xml_local_name(ev->name);
        for (const auto& row : table) {
          if (row.tag == local) {
            current = &row;
            break;
          }
        }
        break;
      }
      case XmlEventKind::kText:
        if (current) {
          // Appended rather than assigned, because a comment inside the element splits its text
          // into several events.
          if (auto text = xml_unescape(ev->body)) buffer += *text;
        }
        break;
      case XmlEventKind::kEnd:
        if (current) {
          // The value is a view into the buffer, so the item has to be built before the buffer is
          // cleared. An element holding nothing but white space gives no item.
          const std::string_view value = trim(buffer);
          if (!value.empty()) {
            items.push_back({std::string(current->kind), std::string(current->label),
                             message("{}「{}」", current->label, value),
                             MetadataHandling::scrubbed});
          }
          buffer.clear();
          current = nullptr;
        }
        break;
      default:
        break;
    }
  }
}

// Counts start tags by local name, so the namespace prefix does not matter, and elements written
// as empty tags are left out. On malformed XML the count reached so far is returned.
std::size_t count_xml_elements(std::string_view xml, std::string_view local, bool skip_separators) {
  std::size_t count = 0;
  XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == XmlEventKind::kEof) return count;
    if (ev->kind != XmlEventKind::kStart || xml_local_name(ev->name) != local) continue;
    if (skip_separators && is_separator_note(ev->body)) continue;
    ++count;
  }
}

std::vector<std::string> custom_sheet_names(std::string_view workbook_xml) {
  std::vector<std::string> names;
  XmlReader reader(workbook_xml);
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == XmlEventKind::kEof) return names;
    // Both forms have to be accepted, because a sheet entry carries its data in attributes and is
    // normally written as an empty tag.
    if ((ev->kind != XmlEventKind::kStart && ev->kind != XmlEventKind::kEmpty) ||
        xml_local_name(ev->name) != "sheet")
      continue;
    XmlAttributes attrs(ev->body);
    XmlAttribute a;
    while (attrs.next(&a)) {
      if (xml_local_name(a.name) != "name") continue;
      auto value = xml_unescape(a.raw_value);
      if (!value) continue;
      // Trimmed before the test, so "Sheet1 " still counts as default. The name views the local
      // value, hence the copy placed in the result.
      const std::string_view name = trim(*value);
      if (!name.empty() && !is_default_sheet_name(name)) names.emplace_back(name);
    }
  }
}

std::vector<HiddenMetadataItem> inspect_docx_metadata(ZipArchive& archive) {
  const OfficePackage package = OfficePackage::read(archive);
  std::vector<HiddenMetadataItem> items;
  append_properties(archive, package, items);
  auto parts = find_word_parts(package);
  if (parts) {
    // Totals run over all parts of a kind, so two comment parts with 2 and 3 comments give one
    // item saying 5.
    std::size_t comments = 0, footnotes = 0, endnotes = 0;
    for (const auto& [name, kind] : parts->text) {
      if (kind != WordPartKind::kComments && kind != WordPartKind::kFootnotes &&
          kind != WordPartKind::kEndnotes)
        continue;
      auto xml = read_part_text(archive, name);
      if (!xml) continue;
      if (kind == WordPartKind::kComments) comments += count_xml_elements(*xml, "comment", false);
      // Separator entries are skipped for notes because they are stored as footnote and endnote
      // elements though nobody wrote them; comments have no such entries.
      if (kind == WordPartKind::kFootnotes) footnotes += count_xml_elements(*xml, "footnote", true);
      if (kind == WordPartKind::kEndnotes) endnotes += count_xml_elements(*xml, "endnote", true);
    }
    append_count(items, comments, "comments", "批注");
    append_count(items, footnotes, "footnotes", "脚注");
    append_count(items, endnotes, "endnotes", "尾注");
  }
  BoundProperties bound;
  append_docx_hidden_places(archive, package, parts ? &*parts : nullptr, items, bound);
  // Has to come after the call that receives the bound set, which is empty until then, and after
  // the property items are in the list, since it changes items already there.
  mark_bound_properties(bound, items);
  return items;
}

std::vector<HiddenMetadataItem> inspect_xlsx_metadata(ZipArchive& archive) {
  const OfficePackage package = OfficePackage::read(archive);
  std::vector<HiddenMetadataItem> items;
  append_properties(archive, package, items);
  auto parts = find_workbook_parts(package);
  // Without the workbook's part list there are no sheet names or comments to look up, but the
  // properties found above are kept and the hidden places are still searched, with a null part
  // list.
  if (!parts) {
    append_xlsx_hidden_places(archive, package, nullptr, items);
    return items;
  }
  if (auto workbook = read_part_text(archive, parts->workbook)) {
    const auto names = custom_sheet_names(*workbook);
    if (!names.empty()) {
      std::string joined;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) joined += "、";
        joined += names[i];
      }
      // Renamed only when scrubbing.
      items.push_back({"sheet_names", "工作表名", message("工作表名（{}）", joined),
                       MetadataHandling::scrubbed});
    }
  }
  std::size_t comments = 0;
  for (const auto& [name, kind] : parts->kinds) {
    if (kind != WorkbookPartKind::kComments) continue;
    if (auto xml = read_part_text(archive, name))
      comments += count_xml_elements(*xml, "comment", false);
  }
  append_count(items, comments, "comments", "批注");
  append_xlsx_hidden_places(archive, package, &*parts, items);
  return items;
}

// Uses nothing specific to Word or Excel, so it needs neither a word part list nor a workbook part
// list.
std::vector<HiddenMetadataItem> inspect_package_properties(ZipArchive& archive) {
  const OfficePackage package = OfficePackage::read(archive);
  std::vector<HiddenMetadataItem> items;
  append_properties(archive, package, items);
  append_shared_places(archive, package, items);
  return items;
}

Result<std::vector<HiddenMetadataItem>> inspect_docx_metadata(const std::string& path) {
  QR_ASSIGN_OR_RETURN(ZipArchive archive, open_office_file(path, OfficeFormat::docx));
  return with_embedded(archive, inspect_docx_metadata(archive));
}

Result<std::vector<HiddenMetadataItem>> inspect_xlsx_metadata(const std::string& path) {
  QR_ASSIGN_OR_RETURN(ZipArchive archive, open_office_file(path, OfficeFormat::xlsx));
  return with_embedded(archive, inspect_xlsx_metadata(archive));
}

Result<DocumentMetadataSummary> inspect_document_metadata(const std::string& path) {
  DocumentMetadataSummary summary;
  summary.docPath = utf8_lossy(path);
  summary.docName = document_name(path);
  // Captures the summary by reference and reads its document name when called, so that name must
  // be set before the first failure can be reported.
  const auto unread = [&summary](std::string_view cause) {
    return Err(message("无法检查「{}」的隐藏信息: {}", summary.docName, cause));
  };
  // Lower-cased so that "Report.DOCX" is opened as a docx; a path without an extension becomes an
  // empty string and takes the readability check.
  const std::string ext = unicode_lower(path_extension(path).value_or(""));
  if (ext == "docx" || ext == "xlsx") {
    auto items = ext == "docx" ? inspect_docx_metadata(path) : inspect_xlsx_metadata(path);
    if (!items) return unread(items.error());
    summary.items = std::move(*items);
  } else if (auto readable = check_readable(path); !readable) {
    return unread(message("读取文件失败: {}", readable.error()));
  }
  // Taken after the items are moved in; for a file that was only checked for readability it is 0.
  summary.totalCount = summary.items.size();
  return summary;
}

// Turns a failure into an ordinary summary: path and name are filled in again, the cause goes into
// the error field and the items stay empty, so the caller gets an answer for each path.
DocumentMetadataSummary document_metadata_answer(const std::string& path) {
  auto summary = inspect_document_metadata(path);
  if (summary) return std::move(*summary);
  DocumentMetadataSummary unread;
  unread.docPath = utf8_lossy(path);
  unread.docName = document_name(path);
  unread.error = std::move(summary).error();
  return unread;
}

}  // namespace qr
