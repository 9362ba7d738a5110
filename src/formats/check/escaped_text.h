// A text read through the escapes that can stand for its characters, so that the last check of an
// export searches the text for the originals as the table holds them instead of every original in
// every written form: character references (HTML's named ones and the numeric ones in decimal or
// hexadecimal of either case, XML's five among them), percent-encoding (%HH of either case, as far
// as its bytes form UTF-8 characters) and Excel's `_xHHHH_` (a surrogate pair of two escapes as one
// character). Anything else stands as written, so a name written partly as itself and partly
// escaped ("张&#x4E09;", "%E5%BC%A0三", "_x5F20_三") reads as the name.
//
// A round decodes every escape of the reading before it once, left to right; an escape that
// decodes to the start of another ("&amp;#24352;", "&#37;E5") is decoded in the next round. Every
// reading is kept: an original can hold what reads as an escape ("折扣%20以上"), and is found in
// the reading that still shows it. The bytes a part stores are also read as an XML reader shows
// them, through XML's own references alone, and then through the other escapes: so each value an
// XML reader hands over (visit_xml_values), read through its escapes, stands in some reading of
// the whole part's bytes, and a search of the part's readings finds whatever a search of its
// values does.
//
// Each reading maps back to the text as written, so a rewrite replaces exactly the bytes that
// wrote an original, and a refusal names the form that wrote it.
//
// Bound: each reading is one pass over the one it is made from and never longer; at most
// kReadingSlots of them.
#ifndef QR_FORMATS_CHECK_ESCAPED_TEXT_H_
#define QR_FORMATS_CHECK_ESCAPED_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/check/original_forms.h"

namespace qr {

// One escape a round decoded: [read_start, read_end) of the new reading stands for
// [written_start, written_end) of the reading it was made from.
struct EscapePiece {
  std::size_t read_start = 0;
  std::size_t read_end = 0;
  std::size_t written_start = 0;
  std::size_t written_end = 0;
  OriginalForm form = OriginalForm::kCharRef;  // kCharRef, kPercent or kUnderscore
};

struct EscapeReading {
  std::string text;
  std::vector<EscapePiece> pieces;  // in order, disjoint
};

enum class EscapeSet : std::uint8_t {
  kEvery,
  kXmlReferences,  // "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and numeric references, as
                   // xml_unescape resolves them
};

// `text` with each of its escapes of `set` decoded once; none when it holds none that decodes.
std::optional<EscapeReading> decode_escapes(std::string_view text,
                                            EscapeSet set = EscapeSet::kEvery);

// Whether a byte can be part of an escape: a text cut before a byte that cannot is read the same
// in pieces as whole, reading by reading.
bool may_be_in_escape(char c);

// How a text is read.
enum class TextReadings : std::uint8_t {
  // Bytes as a part stores them: through every escape, up to three rounds; and through XML's
  // references first, then every escape, up to two rounds more.
  kStored,
  // A value an XML reader has read through its references already (or could not, and left as
  // written): through every escape, up to two rounds.
  kXmlValue,
  // Bytes that are not text, whose escapes are a link or a string's as some program wrote it:
  // through every escape once.
  kBytes,
};

// Readings side by side: the same slot of two pieces of one text read the same way holds the same
// reading of each piece (where a round decodes nothing, its slot holds the reading before).
inline constexpr std::size_t kReadingSlots = 7;

// A stretch of the text as written and the form of the first escape in it (kUtf8 when it holds
// none). `percent`: whether some reading of it was percent-encoded, so that what replaces it is
// written percent-encoded too.
struct WrittenSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  OriginalForm form = OriginalForm::kUtf8;
  bool percent = false;
};

class EscapedText {
 public:
  // `written` (kept by reference) and its readings.
  EscapedText(std::string_view written, TextReadings how);

  // The distinct readings: reading(0) is the text as written.
  std::size_t readings() const { return 1 + rounds_.size(); }
  std::string_view reading(std::size_t r) const {
    return r == 0 ? written_ : std::string_view(rounds_[r - 1].reading.text);
  }
  // For a reading r of 1 or more: the reading it was made from, and what it decoded of that.
  std::size_t parent(std::size_t r) const { return rounds_[r - 1].parent; }
  const std::vector<EscapePiece>& pieces(std::size_t r) const {
    return rounds_[r - 1].reading.pieces;
  }
  // The reading in `slot` (below kReadingSlots).
  std::size_t in_slot(std::size_t slot) const { return slots_[slot]; }

  // The written stretch that [start, end) of reading r stands for; both ends at characters the
  // reading decoded whole.
  WrittenSpan written_span(std::size_t r, std::size_t start, std::size_t end) const;
  // Where position `pos` of reading r lies in the text as written: a position inside a decoded
  // escape goes to the escape's start, or its end when `at_end`.
  std::size_t written_position(std::size_t r, std::size_t pos, bool at_end) const;

 private:
  struct Round {
    EscapeReading reading;
    std::size_t parent = 0;
  };
  // The reading made from `from` by `set`, or `from` itself when that decodes nothing.
  std::size_t read_on(std::size_t from, EscapeSet set);

  std::string_view written_;
  std::vector<Round> rounds_;
  std::array<std::size_t, kReadingSlots> slots_{};
};

}  // namespace qr

#endif  // QR_FORMATS_CHECK_ESCAPED_TEXT_H_
