/*
 * Builds the scope of the export check: which parts are left unsearched and, with scrubbing off,
 * which values of the remaining ones are left to the scrub. Fonts are skipped in either mode. With
 * scrubbing off, the package is classified as Word or workbook, and property, drawing, VML, Word
 * and workbook parts are entered in that order; since entries are made with emplace, the first
 * scope given to a part name stays. The formula-name setting is applied last, over every entry
 * collected.
 */
#include "formats/check/check_scope.h"

#include "base/text.h"
#include "formats/custom_xml.h"
#include "formats/docx_rewrite.h"
#include "formats/drawing_rewrite.h"
#include "formats/drawing_text.h"
#include "formats/office_package.h"
#include "formats/part_text.h"
#include "formats/vml_drawings.h"
#include "formats/word_parts.h"
#include "formats/workbook_parts.h"
#include "formats/xlsx_places.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

using Mode = XmlValueScope::Mode;

// The type is lowercased first, so a package that writes "Font/TTF" is matched by the "font/"
// prefix as well.
bool is_font_type(std::string_view type) {
  const std::string t = ascii_lower(type);
  return t.starts_with("font/") || t.starts_with("application/x-font") ||
         t == "application/vnd.openxmlformats-officedocument.obfuscatedfont" ||
         t == "application/vnd.ms-opentype" || t == "application/font-sfnt" ||
         t == "application/font-woff";
}

// A part counts as a font if either a relationship of kind "font" leads to it or its content type
// says so; one sign is enough when the other is absent.
PartSet font_parts(const OfficePackage& package) {
  static constexpr std::string_view kKinds[] = {"font"};
  PartSet fonts;
  for (const std::string& part : package.parts_related_by(kKinds)) fonts.insert(part);
  for (const std::string& entry : package.entries()) {
    if (is_font_type(package.content_type(entry))) fonts.insert(entry);
  }
  return fonts;
}

// The values that only scrubbing rewrites, part kind by part kind: the rewriters' own place lists.
struct ScrubOnlyPlaces {
  XmlValueScope word, drawing, vml, workbook, pivot_cache, comments;
};

// Built on the first call and shared by all later ones. The object is never deleted, so the
// returned reference stays valid until the program ends; the replacer and the renames are static
// so that a place list may go on referring to them.
const ScrubOnlyPlaces& scrub_only_places() {
  static const ScrubOnlyPlaces* places = [] {
    static const Replacer kUnused;
    static const WorkbookRenames kNoRenames;
    auto* p = new ScrubOnlyPlaces;
    p->word.places = word_scrub_places(kUnused);
    p->drawing.places = drawing_scrub_places({});
    for (const std::string_view name : kVmlScrubAttributes) {
      p->vml.places.attributes.push_back({"", name, {}});
    }
    p->workbook.places = workbook_places(&kUnused, kNoRenames);
    // A pivot cache reads its source by sheet or defined name, which only scrubbing renames (a
    // table's name is renamed whatever the flag).
    p->pivot_cache.places.attributes = {{"worksheetSource", "sheet", {}},
                                        {"worksheetSource", "name", {}},
                                        {"rangeSet", "sheet", {}},
                                        {"rangeSet", "name", {}}};
    p->comments.places = comment_places();
    return p;
  }();
  return *places;
}

// The document properties the Word parts' content controls are bound to. A part that cannot be
// read binds nothing here: the rewrite reports it.
BoundProperties bound_properties(ZipArchive& archive, const WordParts& word) {
  // Glossary and text parts are merged into one set. The plain search for "dataBinding" spares
  // parts without a binding the XML pass. Where the XML breaks off, the loop ends and the bindings
  // read up to there are kept.
  BoundProperties bound;
  PartSet parts = word.glossary;
  for (const auto& [name, kind] : word.text) parts.insert(name);
  for (const std::string& name : parts) {
    const auto index = archive.find(name);
    if (!index) continue;
    auto text = read_decoded_part(archive, *index);
    if (!text || text->find("dataBinding") == std::string::npos) continue;
    XmlReader reader(*text);
    for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
      if ((e->kind != XmlEventKind::kStart && e->kind != XmlEventKind::kEmpty) ||
          xml_local_name(e->name) != "dataBinding") {
        continue;
      }
      XmlAttributes attrs(e->body);
      XmlAttribute a;
      while (attrs.next(&a)) {
        // The XPath is added with its character references resolved, and matched by local name, so
        // the prefix the document chose does not matter.
        if (xml_local_name(a.name) == "xpath") bound.add(xml_value_text(a.raw_value));
      }
    }
  }
  return bound;
}

