// Telling a real original from chance in a part whose bytes are not text (an OLE object, a
// picture's EXIF block, a font, a file of unknown kind).
//
// A short pattern occurs in arbitrary bytes by chance: the UTF-16 form of a two-character name is
// four bytes, which random data holds about once in every 4 GiB for each name and byte order, so
// with a few hundred names a few megabytes of compressed data would already refuse exports. A
// match found there is therefore read together with what stands around it, and scored in bits:
// 8 per byte of the match, plus for each character read next to it, and for what ends the
// reading, the log-likelihood ratio of "a string stored in the part" against "random bytes" (a
// NUL or a control character after a name is likely in stored text and rare in random bytes; a
// CJK ideograph is a third of all 16-bit values and says little; bytes that are no text at all
// count against the match), and for a length field before the match that equals the string's
// length. Each ratio has mean 1 under random bytes, so a score of s bits or more comes from
// chance with a probability below 2^-s. A match counts only when its score reaches
// `binary_evidence_needed`, which random data reaches less than once in 64 GiB searched.
//
// The text read around the match is what the export's matcher is then asked about, so a match
// counts only where the export's own replacement would replace it (a phone number inside a longer
// number does not).
#ifndef QR_FORMATS_CHECK_MATCH_EVIDENCE_H_
#define QR_FORMATS_CHECK_MATCH_EVIDENCE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/check/original_forms.h"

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

#endif  // QR_FORMATS_CHECK_MATCH_EVIDENCE_H_
