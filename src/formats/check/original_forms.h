// The shapes an original can take in the bytes of an exported part, and their way back to text.
//
// The last check of an export searches every part of the finished package for every original of
// the mapping table, whatever way the part stores text: as written (UTF-8), XML-escaped, as
// decimal or hexadecimal character references, UTF-16 of either byte order, GB18030 (what
// Notepad and older programs on Chinese Windows save as "ANSI"), percent-encoded and as Excel's
// `_xHHHH_` escapes.
//
// Each original becomes one byte
// pattern per form, all searched in one pass (archive_check.h); a match is then read back as text
// around it, so the export's own matcher decides whether it is an original there (a phone number
// inside a longer number is not). How a match in a part that is not text is told from chance:
// match_evidence.h.
#ifndef QR_FORMATS_CHECK_ORIGINAL_FORMS_H_
#define QR_FORMATS_CHECK_ORIGINAL_FORMS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf16.h"

namespace qr {

enum class OriginalForm : std::uint8_t {
  kUtf8,        // as written
  kXmlEscaped,  // & < > " ' as the predefined entities
  kCharRef,     // every non-ASCII character as &#N; or &#xH; (either case)
  kUtf16Le,
  kUtf16Be,
  kGb18030,  // GBK's superset: only bytes that are not UTF-8 text can hold it
  kPercent,  // %HH (either case): every byte outside RFC 3986's unreserved set, or only non-ASCII
  kUnderscore,  // _xHHHH_ (either case): every character, or only the non-ASCII ones
};

// How a message names the form ("UTF-16LE 编码").
std::string_view original_form_name(OriginalForm form);

struct FormPattern {
  std::string bytes;
  std::uint32_t original = 0;  // index into the originals
  OriginalForm form = OriginalForm::kUtf8;
};

// Every form of every non-empty original, each distinct byte string once (the first original and
// form that give it): the UTF-8 forms first, then the other forms written in UTF-8, then the
// UTF-16 and GB18030 forms, which only a part that is not UTF-8 text can hold.
std::vector<FormPattern> original_form_patterns(const std::vector<std::string>& originals);

// Whether a form is one of the UTF-16 byte orders.
constexpr bool is_utf16(OriginalForm form) {
  return form == OriginalForm::kUtf16Le || form == OriginalForm::kUtf16Be;
}

// The byte order of a UTF-16 form (kUtf16Le or kUtf16Be).
constexpr Utf16Order utf16_order(OriginalForm form) {
  return form == OriginalForm::kUtf16Le ? Utf16Order::little_endian : Utf16Order::big_endian;
}

// `text` with every `_xHHHH_` escape (hex digits of either case) turned into its character (a
// surrogate pair of two escapes into one); other text as it stands.
std::string decode_underscore_escapes(std::string_view text);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_ORIGINAL_FORMS_H_
