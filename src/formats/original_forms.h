// The shapes an original can take in the bytes of an exported part, and their way back to text.
//
// The last check of an export searches every part of the finished package for every original of
// the mapping table, whatever way the part stores text: as written (UTF-8), XML-escaped, as
// decimal or hexadecimal character references, UTF-16 of either byte order, GB18030 (what
// Notepad and older programs on Chinese Windows save as "ANSI"), percent-encoded and as Excel's
// `_xHHHH_` escapes.
//
// The one UTF-16 codec of the formats layer lives here too: the check reads UTF-16 parts and
// records with it, and part_text.h stores parts in UTF-16 with it. Each original becomes one byte
// pattern per form, all searched in one pass (archive_check.h); a match is then read back as text
// around it, so the export's own matcher decides whether it is an original there (a phone number
// inside a longer number is not). How a match in a part that is not text is told from chance:
// match_evidence.h.
#ifndef QR_FORMATS_ORIGINAL_FORMS_H_
#define QR_FORMATS_ORIGINAL_FORMS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a UTF-16 decoding does with an unpaired surrogate or an odd last byte.
enum class Utf16Errors {
  kReplace,  // each becomes U+FFFD
  kRefuse,   // the decoding gives none
};

// `bytes` (no byte-order mark) decoded as UTF-16 of the form's byte order (kUtf16Le or
// kUtf16Be), in UTF-8. None only with Utf16Errors::kRefuse.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, OriginalForm form,
                                         Utf16Errors errors);
// `text` (UTF-8) as UTF-16 of the form's byte order, without a byte-order mark; a byte that is no
// UTF-8 becomes U+FFFD.
std::string utf8_to_utf16(std::string_view text, OriginalForm form);

// `text` with every `_xHHHH_` escape (hex digits of either case) turned into its character (a
// surrogate pair of two escapes into one); other text as it stands.
std::string decode_underscore_escapes(std::string_view text);

}  // namespace qr

#endif  // QR_FORMATS_ORIGINAL_FORMS_H_
