/*
 * Turns an archive's entry list, content types and relationships into lookup maps, and answers
 * questions about parts from those maps alone. OfficePackage::read indexes the entry names first
 * and then parses the XML parts, because each internal relationship target is resolved to a part
 * name and looked up among the entries at once. Map keys other than the exact names are
 * ASCII-lower, so a lookup has to fold its argument the same way. Where a key repeats, the first
 * one stored stays. The property-part functions at the end build on the same queries, trying
 * relationships before content types.
 */
#include "formats/office_package.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

std::string_view strip_slash(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

// The attributes of one start or empty tag, references resolved, by local name.
std::map<std::string_view, std::string> attributes_of(const XmlEvent& e) {
  // The keys are views rather than copies, so the map must not outlive the tag's text. Prefixes
  // are dropped, so "r:Id" and "Id" share a key and the first in the tag wins.
  std::map<std::string_view, std::string> out;
  XmlAttributes attrs(e.body);
  XmlAttribute a;
  while (attrs.next(&a)) out.emplace(xml_local_name(a.name), xml_value_text(a.raw_value));
  return out;
}

// Calls `fn` with every start or empty tag of `xml` until its end or the first reader error.
template <typename Fn>
void for_each_tag(std::string_view xml, Fn fn) {
  XmlReader reader(xml);
  for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
    if (e->kind == XmlEventKind::kStart || e->kind == XmlEventKind::kEmpty) fn(*e);
  }
}

// The text of an entry, or none when it cannot be opened or read as UTF-8.
std::optional<std::string> read_entry_text(ZipArchive& archive, std::size_t index) {
  if (!archive.check_openable(index)) return std::nullopt;
  auto text = archive.read_text(index);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

OfficePackage OfficePackage::read(ZipArchive& archive) {
  OfficePackage p;
  p.entries_.reserve(archive.entry_count());
  // This pass has to be complete before any relationships part is read: such a part may stand in
  // the archive before the entries it points to, and find_part would miss them.
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    p.entries_.push_back(name);
    p.exact_.emplace(name, i);
    p.folded_.emplace(ascii_lower(name), i);
  }
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    if (name == kContentTypesPart) {
      if (auto text = read_entry_text(archive, i)) p.read_content_types(*text);
    } else if (auto source = relationships_source(name)) {
      // A repeated name: the first one counts.
      if (p.relationships_.contains(ascii_lower(*source))) continue;
      // The source's list is created only inside read_relationships, so a first part that cannot
      // be read leaves the place free for a later one of the same name.
      if (auto text = read_entry_text(archive, i)) p.read_relationships(*source, *text);
    }
  }
  return p;
}

void OfficePackage::read_content_types(std::string_view xml) {
  for_each_tag(xml, [this](const XmlEvent& e) {
    const std::string_view local = xml_local_name(e.name);
    if (local != "Default" && local != "Override") return;
    auto attrs = attributes_of(e);
    // The reference stays valid while the lookups below insert missing keys, since a std::map does
    // not move its elements. An absent attribute reads as "".
    const std::string& type = attrs["ContentType"];
    if (local == "Default") {
      defaults_.emplace(ascii_lower(attrs["Extension"]), type);
    } else {
      // A part name is a URI: "/xl/%E8%A1%A8.xml" names the entry "xl/表.xml".
      std::string name = percent_decode(attrs["PartName"]);
      if (!is_valid_utf8(name)) name = attrs["PartName"];
      overrides_.emplace(ascii_lower(strip_slash(name)), type);
    }
  });
}

void OfficePackage::read_relationships(std::string_view source, std::string_view xml) {
  // Indexing creates the list even when the XML holds no relationship, and that marks the source
  // as read for the duplicate check in read.
  std::vector<Relationship>& list = relationships_[ascii_lower(source)];
  for_each_tag(xml, [&](const XmlEvent& e) {
    if (xml_local_name(e.name) != "Relationship") return;
    auto attrs = attributes_of(e);
    Relationship r;
    r.id = std::move(attrs["Id"]);
    r.type = std::move(attrs["Type"]);
    r.target = std::move(attrs["Target"]);
    r.external = attrs["TargetMode"] == "External";
    if (!r.external) {
      // The target may differ from the entry in case; find_part gives back the archive's own
      // spelling, which is what part holds.
      if (auto name = resolve_relationship_target(source, r.target)) r.part = find_part(*name);
    }
    list.push_back(std::move(r));
  });
}

