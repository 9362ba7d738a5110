#include "formats/metadata_places.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/message.h"
#include "base/text.h"
#include "formats/alt_chunks.h"
#include "formats/custom_xml.h"
#include "formats/document_path.h"
#include "formats/metadata_inspect.h"
#include "formats/part_text.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

// What one scan collects: distinct, trimmed, non-empty values in document order.
struct Values {
  std::vector<std::string> list;
  void add(std::string_view v) {
    const std::string_view t = trim(v);
    if (t.empty() || std::find(list.begin(), list.end(), t) != list.end()) return;
    list.emplace_back(t);
  }
  std::string joined() const {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += "、";
      out += list[i];
    }
    return out;
  }
};

// Calls `fn(element_local, attribute_local, value)` for every attribute of every tag, and
// `fn(element_local, "", text)` for the text right inside an element. A reader error ends the
// scan, keeping what was found.
template <typename Fn>
void scan(std::string_view xml, Fn fn) {
  XmlReader reader(xml);
  std::string_view open;
  for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
    if (e->kind == XmlEventKind::kText && !open.empty())
      fn(open, std::string_view(), xml_value_text(e->raw));
    open = {};
    if (e->kind != XmlEventKind::kStart && e->kind != XmlEventKind::kEmpty) continue;
    const std::string_view local = xml_local_name(e->name);
    if (e->kind == XmlEventKind::kStart) open = local;
    XmlAttributes attrs(e->body);
    XmlAttribute a;
    while (attrs.next(&a)) fn(local, xml_local_name(a.name), xml_value_text(a.raw_value));
  }
}

template <typename Pred>
void for_each_part(ZipArchive& archive, Pred wanted, const auto& fn) {
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    if (!wanted(name) || !archive.check_openable(i)) continue;
    if (auto text = archive.read_text(i)) scan(*text, fn);
  }
}

// Every list item is metadata that only the scrub flag takes care of.
void append_list(std::vector<HiddenMetadataItem>& items, const Values& v, const char* kind,
                 const char* label) {
  if (v.list.empty()) return;
  items.push_back(
      {kind, label, message("{}（{}）", label, v.joined()), MetadataHandling::scrubbed});
}

}  // namespace

void append_shared_places(ZipArchive& archive, const OfficePackage& package,
                          std::vector<HiddenMetadataItem>& items) {
  Values custom;
  std::size_t links = 0;
  const PropertyParts props = find_property_parts(package);
  for_each_part(
      archive,
      [&props](const std::string& n) {
        return property_part_of(props, n) == PropertyPart::kCustom;
      },
      [&](std::string_view el, std::string_view attr, const std::string& v) {
        if (el == "property" && attr == "name") custom.add(v);
      });
  for_each_part(
      archive, [](const std::string& n) { return n.ends_with(".rels"); },
      [&](std::string_view el, std::string_view attr, const std::string& v) {
        if (el == "Relationship" && attr == "TargetMode" && v == "External") ++links;
      });
  append_list(items, custom, "custom_properties", "自定义属性");
  // Link targets live in the relationship parts, which only the scrub flag rewrites.
  if (links > 0) {
    items.push_back(
        {"hyperlinks", "外部链接", message("外部链接 {} 个", links), MetadataHandling::scrubbed});
  }
}

