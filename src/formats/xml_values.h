// Every value of an XML part that can hold text, whatever the part is: character data (CDATA
// included), attribute values, comments and processing instructions. The last check of an export
// searches them in a part it knows nothing about, and rewrites the ones holding an original.
//
// Some values are structure, never text, and are passed over: namespace declarations and the
// markup-compatibility attributes, xml:space and xml:lang, the schema location, a relationship's
// id, type and mode and its target inside the package (the part's own name, which the check
// searches on its own), and a content-types part's extensions, part names and types. A
// relationship's external target (a link) is a value.
//
// Values can also be kept on purpose: `kept` names them by element and attribute (or element, for
// text directly inside it) as the rewriters' places do, with an empty element name standing for
// every element.
#ifndef QR_FORMATS_XML_VALUES_H_
#define QR_FORMATS_XML_VALUES_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/xml_places.h"

namespace qr {

enum class XmlValueKind {
  kText,     // character data or CDATA
  kFormula,  // the text of a spreadsheet formula (f, formula, formula1, formula2, definedName)
  kAttribute,
  kComment,
  kInstruction,  // a processing instruction's content (read, never rewritten)
};

// A value with references resolved (as written, when one cannot be resolved) and its kind.
// Return false to stop the walk.
using XmlValueVisitor = std::function<bool(std::string_view value, XmlValueKind kind)>;

// Walks the values of `xml` in document order. Failure: the reader's text.
Status visit_xml_values(std::string_view xml, const XmlPlaces* kept, const XmlValueVisitor& visit);

// The new text of a value, or none to keep it as written.
using XmlValueRewrite =
    std::function<std::optional<std::string>(std::string_view value, XmlValueKind kind)>;

// `xml` with every value that `rewrite` changes written anew (escaped; a CDATA section becomes
// character data, a comment never gets "--"), everything else byte for byte. Processing
// instructions are not offered. Failure: the reader's text.
Result<std::string> rewrite_xml_values(std::string_view xml, const XmlPlaces* kept,
                                       const XmlValueRewrite& rewrite);

}  // namespace qr

#endif  // QR_FORMATS_XML_VALUES_H_