std::optional<std::string> OfficePackage::find_part(std::string_view part_name) const {
  part_name = strip_slash(part_name);
  // Trying the exact name first keeps two entries that differ only in case both reachable; the
  // folded map knows just the first of them.
  if (auto it = exact_.find(part_name); it != exact_.end()) return entries_[it->second];
  if (auto it = folded_.find(ascii_lower(part_name)); it != folded_.end()) {
    return entries_[it->second];
  }
  return std::nullopt;
}

std::string OfficePackage::content_type(std::string_view part) const {
  const std::string lower = ascii_lower(strip_slash(part));
  if (auto it = overrides_.find(lower); it != overrides_.end()) return it->second;
  const std::size_t slash = lower.rfind('/');
  const std::size_t dot = lower.rfind('.');
  // A dot before the last "/" belongs to a folder: in "xl/my.dir/file" the dot is at 5 and the
  // slash at 9, so the part has no extension and no default type.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  if (auto it = defaults_.find(std::string_view(lower).substr(dot + 1)); it != defaults_.end()) {
    return it->second;
  }
  return {};
}

const std::vector<Relationship>& OfficePackage::relationships(std::string_view source) const {
  // The result is a reference, so the empty answer needs an object that outlives the call.
  static const std::vector<Relationship> kNone;
  auto it = relationships_.find(ascii_lower(strip_slash(source)));
  return it == relationships_.end() ? kNone : it->second;
}

std::vector<std::string> OfficePackage::related(std::string_view source,
                                                std::string_view kind) const {
  std::vector<std::string> out;
  for (const Relationship& r : relationships(source)) {
    if (!r.part || relationship_kind(r.type) != kind) continue;
    // Parts are compared by entry name, so targets written differently, such as "a.xml" and
    // "./a.xml", still give one result.
    if (std::find(out.begin(), out.end(), *r.part) == out.end()) out.push_back(*r.part);
  }
  return out;
}

std::vector<std::string> OfficePackage::parts_of_type(
    std::span<const std::string_view> types) const {
  std::vector<std::string> out;
  for (const std::string& name : entries_) {
    // A name ending in "/" is a zip folder entry and no part.
    if (name.empty() || name.back() == '/') continue;
    const std::string type = content_type(name);
    if (std::find(types.begin(), types.end(), type) != types.end()) out.push_back(name);
  }
  return out;
}

std::vector<std::string> OfficePackage::parts_related_by(
    std::span<const std::string_view> kinds) const {
  std::vector<std::string> out;
  for (const std::string& entry : entries_) {
    const auto source = relationships_source(entry);
    if (!source) continue;
    for (const Relationship& r : relationships(*source)) {
      if (r.part &&
          std::find(kinds.begin(), kinds.end(), relationship_kind(r.type)) != kinds.end()) {
        out.push_back(*r.part);
      }
    }
  }
  return out;
}

std::optional<std::string> OfficePackage::main_part(
    std::span<const std::string_view> main_types) const {
  auto main = related("", "officeDocument");
  if (!main.empty()) return main.front();
  auto typed = parts_of_type(main_types);
  if (!typed.empty()) return typed.front();
  return std::nullopt;
}

// For each property part, the first related entry wins and the content type is only the fallback.
// Matching on the last segment of the type URI means the differing paths before "core-properties"
// and "extended-properties" do not matter.
PropertyParts find_property_parts(const OfficePackage& package) {
  const auto find = [&package](std::string_view kind,
                               std::string_view type) -> std::optional<std::string> {
    auto related = package.related("", kind);
    if (!related.empty()) return related.front();
    const std::array<std::string_view, 1> types = {type};
    auto typed = package.parts_of_type(types);
    if (!typed.empty()) return typed.front();
    return std::nullopt;
  };
  // The order must follow the fields of PropertyParts: core, app, custom.
  return {find("core-properties", "application/vnd.openxmlformats-package.core-properties+xml"),
          find("extended-properties",
               "application/vnd.openxmlformats-officedocument.extended-properties+xml"),
          find("custom-properties",
               "application/vnd.openxmlformats-officedocument.custom-properties+xml")};
}