// Tells a workbook by its main part's content type: "….spreadsheetml.sheet.main+xml" passes both
// tests, while "….wordprocessingml.document.main+xml" has the ending but neither family name. Only
// when no type is declared does the part's name decide.
bool is_workbook_main(const OfficePackage& package, const WorkbookParts& book) {
  const std::string type = package.content_type(book.workbook);
  if (type.empty()) return book.workbook.ends_with("workbook.xml");
  return type.ends_with(".main+xml") && (type.find("spreadsheetml") != std::string::npos ||
                                         type.find("ms-excel") != std::string::npos);
}

void add_word_scope(const WordParts& word, CheckScope& scope) {
  const ScrubOnlyPlaces& places = scrub_only_places();
  for (const auto& [name, kind] : word.text) scope.part_values.emplace(name, places.word);
  for (const std::string& name : word.glossary) scope.part_values.emplace(name, places.word);
}

// Kinds without a case add nothing here, so such a part keeps whatever entry an earlier step gave
// it. A persons part is skipped whole, whereas the other cases limit single values.
void add_workbook_scope(const WorkbookParts& book, CheckScope& scope) {
  const ScrubOnlyPlaces& places = scrub_only_places();
  for (const auto& [name, kind] : book.kinds) {
    switch (kind) {
      case WorkbookPartKind::kWorkbook:
        scope.part_values.emplace(name, places.workbook);
        break;
      case WorkbookPartKind::kPivotCache:
        scope.part_values.emplace(name, places.pivot_cache);
        break;
      case WorkbookPartKind::kComments:
        scope.part_values.emplace(name, places.comments);
        break;
      case WorkbookPartKind::kChart:
        scope.part_values.emplace(name, places.drawing);
        break;
      case WorkbookPartKind::kPersons:
        scope.skipped_parts.insert(name);
        break;
      default:
        break;
    }
  }
}

}  // namespace

CheckScope check_scope(ZipArchive& archive, bool scrub, const BoundProperties* known) {
  const OfficePackage package = OfficePackage::read(archive);
  CheckScope scope;
  scope.skipped_parts = font_parts(package);
  // With scrubbing on, metadata is rewritten too and so has to be searched: fonts stay the only
  // parts left out, and no value scopes are set.
  if (scrub) return scope;

  const PropertyParts props = find_property_parts(package);
  const auto book = find_workbook_parts(package);
  // Both finders take the part the package's officeDocument relationship names, whatever it is:
  // a workbook's is no Word document, whose places would leave its kept names searched.
  std::optional<WordParts> word;
  // A package can satisfy both finders; Word parts are kept only if the main part is not a
  // workbook's.
  if (auto found = find_word_parts(package); found && !(book && is_workbook_main(package, *book))) {
    word = std::move(*found);
  }
  // Needed before the loop below, which turns the bound properties into the places of the core and
  // app parts.
  if (word) scope.bound = known ? *known : bound_properties(archive, *word);
  for (const std::string& entry : package.entries()) {
    const PropertyPart property = property_part_of(props, entry);
    // In a Word document a core property can also be shown in a content control, so the part is
    // not skipped but limited to its bound places.
    if (word && property == PropertyPart::kCore) {
      scope.part_values.emplace(
          entry, XmlValueScope{bound_property_places(scope.bound.core, {}), Mode::kOnly});
    } else if (word && property == PropertyPart::kApp) {
      scope.part_values.emplace(
          entry, XmlValueScope{bound_property_places(scope.bound.app, {}), Mode::kOnly});
    } else if (property != PropertyPart::kNone || entry.ends_with(".rels") ||
               (word && word->is_people(entry))) {
      // Core and app parts of a package without Word parts end here as well, as do the other
      // property parts of any package.
      scope.skipped_parts.insert(entry);
    }
  }
  const ScrubOnlyPlaces& places = scrub_only_places();
  for (const std::string& name : find_drawing_text_parts(package)) {
    scope.part_values.emplace(name, places.drawing);
  }
  for (const std::string& name : find_vml_parts(package))
    scope.part_values.emplace(name, places.vml);
  if (word) add_word_scope(*word, scope);
  if (book) add_workbook_scope(*book, scope);
  // Has to follow the last emplace, because the entries are copies of the shared lists and one
  // added later would miss the setting.
  for (auto& [name, values] : scope.part_values) values.formula_names = OwnNames::kKept;
  scope.other_values.emplace().formula_names = OwnNames::kKept;
  return scope;
}

}  // namespace qr
