// The shapes an original can take in the bytes of an exported part, and their way back to text.
//
// Text is searched for the originals as the table holds them, read through its escapes
// (escaped_text.h): character references, percent-encoding and `_xHHHH_` are forms of the text,
// not of the originals. Bytes that are not text can hold an original in another encoding as well:
// UTF-16 of either byte order, or GB18030 (what Notepad and older programs on Chinese Windows save
// as "ANSI"). Those byte forms are patterns of their own, searched only in such bytes; a match is
// then read back as text around it, so the export's own matcher decides whether it is an original
// there (a phone number inside a longer number is not). How a match in bytes that are not text is
// told from chance: match_evidence.h.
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
  kUtf8,     // as written
  kCharRef,  // character references, named or numeric (XML's &amp; among them)
  kUtf16Le,
  kUtf16Be,
  kGb18030,     // GBK's superset: only bytes that are not UTF-8 text can hold it
  kPercent,     // %HH (either case)
  kUnderscore,  // _xHHHH_ (either case)
};

// How a message names the form ("UTF-16LE 编码").
std::string_view original_form_name(OriginalForm form);

struct FormPattern {
  std::string bytes;
  std::uint32_t original = 0;  // index into the originals
  OriginalForm form = OriginalForm::kUtf8;
};

// The UTF-16 (both byte orders) and GB18030 forms of every non-empty original, each distinct byte
// string once (the first original and form that give it). An original all in ASCII reads the same
// in GB18030 as in UTF-8 and gets no GB18030 form.
std::vector<FormPattern> byte_form_patterns(const std::vector<std::string_view>& originals);

// Whether a form is one of the UTF-16 byte orders.
constexpr bool is_utf16(OriginalForm form) {
  return form == OriginalForm::kUtf16Le || form == OriginalForm::kUtf16Be;
}

// The byte order of a UTF-16 form (kUtf16Le or kUtf16Be).
constexpr Utf16Order utf16_order(OriginalForm form) {
  return form == OriginalForm::kUtf16Le ? Utf16Order::little_endian : Utf16Order::big_endian;
}

}  // namespace qr

#endif  // QR_FORMATS_CHECK_ORIGINAL_FORMS_H_
