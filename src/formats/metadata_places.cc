#include "formats/metadata_places.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/message.h"
#include "base/text.h"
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

void append_list(std::vector<HiddenMetadataItem>& items, const Values& v, const char* kind,
                 const char* label) {
  if (v.list.empty()) return;
  items.push_back({kind, label, message("{}（{}）", label, v.joined())});
}

void append_shared(ZipArchive& archive, const OfficePackage& package,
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
  if (links > 0) items.push_back({"hyperlinks", "外部链接", message("外部链接 {} 个", links)});
}

}  // namespace

void append_docx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WordParts* parts, std::vector<HiddenMetadataItem>& items) {
  append_shared(archive, package, items);
  if (!parts) return;
  Values authors, alt;
  for_each_part(
      archive, [parts](const std::string& n) { return parts->kind_of(n) || parts->is_people(n); },
      [&](std::string_view el, std::string_view attr, const std::string& v) {
        if (attr == "author") authors.add(v);
        if ((el == "docPr" || el == "cNvPr") && (attr == "title" || attr == "descr")) alt.add(v);
      });
  append_list(items, authors, "authors", "批注与修订作者");
  if (!alt.list.empty()) {
    items.push_back({"alt_text", "替代文字", message("替代文字 {} 处", alt.list.size())});
  }
}

void append_xlsx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WorkbookParts* parts, std::vector<HiddenMetadataItem>& items) {
  append_shared(archive, package, items);
  if (!parts) return;
  Values authors, hidden, names;
  for_each_part(
      archive,
      [parts](const std::string& n) {
        const auto kind = parts->kind_of(n);
        return kind == WorkbookPartKind::kComments || kind == WorkbookPartKind::kPersons;
      },
      [&](std::string_view el, std::string_view attr, const std::string& v) {
        if ((el == "author" && attr.empty()) || (el == "person" && attr == "displayName")) {
          authors.add(v);
        }
      });
  // A sheet's name comes before or after its state; pair them per tag.
  if (auto index = archive.find(parts->workbook); index && archive.check_openable(*index)) {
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

}  // namespace qr
