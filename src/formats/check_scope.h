// What the last check of an export leaves out of one package: the metadata the user chose to keep.
//
// With the scrub flag on, every part and every value is searched. With it off, the export keeps
// the document's metadata as it was, and so the check passes over it: the property parts (core,
// application and custom properties), the relationship parts (external link targets), the people
// of comments and revisions, and inside the other parts the values that only the scrub flag
// rewrites (authors and initials, alt text, content-control tags, field codes and deleted text of
// Word parts; comment authors, sheet and defined names of workbooks and what refers to them by
// name). The content (body, notes, comments, bound data) is searched either way.
#ifndef QR_FORMATS_CHECK_SCOPE_H_
#define QR_FORMATS_CHECK_SCOPE_H_

#include <set>
#include <string>
#include <string_view>

#include "formats/xml_places.h"
#include "formats/zip_archive.h"

namespace qr {

struct CheckScope {
  std::set<std::string, std::less<>> skipped_parts;
  XmlPlaces kept;  // values left out of every part searched (the place functions are unused)

  bool skips(std::string_view entry) const { return skipped_parts.contains(entry); }
};

// The scope of the check of the package held in `archive`.
CheckScope check_scope(ZipArchive& archive, bool scrub);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_SCOPE_H_