namespace {

// The parts that the package or any of its parts relates to by a relationship of `kind`, in the
// order first met, each once.
std::vector<std::string> related_anywhere(const OfficePackage& package, std::string_view kind) {
  std::vector<std::string> parts;
  for (std::string& part : package.parts_related_by(std::span(&kind, 1))) {
    if (std::find(parts.begin(), parts.end(), part) == parts.end())
      parts.push_back(std::move(part));
  }
  return parts;
}

bool has_data_attribute(std::string_view body) {
  XmlAttributes attrs(body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    if (a.name != "xmlns" && !a.name.starts_with("xmlns:")) return true;
  }
  return false;
}

// Whether a custom XML data part holds data: text, or an attribute of an element below the root.
// The root's attributes only name its schema or style, so the empty bibliography and cover-page
// parts Word adds to most documents are not listed as data.
bool holds_custom_data(std::string_view xml) {
  XmlReader reader(xml);
  int depth = 0;
  for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
    switch (e->kind) {
      case XmlEventKind::kText:
      case XmlEventKind::kCData:
        if (!trim(xml_value_text(e->body)).empty()) return true;
        break;
      case XmlEventKind::kStart:
      case XmlEventKind::kEmpty:
        if (depth > 0 && has_data_attribute(e->body)) return true;
        if (e->kind == XmlEventKind::kStart) ++depth;
        break;
      case XmlEventKind::kEnd:
        --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

// Data bound to content controls or kept for other programs (customXml/item*.xml): the parts the
// export rewrites as such (custom_xml.h).
void append_custom_xml(ZipArchive& archive, const OfficePackage& package,
                       std::vector<HiddenMetadataItem>& items) {
  const PartSet parts = find_custom_xml_parts(package).items;
  std::size_t with_data = 0;
  for (const std::string& part : parts) {
    // Read as the export reads it: SharePoint stores some items in UTF-16.
    const auto index = archive.find(part);
    if (!index || !archive.check_openable(*index)) continue;
    if (auto xml = read_decoded_part(archive, *index); xml && holds_custom_data(*xml)) ++with_data;
  }
  if (with_data > 0) {
    items.push_back({"custom_xml", "自定义 XML 数据", message("自定义 XML 数据 {} 个", with_data),
                     MetadataHandling::redacted});
  }
}

bool is_picture(const OfficePackage& package, const std::string& entry) {
  return package.content_type(entry).starts_with("image/");
}

// Whether a picture is a metafile, whose text records the export's last check reads and rewrites.
bool is_metafile(const OfficePackage& package, const std::string& entry) {
  const std::string type = ascii_lower(package.content_type(entry));
  const std::string name = ascii_lower(entry);
  return type.ends_with("emf") || type.ends_with("wmf") || name.ends_with(".emf") ||
         name.ends_with(".wmf");
}

// Pictures (word/media, xl/media, the preview images of OLE objects, the thumbnail of the first
// page): the export keeps them as they are, and the text drawn in their pixels cannot be read;
// a metafile's text records are, and the originals in them replaced.
void append_pictures(const OfficePackage& package, std::vector<HiddenMetadataItem>& items) {
  std::vector<std::string> pictures = related_anywhere(package, "image");
  for (const std::string& part : related_anywhere(package, "thumbnail")) pictures.push_back(part);
  for (const std::string& entry : package.entries()) {
    if (is_picture(package, entry)) pictures.push_back(entry);
  }
  std::sort(pictures.begin(), pictures.end());
  pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
  if (pictures.empty()) return;
  const auto metafiles = std::count_if(pictures.begin(), pictures.end(),
                                       [&](const auto& p) { return is_metafile(package, p); });
  const std::string detail =
      metafiles == 0
          ? message("图片 {} 张，图片中的文字无法检查", pictures.size())
          : message(
                "图片 {} 张（其中矢量图 {} 张），位图中的文字无法检查；矢量图中的已脱敏原文导出"
                "时逐处替换，无法替换时拒绝导出（嵌入对象的预览图改为空白）",
                pictures.size(), metafiles);
  items.push_back({"pictures", "图片", detail, MetadataHandling::unrewritable});
}

// Notes the document properties that the content controls of one Word part are bound to, as the
// export notes them (custom_xml.h): the export rewrites those properties whatever the flag.
void note_bindings(std::string_view el, std::string_view attr, const std::string& v,
                   BoundProperties& bound) {
  if (el == "dataBinding" && attr == "xpath") bound.add(v);
}

// Word's building blocks (word/glossary/document.xml): AutoText, the placeholder text of content
// controls, parts saved from the body. Counted by their docPart elements.
void append_glossary(ZipArchive& archive, const WordParts& parts, BoundProperties& bound,
                     std::vector<HiddenMetadataItem>& items) {
  std::size_t blocks = 0;
  for (const std::string& part : parts.glossary) {
    auto xml = read_part_text(archive, part);
    if (!xml) continue;
    blocks += count_xml_elements(*xml, "docPart", /*skip_separators=*/false);
    scan(*xml, [&bound](std::string_view el, std::string_view attr, const std::string& v) {
      note_bindings(el, attr, v, bound);
    });
  }
  if (blocks > 0) {
    items.push_back(
        {"glossary", "构建基块", message("构建基块 {} 个", blocks), MetadataHandling::redacted});
  }
}

// Chunks of other documents (altChunk: HTML, text, another .docx) that Word merges into the body
// when it opens the file. A chunk in a format no rewrite handles is not among them: it refuses the
// export, and the embedded things say so (embedded_packages.h).
void append_alt_chunks(const OfficePackage& package, std::vector<HiddenMetadataItem>& items) {
  const AltChunks formats = find_alt_chunks(package);
  std::size_t count = 0;
  std::string names;
  for (const std::string& part : related_anywhere(package, "aFChunk")) {
    const auto found = formats.find(part);
    if (found != formats.end() && found->second.format == AltChunkFormat::kUnsupported) continue;
    if (!names.empty()) names += "、";
    names += path_file_name(part).value_or(part);
    ++count;
  }
  if (count == 0) return;
  items.push_back({"alt_chunks", "嵌入文档块", message("嵌入文档块 {} 个（{}）", count, names),
                   MetadataHandling::redacted});
}

// Field codes in every text part: simple fields, and complex fields by their begin marks, so a
// code split over several runs counts once. The same pass notes the bound properties.
void append_field_codes(ZipArchive& archive, const WordParts& parts, BoundProperties& bound,
                        std::vector<HiddenMetadataItem>& items) {
  std::size_t fields = 0;
  for (const auto& [name, kind] : parts.text) {
    auto xml = read_part_text(archive, name);
    if (!xml) continue;
    scan(*xml, [&](std::string_view el, std::string_view attr, const std::string& v) {
      if ((el == "fldSimple" && attr == "instr") ||
          (el == "fldChar" && attr == "fldCharType" && v == "begin"))
        ++fields;
      note_bindings(el, attr, v, bound);
    });
  }
  if (fields > 0) {
    items.push_back(
        {"field_codes", "域代码", message("域代码 {} 处", fields), MetadataHandling::redacted});
  }
}

// A count of places the export rewrites as content whatever the flag.
void append_content_count(std::vector<HiddenMetadataItem>& items, std::size_t count,
                          const char* kind, const char* label) {
  if (count == 0) return;
  items.push_back({kind, label, message("{} {} 处", label, count), MetadataHandling::redacted});
}

// Comment and revision authors, alt text, content-control tags (metadata only the flag changes),
// link tooltips and content-control titles (shown to a reader: content), building blocks,
// document chunks and field codes.
void append_word_places(ZipArchive& archive, const OfficePackage& package, const WordParts& parts,
                        BoundProperties& bound, std::vector<HiddenMetadataItem>& items) {
  Values authors, alt, tags;
  std::size_t tooltips = 0, titles = 0;
  for_each_part(
      archive,
      [&parts](const std::string& n) {
        return parts.kind_of(n) || parts.is_people(n) || parts.glossary.contains(n);
      },
      [&](std::string_view el, std::string_view attr, const std::string& v) {
        if (attr == "author") authors.add(v);
        if ((el == "docPr" || el == "cNvPr") && (attr == "title" || attr == "descr")) alt.add(v);
        if (el == "tag" && attr == "val") tags.add(v);
        if (trim(v).empty()) return;
        if (el == "alias" && attr == "val") ++titles;
        if ((el == "hyperlink" || el == "hlinkClick" || el == "hlinkHover") && attr == "tooltip") {
          ++tooltips;
        }
      });
  append_list(items, authors, "authors", "批注与修订作者");
  if (!alt.list.empty()) {
    items.push_back({"alt_text", "替代文字", message("替代文字 {} 处", alt.list.size()),
                     MetadataHandling::scrubbed});
  }
  append_list(items, tags, "control_tags", "内容控件标记");
  append_content_count(items, tooltips, "link_tooltips", "链接提示");
  append_content_count(items, titles, "control_titles", "内容控件标题");
  append_glossary(archive, parts, bound, items);
  append_alt_chunks(package, items);
  append_field_codes(archive, parts, bound, items);
}

// The authors of comments and the people of threaded comments, hidden sheets and defined names.
void append_workbook_places(ZipArchive& archive, const WorkbookParts& parts,
                            std::vector<HiddenMetadataItem>& items) {
  Values authors, hidden, names;
  for_each_part(
      archive,
      [&parts](const std::string& n) {
        const auto kind = parts.kind_of(n);
        return kind == WorkbookPartKind::kComments || kind == WorkbookPartKind::kPersons;
      },
      [&](std::string_view el, std::string_view attr, const std::string& v) {
        // A person's account (userId) can be an e-mail address beside the name shown.
        if ((el == "author" && attr.empty()) ||
            (el == "person" && (attr == "displayName" || attr == "userId"))) {
          authors.add(v);
        }
      });
  // A sheet's name comes before or after its state; pair them per tag.
  if (auto index = archive.find(parts.workbook); index && archive.check_openable(*index)) {
    if (auto text = archive.read_text(*index)) {
      XmlReader reader(*text);
      for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
        if (e->kind != XmlEventKind::kStart && e->kind != XmlEventKind::kEmpty) continue;
        const std::string_view local = xml_local_name(e->name);
        std::string name, state;
        XmlAttributes attrs(e->body);
        XmlAttribute a;
        while (attrs.next(&a)) {
          if (xml_local_name(a.name) == "name") name = xml_value_text(a.raw_value);
          if (xml_local_name(a.name) == "state") state = xml_value_text(a.raw_value);
        }
        if (local == "sheet" && (state == "hidden" || state == "veryHidden")) hidden.add(name);
        if (local == "definedName" && !name.starts_with("_xlnm.")) names.add(name);
      }
    }
  }
  append_list(items, authors, "authors", "批注作者");
  append_list(items, hidden, "hidden_sheets", "隐藏工作表");
  append_list(items, names, "defined_names", "定义名称");
}

}  // namespace

std::optional<std::string> read_part_text(ZipArchive& archive, std::string_view name) {
  const auto index = archive.find(name);
  if (!index) return std::nullopt;
  auto text = archive.read_text(*index);
  if (!text) return std::nullopt;
  return std::move(*text);
}

void append_docx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WordParts* parts, std::vector<HiddenMetadataItem>& items,
                               BoundProperties& bound) {
  append_shared_places(archive, package, items);
  if (parts) append_word_places(archive, package, *parts, bound, items);
  append_custom_xml(archive, package, items);
  append_pictures(package, items);
}

void append_xlsx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WorkbookParts* parts, std::vector<HiddenMetadataItem>& items) {
  append_shared_places(archive, package, items);
  if (parts) append_workbook_places(archive, *parts, items);
  append_custom_xml(archive, package, items);
  append_pictures(package, items);
}

}  // namespace qr
