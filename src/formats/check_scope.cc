#include "formats/check_scope.h"

#include "formats/docx_rewrite.h"
#include "formats/office_package.h"
#include "formats/word_parts.h"
#include "formats/workbook_parts.h"
#include "formats/xlsx_places.h"

namespace qr {
namespace {

void append_places(XmlPlaces& to, const XmlPlaces& from) {
  to.attributes.insert(to.attributes.end(), from.attributes.begin(), from.attributes.end());
  to.texts.insert(to.texts.end(), from.texts.begin(), from.texts.end());
}

// The values that only a scrubbing rewrite changes, in Word and Excel parts alike: the place
// lists of the rewriters themselves, so the check follows them when they change.
XmlPlaces scrub_only_places() {
  static const Replacer kUnused;
  static const WorkbookRenames kNoRenames;
  XmlPlaces kept;
  append_places(kept, word_scrub_places(kUnused));
  append_places(kept, comment_places());
  append_places(kept, workbook_places(&kUnused, kNoRenames));
  // A pivot cache reads its source by sheet name, which only scrubbing renames.
  kept.attributes.push_back({"worksheetSource", "sheet", {}});
  return kept;
}

}  // namespace

CheckScope check_scope(ZipArchive& archive, bool scrub) {
  CheckScope scope;
  if (scrub) return scope;
  scope.kept = scrub_only_places();
  const OfficePackage package = OfficePackage::read(archive);
  const PropertyParts props = find_property_parts(package);
  const auto word = find_word_parts(package);
  const auto book = find_workbook_parts(package);
  for (const std::string& entry : package.entries()) {
    const bool people = (word && word->is_people(entry)) ||
                        (book && book->kind_of(entry) == WorkbookPartKind::kPersons);
    if (people || entry.ends_with(".rels") ||
        property_part_of(props, entry) != PropertyPart::kNone) {
      scope.skipped_parts.insert(entry);
    }
  }
  return scope;
}

}  // namespace qr