// An unset optional equals no entry name, so a part the package does not name is matched by its
// usual name alone. Both comparisons are case-sensitive.
PropertyPart property_part_of(const PropertyParts& parts, std::string_view entry) {
  if (entry == "docProps/core.xml" || parts.core == entry) return PropertyPart::kCore;
  if (entry == "docProps/app.xml" || parts.app == entry) return PropertyPart::kApp;
  if (entry == "docProps/custom.xml" || parts.custom == entry) return PropertyPart::kCustom;
  return PropertyPart::kNone;
}

std::string_view relationship_kind(std::string_view type) {
  const std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::optional<std::string> resolve_relationship_target(std::string_view source_part,
                                                       std::string_view target) {
  // The fragment is cut before decoding, so an encoded "%23" stays a character of the name.
  target = target.substr(0, target.find('#'));
  std::string path = percent_decode(target);
  if (!is_valid_utf8(path)) path = std::string(target);
  std::replace(path.begin(), path.end(), '\\', '/');
  // "http://…", "file:…", "mailto:…" are no parts; a colon after the first "/" is part of a name.
  const std::size_t colon = path.find(':');
  // Without a "/" find returns npos, the largest value, so "mailto:x" is caught as well.
  if (colon != std::string::npos && colon < path.find('/')) return std::nullopt;

  // The segments are views into path and source_part, both of which live until the result is
  // joined.
  std::vector<std::string_view> segments;
  const auto push_path = [&segments](std::string_view p) -> bool {
    while (!p.empty()) {
      const std::size_t slash = p.find('/');
      const std::string_view seg = p.substr(0, slash);
      p = slash == std::string_view::npos ? std::string_view() : p.substr(slash + 1);
      if (seg.empty() || seg == ".") continue;
      if (seg == "..") {
        if (segments.empty()) return false;  // above the package root
        segments.pop_back();
        continue;
      }
      segments.push_back(seg);
    }
    return true;
  };
  if (path.empty()) return std::nullopt;
  // A relative target starts from the source's folder: "../media/a.png" seen from
  // "xl/worksheets/sheet1.xml" starts with xl and worksheets, drops worksheets, and gives
  // "xl/media/a.png". An absolute one starts from an empty list.
  if (path.front() != '/') {
    const std::size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) push_path(source_part.substr(0, slash));
  }
  // A target that resolves to the root itself, such as ".." from "word/document.xml", names no
  // part.
  if (!push_path(path) || segments.empty()) return std::nullopt;
  std::string out;
  for (const std::string_view seg : segments) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

std::string relationships_part_name(std::string_view source_part) {
  const std::size_t slash = source_part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(source_part) + ".rels";
  return std::string(source_part.substr(0, slash + 1)) + "_rels/" +
         std::string(source_part.substr(slash + 1)) + ".rels";
}

std::optional<std::string> relationships_source(std::string_view name) {
  if (!name.ends_with(".rels")) return std::nullopt;
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view folder = name.substr(0, slash + 1);  // ".../_rels/"
  if (!folder.ends_with("_rels/")) return std::nullopt;
  // Six is the length of "_rels/", so the seventh character from the end must be the "/" that
  // closes the parent folder.
  if (folder.size() > 6 && folder[folder.size() - 7] != '/') return std::nullopt;  // "x_rels/"
  // Five is the length of ".rels", which holds no "/" and so lies wholly after the last slash; the
  // subtraction cannot go below zero. "word/_rels/document.xml.rels" leaves "document.xml", and
  // the parent folder "word/" is put back in front.
  const std::string_view file = name.substr(slash + 1, name.size() - slash - 1 - 5);
  if (folder.size() == 6) return std::string(file);  // "_rels/.rels" -> "" (package)
  return std::string(folder.substr(0, folder.size() - 6)) + std::string(file);
}

}  // namespace qr
