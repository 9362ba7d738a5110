// Base64 held in the values of a part: a VML shape's o:gfxdata (a zip holding the shape and its
// text box again), a field's w:fldData, a picture in a data: URI, data an add-in or a server keeps
// in custom XML. What such a value decodes to is checked as a part would be (the caller's check),
// and a payload the check rewrote is encoded again in its place.
//
// A value is taken for base64 only when that is safe to say, so ordinary words and ids are never
// decoded: a first line of at least kMinBase64Chars characters of the standard alphabet (later
// lines joined across blanks) with exact padding, decoding to a structure this reader recognises:
// a zip file, an OLE
// compound file, a picture, or text (UTF-8 without controls, or UTF-16 with its mark). A password
// hash or a signature decodes to none of these and is left as it is. In a place that holds base64
// by definition (w:fldData, w:binData, o:gfxdata) any length is decoded, and bytes of no known kind
// are handed to the check too, which searches them as it searches any binary part.
//
// The values of a well-formed XML part are read as xml_values.h reads them (references resolved,
// the scope's values only); in any other text (a VML drawing Excel left with open tags, an HTML or
// MIME chunk) a stretch of base64 that starts a value, a line or a data: URI is read as it stands,
// its lines joined across blanks and the character references of blanks.
//
// Work: may_hold_base64 is one pass over the bytes; a part it passes is read once more, and each
// value is decoded at most once.
#ifndef QR_FORMATS_CHECK_BASE64_VALUES_H_
#define QR_FORMATS_CHECK_BASE64_VALUES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/check/xml_values.h"

namespace qr {

inline constexpr std::size_t kMinBase64Chars = 16;

enum class Base64Payload {
  kPackage,       // a zip file
  kCompoundFile,  // an OLE compound file
  kPicture,       // a picture picture_metadata.h knows
  kText,          // UTF-8 without controls, or UTF-16 with its mark
  kUnknown,       // bytes of no known kind, decoded only in a place that holds base64 by definition
};

// Whether a place holds base64 whatever it decodes to.
enum class Base64Place { kAny, kNamed };

struct Base64Value {
  std::string bytes;
  Base64Payload kind = Base64Payload::kUnknown;
  // What stands before the base64 in the value and is written again before it ("data:…;base64,").
  std::string head;
};

// The value decoded, or none when it is not base64 this reader decodes.
std::optional<Base64Value> decode_base64_value(std::string_view value, Base64Place place);

// Never false where rewrite_base64_values would decode a value: a named place's name, or a stretch
// of base64 whose first line is at least kMinBase64Chars long and whose first bytes decode to a
// structure of a known kind.
bool may_hold_base64(std::string_view text);

// The check of one payload found at `place` (the attribute's or element's qualified name as
// written, "o:gfxdata"; "base64" in text that is not XML): its new bytes, none to keep it, or the
// refusal, which ends the rewrite.
using Base64Check = std::function<Result<std::optional<std::string>>(const Base64Value& value,
                                                                     std::string_view place)>;

// `text` with every payload `check` changed encoded again in its place (without line breaks); none
// when nothing changed. Failure: the check's refusal.
Result<std::optional<std::string>> rewrite_base64_values(std::string_view text,
                                                         const XmlValueScope* scope,
                                                         const Base64Check& check);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_BASE64_VALUES_H_
