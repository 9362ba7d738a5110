// What the document writers write themselves into an XML part: escaped character data and the
// opening tag of a rewritten text element. Everything else is copied as read.
#ifndef QR_FORMATS_XML_WRITER_H_
#define QR_FORMATS_XML_WRITER_H_

#include <string>
#include <string_view>

namespace qr {

// Appends `text` as character data, escaping exactly & < > " ' with the predefined entities.
// Characters that XML 1.0 forbids anywhere (controls other than tab, LF and CR; U+FFFE, U+FFFF)
// are dropped: a replacement holding one would make a file no Office program opens. Bytes that
// are not UTF-8 are passed on, so the caller's UTF-8 check still reports them.
void append_escaped_xml_text(std::string& out, std::string_view text);
std::string escape_xml_text(std::string_view text);

// Appends `<qname xml:space="preserve">`.
void append_preserve_start_tag(std::string& out, std::string_view qname);

}  // namespace qr

#endif  // QR_FORMATS_XML_WRITER_H_
