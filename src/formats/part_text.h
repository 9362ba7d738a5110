// Parts whose text may be stored as UTF-8 or UTF-16: custom XML data (SharePoint writes some of
// it in UTF-16), legacy VML drawings and the text of an altChunk. Such a part is decoded to
// UTF-8 for reading and rewriting, and a rewritten part is stored again in the form it came in,
// so its XML declaration or HTML meta charset stays true.
#ifndef QR_FORMATS_PART_TEXT_H_
#define QR_FORMATS_PART_TEXT_H_

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/utf16.h"
#include "formats/archive_rewrite.h"
#include "formats/zip_archive.h"

namespace qr {

enum class TextBytes {
  kUtf8,         // no byte-order mark
  kUtf8Mark,     // EF BB BF first
  kUtf16LeMark,  // FF FE first
  kUtf16BeMark,  // FE FF first
  kUtf16Le,      // no mark: an XML declaration read as "<\0?\0"
  kUtf16Be,      // no mark: "\0<\0?"
};

struct PartText {
  std::string text;  // UTF-8, without the byte-order mark
  TextBytes form = TextBytes::kUtf8;
};

// The cause of refusing bytes that begin as UTF-16 and do not go on as it (an unpaired
// surrogate, an odd length).
inline constexpr char kNotUtf16Cause[] = "内容不是有效的 UTF-16 文本";

// The form `bytes` begin in: a byte-order mark, or an XML declaration in UTF-16; kUtf8 when they
// begin with neither (the bytes are not validated).
TextBytes text_bytes_form(std::string_view bytes);
// The bytes of the form's byte-order mark: 3 for kUtf8Mark, 2 for the UTF-16 marks, else 0.
std::size_t text_bytes_mark_size(TextBytes form);
// Whether the form is one of the four UTF-16 ones.
bool is_utf16_bytes(TextBytes form);

// The text of bytes in a UTF-16 form (is_utf16_bytes), after its mark; none for bytes that do not
// go on as UTF-16 only with Utf16Errors::kRefuse.
std::optional<std::string> decode_utf16_bytes(std::string_view bytes, TextBytes form,
                                              Utf16Errors errors);

// Fails with kNotUtf16Cause, or kNotUtf8Cause for bytes that do not begin as UTF-16 and are no
// valid UTF-8.
// Takes the bytes by value: a UTF-8 part, the usual case, becomes its text without a copy.
Result<PartText> decode_part_bytes(std::string bytes);

// `text` (UTF-8) stored in `form`, byte-order mark included; UTF-8 without a mark is `text` itself.
std::string encode_part_bytes(std::string text, TextBytes form);

// The decoded text of entry `index`. Failure: "读取 {} 失败: {}" (entry name, cause).
Result<std::string> read_decoded_part(ZipArchive& archive, std::size_t index);

// Rewrites the entries of `source` named in `names` ahead of the archive rewrite, each through
// rewrite_part (a part that declares a document type is refused, a failure names the part) in
// its own byte form, and adds them to `prepared`. An entry the archive lacks or cannot open is
// left to the rewrite, which reports it. Failure: "读取 {} 失败: {}" or the rewrite's text.
Status prepare_text_parts(ZipArchive& source, const std::set<std::string, std::less<>>& names,
                          const PartRewriter& rewrite, PreparedEntries& prepared);

}  // namespace qr

#endif  // QR_FORMATS_PART_TEXT_H_
