// Rewriting the values found outside text runs: attribute values (an author, an alt text, a
// link target) and the text of small elements (deleted text, field codes, a custom property, a
// formula), each through a function from the old value to the new one. Everything that no place
// names is written back exactly as read.
#ifndef QR_FORMATS_XML_PLACES_H_
#define QR_FORMATS_XML_PLACES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/xml_reader.h"

namespace qr {

// Old value (references resolved) to new value; returning the old value changes nothing.
using ValueFn = std::function<std::string(std::string_view)>;

// The attribute `attribute` of elements named `element` (local names; an empty name stands for
// every element or every attribute), when the element has no `when_attribute` or that attribute
// holds `when_value` (a relationship's TargetMode="External").
struct AttributePlace {
  std::string_view element;
  std::string_view attribute;
  ValueFn fn;
  std::string_view when_attribute = {};
  std::string_view when_value = {};
};

// The character data directly inside elements named `element` (local name).
struct TextPlace {
  std::string_view element;
  ValueFn fn;
};

struct XmlPlaces {
  std::vector<AttributePlace> attributes;
  std::vector<TextPlace> texts;
  // Attributes left out of every tag that has them, by local name: a cache the application
  // rebuilds from the element itself (VML's o:gfxdata), which would keep what the rewrite replaced.
  std::vector<std::string_view> dropped = {};
  bool empty() const { return attributes.empty() && texts.empty() && dropped.empty(); }
};

// Writes events one at a time, rewriting the places it knows.
class XmlPlaceWriter {
 public:
  explicit XmlPlaceWriter(const XmlPlaces& places) : places_(&places) {}
  void write(std::string& out, const XmlEvent& e);

 private:
  const XmlPlaces* places_;
  const TextPlace* text_place_ = nullptr;  // set right after the start tag of a text place
};

// One pass over a whole part. Failure: `parse_error` with the reader's text.
Result<std::string> rewrite_xml_places(std::string_view xml, const XmlPlaces& places,
                                       const char* parse_error);

// A value that stands for text: references resolved; when one cannot be resolved (an entity the
// part never declared), the raw text as it stands, so nothing in it goes unseen.
std::string xml_value_text(std::string_view raw);

// Percent-encoded link targets: decoded for the replacer and, when it changed something,
// written back with every byte outside printable ASCII (and the space and "%") encoded.
std::string percent_encode_text(std::string_view s);
ValueFn url_value_fn(ValueFn inner);

// With the scrub flag, in Word and Excel alike: the targets of external relationships (links,
// linked files) through the replacer; custom property names through it and their text values
// blanked. The places keep a reference to the replacer.
XmlPlaces external_link_places(const std::function<std::string(std::string_view)>& replace);
XmlPlaces custom_property_places(const std::function<std::string(std::string_view)>& replace);

}  // namespace qr

#endif  // QR_FORMATS_XML_PLACES_H_
