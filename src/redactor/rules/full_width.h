// Full-width digits and Latin letters (U+FF10–FF19, U+FF21–FF3A, U+FF41–FF5A), as Chinese input
// methods type them, read as their ASCII forms, and so are a full-width comma and point (，．)
// standing between two full-width digits, as an amount or a decimal number is written full-width
// ("１，０００．５０"): the number rules (mobile number, identity card, bank card, credit code) and
// the amount rules search a copy of the text with each such character turned into its ASCII byte,
// and their spans are carried back to the text as written. Elsewhere ，and ．are punctuation.
#ifndef QR_REDACTOR_RULES_FULL_WIDTH_H_
#define QR_REDACTOR_RULES_FULL_WIDTH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

// True when `text` holds a full-width digit or Latin letter.
bool has_full_width_alnum(std::string_view text);

// The character at `pos` of `text` as the number rules read it: an ASCII byte as it is, a
// full-width digit or letter as its ASCII form, a full-width comma or point between full-width
// digits as ',' or '.', anything else as '\0'. `pos` is where a character starts.
char ascii_reading_at(std::string_view text, std::size_t pos);

// The same for the character that ends at `pos`.
char ascii_reading_before(std::string_view text, std::size_t pos);

// A text with its full-width digits and letters, and the full-width commas and points between
// full-width digits, folded to ASCII. Each folded character is shorter by two bytes, so an offset
// in `text` is carried back by counting the folded characters before it.
class FoldedText {
 public:
  explicit FoldedText(std::string_view written);

  const std::string& text() const { return text_; }

  // The offset in the written text of `offset` in text(); a character boundary maps to the same
  // character's boundary.
  std::size_t written_offset(std::size_t offset) const;

 private:
  std::string text_;
  std::vector<std::size_t> folded_at_;  // offsets in text_ of the folded characters, ascending
};

}  // namespace qr

#endif  // QR_REDACTOR_RULES_FULL_WIDTH_H_
