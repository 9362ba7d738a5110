// Custom XML data: the data store of a package (customXml/item1.xml and its properties part
// customXml/itemProps1.xml). Content controls are bound to it, so Word and LibreOffice fill a
// bound control from its item every time they open the file: a value the export rewrote in the
// body but left in the item comes back in clear. Word keeps its bibliography sources there too,
// and cover pages bind the document's properties (docProps/core.xml and app.xml) the same way.
//
// An item is read and rewritten value by value (each element's text, each attribute), and a
// bibliography person's name parts (Last, First, Middle) as one name, since the citation in the
// body shows them together. The properties part names the item's schemas, which a binding's
// namespace mappings and the item's own namespace repeat: all three go through the same
// replacer, so they keep matching.
#ifndef QR_FORMATS_CUSTOM_XML_H_
#define QR_FORMATS_CUSTOM_XML_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/archive_rewrite.h"
#include "formats/office_package.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"
#include "formats/zip_archive.h"

namespace qr {

using PartSet = std::set<std::string, std::less<>>;

struct CustomXmlParts {
  PartSet items;  // the data items
  PartSet props;  // their properties parts
};

// The items that customXml relationships point to, with their customXmlProps targets and the
// parts of the properties content type; and, as blanking does for the people part, the entries
// under the usual names (customXml/item*.xml, customXml/itemProps*.xml) that nothing names.
CustomXmlParts find_custom_xml_parts(const OfficePackage& package);

// The values of an item in document order, trimmed, blank ones left out: each element's text,
// and a bibliography person's name parts joined. Failure: "解析自定义 XML 失败: {}".
Result<std::vector<std::string>> extract_custom_xml_texts(std::string_view xml);

// The item with every value through the replacer (a value whose references cannot be resolved
// is taken as written). Failure: "解析自定义 XML 失败: {}".
Result<std::string> transform_custom_xml(std::string_view xml, const Replacer& replacer);

// A properties part: its schema references through the replacer.
XmlPlaces custom_xml_props_places(const ValueFn& replace);

// Appends the values of every item of `archive`, in archive order. Failure: "读取 {} 失败: {}"
// or the parse failure above followed by "（部件 {name}）".
Status append_custom_xml_texts(ZipArchive& archive, const CustomXmlParts& parts,
                               std::vector<std::string>& lines);

// Rewrites the items and properties parts of `source` ahead into `prepared` (part_text.h).
Status prepare_custom_xml(ZipArchive& source, const CustomXmlParts& parts, const Replacer& replacer,
                          PreparedEntries& prepared);

// The document properties content controls are bound to: the local names of the elements of
// docProps/core.xml and docProps/app.xml that bindings' XPaths select
// ("/ns1:coreProperties[1]/ns0:creator[1]" binds "creator" of the core properties).
struct BoundProperties {
  PartSet core;
  PartSet app;
  void add(std::string_view xpath);
};

// The places of a property part holding the values bound in `elements`, through `replace`.
XmlPlaces bound_property_places(const PartSet& elements, const ValueFn& replace);

}  // namespace qr

#endif  // QR_FORMATS_CUSTOM_XML_H_
