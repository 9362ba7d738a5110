// What the last check of an export searches in one package: every value of every part, but the
// metadata the user chose to keep, and fonts.
//
// Fonts are structure, whatever the flag: an embedded font (an obfuscated .odttf, any part of a
// font content type or reached through a font relationship) holds its family's name, often a
// company's ("方正"), and is never searched; font names inside XML parts are passed over by
// xml_values.h.
//
// With the scrub flag on, everything else is searched. With it off, the export keeps the
// document's metadata as it was, and so the check passes over it, where the rewrite does:
// - the relationship parts (external link targets), the people of comments and revisions, the
//   custom properties: not searched;
// - the core and application properties: only the values content controls are bound to, which
//   the rewrite replaces whatever the flag (a cover page's author shows in the body);
// - in a Word part, building block or drawing: the authors and initials, alt text, content-control
//   tags and deleted text that only scrubbing rewrites (the rewriters' own place lists, so the
//   check follows them when they change); in a VML drawing its shapes' alt text and titles; in a
//   workbook its sheet and defined names, in a pivot cache the sheet and name it reads, in a
//   comments part its authors;
// - in every part, a formula's references to the workbook's own sheets and defined names, which
//   must keep naming them (OwnNames::kKept).
// Every other part (custom XML data, parts no writer knows) and every other value is searched.
#ifndef QR_FORMATS_CHECK_CHECK_SCOPE_H_
#define QR_FORMATS_CHECK_CHECK_SCOPE_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "formats/check/xml_values.h"
#include "formats/custom_xml.h"
#include "formats/zip_archive.h"

namespace qr {

struct CheckScope {
  std::set<std::string, std::less<>> skipped_parts;
  // The parts searched in part only, by entry name.
  std::map<std::string, XmlValueScope, std::less<>> part_values;
  // The scope of every other part; none for every value.
  std::optional<XmlValueScope> other_values;
  // The properties content controls are bound to, whose names part_values views: a set keeps
  // them in place when the scope is moved; a copy would not, so there is none.
  BoundProperties bound;

  CheckScope() = default;
  CheckScope(CheckScope&&) = default;
  CheckScope& operator=(CheckScope&&) = default;
  CheckScope(const CheckScope&) = delete;
  CheckScope& operator=(const CheckScope&) = delete;

  bool skips(std::string_view entry) const { return skipped_parts.contains(entry); }
  // The values of `entry` searched; null for every value.
  const XmlValueScope* values_of(std::string_view entry) const {
    auto it = part_values.find(entry);
    if (it != part_values.end()) return &it->second;
    return other_values ? &*other_values : nullptr;
  }
};

// The scope of the check of the package held in `archive`. With the flag off, the properties
// content controls are bound to are searched: `known` when the rewrite found them, else read from
// the Word parts.
CheckScope check_scope(ZipArchive& archive, bool scrub, const BoundProperties* known = nullptr);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_CHECK_SCOPE_H_
