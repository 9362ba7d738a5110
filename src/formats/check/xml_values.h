// Every value of an XML part that can hold text, whatever the part is: character data (CDATA
// included), attribute values, comments, processing instructions and the document type
// declaration (its internal subset can declare an entity's text, its system id a path). The last
// check of an export searches them in a part it knows nothing about, and rewrites the ones
// holding an original.
//
// Some values are structure, never text, and are passed over: namespace declarations and the
// markup-compatibility attributes, xml:space and xml:lang, the schema location, a relationship's
// id, type and mode and its target inside the package (the part's own name, which the check
// searches on its own), a content-types part's extensions, part names and types, and font names
// (a Word font table's names, a run's w:rFonts, DrawingML's typeface, a workbook font's name and
// a rich-text run's rFont): a font named after a company ("方正小标宋") is the layout's, not a
// value the user saw, and renaming it would change how the document looks. A relationship's
// external target (a link) is a value.
//
// A walk can also be given a scope (XmlValueScope): values it passes over on purpose, or the only
// values it offers, named by element and attribute (or element, for text directly inside it) as
// the rewriters' places do, with an empty element name standing for every element.
#ifndef QR_FORMATS_CHECK_XML_VALUES_H_
#define QR_FORMATS_CHECK_XML_VALUES_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/xlsx_formula.h"
#include "formats/xml_places.h"

namespace qr {

enum class XmlValueKind {
  kText,  // character data or CDATA
  // A spreadsheet formula (xlsx_formula.h): the text of f, formula, formula1, formula2,
  // definedName, a table's column and totals formulas and a VML control's Fmla* elements; and
  // the references of a hyperlink's location, a form control's fmla* attributes and an external
  // name's refersTo. Its own sheet and defined names count as its text, or, in a part whose scope
  // keeps them (kFormulaOwnNamesKept), do not.
  kFormula,
  kFormulaOwnNamesKept,
  kNumberFormat,  // a number format's code (numFmt's formatCode, a chart's formatCode)
  // An attribute that holds a defined name (a defined name's, a table's, a slicer or timeline
  // cache's, and a slicer's or pivot cache's reference to one), escapes and all.
  kDefinedName,
  kAttribute,
  kComment,
  kInstruction,  // a processing instruction's content or a document type declaration (read,
                 // never rewritten)
};

// Which values of a part a walk offers.
struct XmlValueScope {
  enum class Mode {
    kAllBut,  // every value but those `places` names
    kOnly,    // the values `places` names, and nothing else
  };
  XmlPlaces places;  // the place functions are unused
  Mode mode = Mode::kAllBut;
  // Whether a formula's references to the workbook's own sheets and defined names are values.
  OwnNames formula_names = OwnNames::kRenamed;

  // Whether a walk offers the attribute `attribute` of elements named `element`, and the character
  // data right inside `element` (local names).
  bool offers_attribute(std::string_view element, std::string_view attribute) const;
  bool offers_text(std::string_view element) const;
};

// A value with references resolved (as written, when one cannot be resolved) and its kind.
// Return false to stop the walk.
using XmlValueVisitor = std::function<bool(std::string_view value, XmlValueKind kind)>;

// Walks the values of `xml` in document order; every value when `scope` is null. Failure: the
// reader's text.
Status visit_xml_values(std::string_view xml, const XmlValueScope* scope,
                        const XmlValueVisitor& visit);

// The new text of a value, or none to keep it as written.
using XmlValueRewrite =
    std::function<std::optional<std::string>(std::string_view value, XmlValueKind kind)>;

// `xml` with every value that `rewrite` changes written anew (escaped; a CDATA section becomes
// character data, a comment never gets "--"), everything else byte for byte. Processing
// instructions and the document type declaration are not offered. Failure: the reader's text.
Result<std::string> rewrite_xml_values(std::string_view xml, const XmlValueScope* scope,
                                       const XmlValueRewrite& rewrite);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_XML_VALUES_H_
