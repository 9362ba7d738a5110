// What the document writers write themselves into an XML part: escaped character data and the
// opening tag of a rewritten text element. Everything else is copied as read.
#ifndef QR_FORMATS_XML_WRITER_H_
#define QR_FORMATS_XML_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Whether `e` is of `kind` and its name's local part is `local` (any prefix).
bool is_local(const XmlEvent& e, XmlEventKind kind, std::string_view local);

// Writes the events of one paragraph or cell back: the <t> start tag at each changed position
// gets xml:space="preserve" and the run's new text, and that run's old text is dropped;
// everything else is copied as read. Call `write` for every event in order with its index.
class ChangedRunWriter {
 public:
  // Positions of the changed runs' start tags with their new text, in increasing order.
  explicit ChangedRunWriter(std::vector<std::pair<std::size_t, std::string>> changed)
      : changed_(std::move(changed)) {}
  void write(std::string& out, const XmlEvent& e, std::size_t index);

 private:
  std::vector<std::pair<std::size_t, std::string>> changed_;
  std::size_t next_ = 0;
  bool skip_ = false;
};

}  // namespace qr

#endif  // QR_FORMATS_XML_WRITER_H_
