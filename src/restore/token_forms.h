// The shapes a placeholder token takes in text: the exact shape the redaction writes, found
// exactly as the token scanner finds it, and the damaged shapes an outside service makes of it
// (other brackets or none, full-width digits, a dropped leading zero, blanks inside). Restore uses
// both; minting uses them to step over numbers the user's own text already shows in such a shape.
#ifndef QR_RESTORE_TOKEN_FORMS_H_
#define QR_RESTORE_TOKEN_FORMS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "redactor/rules/text_set.h"

namespace qr {

// One token-scanner match: the whole match and its inner part (category character, blanks,
// digits: the scanner's second group).
struct TokenMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t inner_start = 0;
  std::size_t inner_end = 0;
};

// The leftmost scanner match that starts at or after `from`. The same matches as running the
// scanner over the text from `from`, found without a regular-expression pass over plain text.
std::optional<TokenMatch> next_token_match(std::string_view text, std::size_t from);

// A damaged token: where it stands and its normalised key.
struct DamagedToken {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string key;
};

// The normalised key of a category character and a digit string (ASCII or full-width digits,
// blanks in between allowed): the character and the number written with at least two digits,
// as minted tokens write it. "人01", "人1", "人 ０１" all give "人01". Nothing for other texts.
std::optional<std::string> normalised_token_key(std::string_view inner);

// Calls `on_token(const DamagedToken&)` for every damaged shape in `text`, left to right: a
// category-like character followed by digits, inside any pair of brackets (then one digit is
// enough) or without brackets (then at least two digits, so ordinary counts such as 3人 or 人1
// stay out). Exact scanner matches also have this shape; callers that want only the damaged
// ones look between scanner matches.
template <class F>
void for_each_damaged_token(std::string_view text, F&& on_token);

// Adds the normalised key of every token shape in `text` (exact or damaged) whose character is
// a category code.
void collect_token_keys(std::string_view text, TextSet& keys);

// ---- implementation ---------------------------------------------------------------------------

namespace token_forms_internal {
// Finds the next damaged shape at or after `pos`; false when there is none.
bool next_damaged(std::string_view text, std::size_t& pos, DamagedToken& out);
}  // namespace token_forms_internal

template <class F>
void for_each_damaged_token(std::string_view text, F&& on_token) {
  std::size_t pos = 0;
  DamagedToken found;
  while (token_forms_internal::next_damaged(text, pos, found)) on_token(found);
}

}  // namespace qr

#endif  // QR_RESTORE_TOKEN_FORMS_H_
