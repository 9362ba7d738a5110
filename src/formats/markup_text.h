// The text of HTML and VML markup (markup_scan.h), read and rewritten at the same places: the
// character data of each block (a paragraph, a div, a table cell, a line after a <br>) is one
// stretch, whatever inline tags (<span>, <font>, <b>) split it into, so a name set in two
// fonts is still one name. Each stretch goes to the replacer once, and only the pieces of text
// holding a changed character are written anew, references resolved and escaped again.
// Attribute values and, in HTML, comments and script text go through the replacer as well
// where the options say.
#ifndef QR_FORMATS_MARKUP_TEXT_H_
#define QR_FORMATS_MARKUP_TEXT_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/markup_scan.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"

namespace qr {

struct MarkupOptions {
  MarkupDialect dialect = MarkupDialect::kHtml;
  // When set, only the text inside elements of this local name (lower case) is content: a VML
  // shape's "textbox". Otherwise all text is.
  std::string_view text_within;
  // The attribute values to rewrite, by element and attribute local name (lower case, an empty
  // element name for any element, an empty attribute name for any attribute): the first place
  // that matches decides. Values that are data: URIs are never handed over.
  std::vector<AttributePlace> attributes;
  // The text right after the start tag of an element of the place's local name (lower case),
  // outside the stretches: a form control's linked cell in VML.
  std::vector<TextPlace> texts;
  // Comments, CDATA and script or style text, each as one value (HTML).
  bool other_text = false;
};

// One text per stretch, trimmed, blank ones left out, in document order.
std::vector<std::string> extract_markup_texts(std::string_view markup,
                                              const MarkupOptions& options);

// The markup with every stretch, and the values the options name, through the replacer. Never
// fails; what nothing changes is written back byte for byte.
std::string transform_markup(std::string_view markup, const Replacer& replacer,
                             const MarkupOptions& options);

}  // namespace qr

#endif  // QR_FORMATS_MARKUP_TEXT_H_
