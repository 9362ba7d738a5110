// The characters of a metafile's string, one by one, in the units its record counts: UTF-16 code
// units, bytes of a code page, or bytes standing for U+0000..U+00FF. A record gives one advance
// per unit, so the rewriter needs to know which units make up each character to carry a
// character's advance over, and the reader to join them into text.
#ifndef QR_FORMATS_CHECK_METAFILE_CHARS_H_
#define QR_FORMATS_CHECK_METAFILE_CHARS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/check/metafile_layout.h"

namespace qr::metafile {

struct StringChar {
  std::string utf8;   // the character; U+FFFD for units that make none
  std::string bytes;  // its units as stored
  std::uint32_t units = 1;
};

// The characters of `bytes`. A code page's characters are told apart by its lead bytes (GB18030,
// Big5, Shift_JIS, Windows-949; every other code page is one byte per character) and decoded by
// ICU; an unpaired surrogate, a lead byte at the end or a malformed sequence is one U+FFFD.
std::vector<StringChar> string_chars(std::string_view bytes, TextUnits units,
                                     const char* code_page);

// The joined UTF-8 text of `chars`.
std::string joined_text(const std::vector<StringChar>& chars);

// `text` (UTF-8) as characters in `units`, each with its bytes; none when a character cannot be
// written in them (a code page without it, a character past U+00FF as a small character).
std::optional<std::vector<StringChar>> encode_chars(std::string_view text, TextUnits units,
                                                    const char* code_page);

}  // namespace qr::metafile

#endif  // QR_FORMATS_CHECK_METAFILE_CHARS_H_
