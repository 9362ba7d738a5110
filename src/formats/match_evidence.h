// Telling a real original from chance in a part whose bytes are not text (an OLE object, a
// picture's EXIF block, a font, a file of unknown kind).
//
// A short pattern occurs in arbitrary bytes by chance: the UTF-16 form of a two-character name is
// four bytes, which random data holds about once in every 4 GiB for each name and byte order, so
// with a few hundred names a few megabytes of compressed data would already refuse exports. A
// match found there is therefore read together with the text around it, and scored in bits: how
// improbable the match and that text are under uniformly random bytes (8 bits per byte of the
// match; for each neighbouring character the share of all code units or byte sequences its class
// takes: a CJK ideograph is a third of all 16-bit values and adds little, an ASCII letter in
// UTF-16 adds 9 bits), plus a delimiter that marks a stored string (a NUL or control character
// after the text, a length field before it that equals the string's length). Real text stored in
// a binary part reads as text around it or as a delimited string; chance rarely does both. A
// match counts only when its evidence reaches `binary_evidence_needed`, chosen so that random data
// gives a false match less than once in 64 GiB searched.
//
// The text read around the match is what the export's matcher is then asked about, so a match
// counts only where the export's own replacement would replace it (a phone number inside a longer
// number does not).
#ifndef QR_FORMATS_MATCH_EVIDENCE_H_
#define QR_FORMATS_MATCH_EVIDENCE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/original_forms.h"

namespace qr {

struct MatchContext {
  std::string text;           // the text before, the original, the text after (UTF-8)
  std::size_t hit_start = 0;  // where the original lies in `text`
  std::size_t hit_end = 0;
  double evidence_bits = 0;
};

// Reads up to 24 characters on each side of the match [start, end) of `bytes` (a match of
// `original` in `form`) as far as they read as text in that form, and scores the evidence.
MatchContext context_of_match(std::string_view bytes, std::size_t start, std::size_t end,
                              OriginalForm form, std::string_view original);

// The evidence a match in a binary part needs when `original_count` originals are searched.
double binary_evidence_needed(std::size_t original_count);

}  // namespace qr

#endif  // QR_FORMATS_MATCH_EVIDENCE_H_
