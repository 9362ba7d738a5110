// The structure of an Office Open XML package (a DOCX or XLSX zip): the content type of each part
// and the relationships between parts, so the readers and writers find a workbook's sheets or a
// document's headers where the package says they are, whatever the parts are called.
//
// Part names are the archive's entry names ("xl/worksheets/sheet1.xml", no leading "/"); the
// package itself is the source "". A relationship target is resolved against the folder of its
// source part (relative, absolute from the package root, percent-encoded) into a part name, never
// to anything outside the package root: "../../x" from "word/document.xml" resolves to nothing.
// Part names compare exactly first and then without regard to ASCII case, as the package format
// asks ("/Word/Document.xml" names the entry "word/document.xml").
//
// Reading never fails: a content-types or relationships part that is missing, cannot be opened
// or read, or is not well-formed gives what was read before the fault (the callers refuse a
// package in which they cannot find their main part).
//
// An OfficePackage is a plain value; it keeps no reference to the archive it was read from.
//
// Example:
//   OfficePackage package = OfficePackage::read(archive);
//   auto book = package.main_part(kWorkbookMainTypes);  // e.g. "xl/workbook.xml"
//   for (const std::string& sheet : package.related(*book, "worksheet")) ...
#ifndef QR_FORMATS_OFFICE_PACKAGE_H_
#define QR_FORMATS_OFFICE_PACKAGE_H_

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/zip_archive.h"

namespace qr {

struct Relationship {
  std::string id;
  std::string type;    // the full type URI, references resolved
  std::string target;  // as written, references resolved
  bool external = false;
  // The entry the target names, when it is internal, stays inside the package and the archive
  // holds it; otherwise none.
  std::optional<std::string> part;
};

class OfficePackage {
 public:
  // Reads "[Content_Types].xml" and every relationships part ("_rels/.rels",
  // "<folder>/_rels/<name>.rels") of `archive`.
  static OfficePackage read(ZipArchive& archive);

  // The archive entry a part name stands for: the exact name, else the first entry equal to it
  // without regard to ASCII case. A leading "/" is ignored.
  std::optional<std::string> find_part(std::string_view part_name) const;

  // The part's content type: its Override, else the Default of its extension (both matched
  // without regard to ASCII case), else "".
  std::string content_type(std::string_view part) const;

  // The relationships whose source is `source` ("" for the package), in document order.
  const std::vector<Relationship>& relationships(std::string_view source) const;

  // The parts that `source` relates to by relationships whose kind (relationship_kind) is
  // `kind`, in relationship order, each once.
  std::vector<std::string> related(std::string_view source, std::string_view kind) const;

  // The entries whose content type is one of `types`, in archive order.
  std::vector<std::string> parts_of_type(std::span<const std::string_view> types) const;

  // The parts that a relationship of one of `kinds` points to, from any source part, in
  // archive order of the relationships parts; a part may be listed more than once.
  std::vector<std::string> parts_related_by(std::span<const std::string_view> kinds) const;

  // The package's main part: the target of its officeDocument relationship when the archive
  // holds it, else the first entry whose content type is one of `main_types`; none when neither.
  std::optional<std::string> main_part(std::span<const std::string_view> main_types) const;

  // Every entry name, in archive order.
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  void read_content_types(std::string_view xml);
  void read_relationships(std::string_view source, std::string_view xml);

  std::vector<std::string> entries_;
  std::map<std::string, std::size_t, std::less<>> exact_;      // entry name -> index
  std::map<std::string, std::size_t, std::less<>> folded_;     // ASCII-lower name -> first index
  std::map<std::string, std::string, std::less<>> defaults_;   // lower-case extension -> type
  std::map<std::string, std::string, std::less<>> overrides_;  // lower-case part name -> type
  // By ASCII-lower source part name.
  std::map<std::string, std::vector<Relationship>, std::less<>> relationships_;
};

// The document-property parts of a package (author, company, custom properties), found through the
// package's relationships or, failing those, their content types.
struct PropertyParts {
  std::optional<std::string> core;    // "docProps/core.xml" as most programs name it
  std::optional<std::string> app;     // "docProps/app.xml"
  std::optional<std::string> custom;  // "docProps/custom.xml"
};
PropertyParts find_property_parts(const OfficePackage& package);

enum class PropertyPart { kNone, kCore, kApp, kCustom };

// Which property part an entry is: one the package names, or one under its usual name. Blanking
// a part that nothing names still keeps its values out of the exported bytes.
PropertyPart property_part_of(const PropertyParts& parts, std::string_view entry);

// The last segment of a relationship type URI: "worksheet" for both the transitional
// ".../officeDocument/2006/relationships/worksheet" and the strict
// "http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet".
std::string_view relationship_kind(std::string_view type);

// The part name `target` stands for, seen from `source_part` ("" for the package): fragment
// dropped, percent-decoded (kept as written when that is not UTF-8), "\" read as "/", "." and
// ".." segments resolved. None for an empty target, a URI with a scheme, or one that climbs
// above the package root.
std::optional<std::string> resolve_relationship_target(std::string_view source_part,
                                                       std::string_view target);

// The relationships part of a source part: "word/document.xml" -> "word/_rels/document.xml.rels",
// "" -> "_rels/.rels". And back: the source part of a relationships part name, or none when the
// name is not one.
std::string relationships_part_name(std::string_view source_part);
std::optional<std::string> relationships_source(std::string_view rels_part_name);

}  // namespace qr

#endif  // QR_FORMATS_OFFICE_PACKAGE_H_
