// What the document writers write themselves into an XML part: escaped character data and the
// opening tag of a rewritten text element. Everything else is copied as read.
#ifndef QR_FORMATS_XML_WRITER_H_
#define QR_FORMATS_XML_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {

// Appends `text` as character data, escaping exactly & < > " ' with the predefined entities.
// Characters that XML 1.0 forbids anywhere (controls other than tab, LF and CR; U+FFFE, U+FFFF)
// are dropped: a replacement holding one would make a file no Office program opens. Bytes that
// are not UTF-8 are passed on, so the caller's UTF-8 check still reports them.
void append_escaped_xml_text(std::string& out, std::string_view text);
std::string escape_xml_text(std::string_view text);

// Appends `<qname xml:space="preserve">`.
void append_preserve_start_tag(std::string& out, std::string_view qname);

// A new text for one attribute value of a start or empty tag: `raw_value` is that attribute's
// value as read (a view into the tag's body). With `remove`, the whole attribute goes instead:
// `name` is then its name as read (a view into the same body).
struct AttributeChange {
  std::string_view raw_value;
  std::string text;
  bool remove = false;
  std::string_view name = {};
};

// Appends the start or empty tag `e` with the changed values written escaped and the removed
// attributes left out (with the blank before each), in tag order, and everything else of it as
// read.
void append_tag_with_values(std::string& out, const XmlEvent& e,
                            const std::vector<AttributeChange>& changes);

// Whether `e` is of `kind` and its name's local part is `local` (any prefix).
bool is_local(const XmlEvent& e, XmlEventKind kind, std::string_view local);

// One change of a paragraph or string: the run whose `t` start tag is at `position` gets `text`,
// or, with `remove`, the element at `position` (a tab or break inside a replaced stretch) goes.
struct RunChange {
  std::size_t position = 0;
  std::string text;
  bool remove = false;
};

// Writes the events of one paragraph or string back: the <t> start tag at each changed position
// gets xml:space="preserve" and the run's new text, and that run's old text is dropped; removed
// elements are left out; everything else goes through `places` (when given) or is copied as
// read. Call `write` for every event in order with its index.
class ChangedRunWriter {
 public:
  // Changes in increasing order of position.
  explicit ChangedRunWriter(std::vector<RunChange> changed, XmlPlaceWriter* places = nullptr)
      : changed_(std::move(changed)), places_(places) {}
  void write(std::string& out, const XmlEvent& e, std::size_t index);

 private:
  std::vector<RunChange> changed_;
  XmlPlaceWriter* places_;
  std::size_t next_ = 0;
  bool skip_ = false;
};

}  // namespace qr

#endif  // QR_FORMATS_XML_WRITER_H_
