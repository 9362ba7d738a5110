// A strict-enough, lossless XML pull reader for the parts of Office documents.
//
// Every event is a view into the input holding its exact source bytes (`raw`), and the events of a
// document tile the input: concatenating the `raw` of every event up to the end gives the input
// back byte for byte. A writer therefore re-emits an untouched event by appending its `raw`.
//
// What it does not do, on purpose: no DTD processing (a document type is one opaque event, so no
// external entities and no entity expansion), no entity resolution inside events (callers resolve
// text with `xml_unescape` and decide themselves what an unknown entity means), no line-end or
// attribute normalisation, no check that elements are closed at the end of input. It does report
// unterminated markup, malformed tag names and closing tags that do not match the open element,
// and, when read for a rewrite, attributes out of XML's form (`XmlTags::kForRewrite`).
#ifndef QR_FORMATS_XML_READER_H_
#define QR_FORMATS_XML_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qr {

enum class XmlEventKind {
  kEof,      // end of input; `raw` is empty
  kDecl,     // <?xml ...?>
  kPi,       // <?target ...?>
  kComment,  // <!-- ... -->
  kCData,    // <![CDATA[ ... ]]>
  kDocType,  // <!DOCTYPE ...>, internal subset included
  kStart,    // <name attrs>
  kEnd,      // </name>
  kEmpty,    // <name attrs/>
  kText,     // character data between two pieces of markup, references unresolved
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::kEof;
  // The exact source bytes of the event.
  std::string_view raw;
  // kStart/kEnd/kEmpty: the qualified name as written. kPi/kDecl: the target.
  std::string_view name;
  // kStart/kEmpty: the bytes between the name and the closing ">" or "/>" (the attributes).
  // kText: the same as `raw`. kCData/kComment: the content without the delimiters.
  // kPi/kDecl: the content after the target. kDocType: everything after "<!DOCTYPE".
  std::string_view body;
  // Byte offset of `raw` in the input.
  std::size_t offset = 0;
};

// The part of a qualified name after its last ':' (the whole name when it has none).
std::string_view xml_local_name(std::string_view qname);

struct XmlAttribute {
  std::string_view name;       // qualified name as written
  std::string_view raw_value;  // between the quotes, references unresolved
};

// Iterates the attributes of a start or empty-element tag's `body`, passing over malformed ones
// (a name without "=", an unquoted or unterminated value).
class XmlAttributes {
 public:
  explicit XmlAttributes(std::string_view body) : rest_(body) {}
  // Fills `out` with the next well-formed attribute; false when none is left.
  bool next(XmlAttribute* out);

 private:
  std::string_view rest_;
};

// How start tags are read. A reader that only looks passes over malformed attributes, as
// `XmlAttributes` does. A rewriter writes a changed tag back attribute by attribute, so a tag whose
// bytes read otherwise (a stray quote after a value, text between attributes) would come back as
// other markup, and bytes the redaction never read as text could become text; it reads with
// `kForRewrite`, which refuses such a tag, as Word and Excel refuse the part.
enum class XmlTags { kLenient, kForRewrite };

class XmlReader {
 public:
  explicit XmlReader(std::string_view input, XmlTags tags = XmlTags::kLenient)
      : input_(input), tags_(tags) {}

  // The next event, or an error text (Chinese, with the byte offset). After an error every further
  // call returns the same error. At the end of input returns kEof events.
  Result<XmlEvent> next();

  // Number of elements currently open.
  std::size_t depth() const { return open_.size(); }

 private:
  Result<XmlEvent> fail(std::string text);
  Result<XmlEvent> read_markup();
  Result<XmlEvent> read_tag(std::size_t start);
  Result<XmlEvent> read_end_tag(std::size_t start);
  Result<XmlEvent> read_bang(std::size_t start);
  Result<XmlEvent> read_pi(std::size_t start);

  std::string_view input_;
  XmlTags tags_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
  std::string error_;
};

// Resolves the five predefined entities and decimal/hexadecimal character references. Fails
// (Chinese text) on any other entity, a reference without ";", and a character reference to a
// code point XML does not allow (0, a surrogate, above U+10FFFF).
Result<std::string> xml_unescape(std::string_view raw);

}  // namespace qr

#endif  // QR_FORMATS_XML_READER_H_
