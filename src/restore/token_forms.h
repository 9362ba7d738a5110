// The shapes a placeholder token takes in text: the exact shape the redaction writes, found
// exactly as the token scanner finds it, and the damaged shapes an outside service makes of it
// (other brackets or none, full-width digits, a dropped leading zero, blanks inside). Restore uses
// both; minting uses them to step over numbers the user's own text already shows in such a shape.
#ifndef QR_RESTORE_TOKEN_FORMS_H_
#define QR_RESTORE_TOKEN_FORMS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_set.h"
#include "domain/category.h"

namespace qr {

// A normalised key as numbers: the category character and the value of its digits. "人01",
// "人1" and "人 ０１" all give {人, 1}; its text (key_text) is "人01".
struct TokenNumber {
  char32_t code = 0;
  std::uint64_t number = 0;

  friend bool operator==(const TokenNumber&, const TokenNumber&) = default;
};

// The longest number a key keeps; longer digit runs are not tokens.
inline constexpr std::size_t kMaxKeyDigits = 18;

// One token-scanner match: the whole match and its inner part (category character, blanks,
// digits: the scanner's second group).
struct TokenMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t inner_start = 0;
  std::size_t inner_end = 0;
  // token_number of the inner part, when the search read it on the way (a category character
  // and at most 18 ASCII digits, as minted); otherwise `keyed` is false and nothing is known.
  bool keyed = false;
  TokenNumber key;
};

// The leftmost scanner match that starts at or after `from`. The same matches as running the
// scanner over the text from `from`, found without a regular-expression pass over plain text.
std::optional<TokenMatch> next_token_match(std::string_view text, std::size_t from);

// A damaged token: where it stands and its normalised key. A shape that kept only one of its
// brackets covers that bracket, so that nothing of the token is left beside what replaces it.
struct DamagedToken {
  std::size_t start = 0;
  std::size_t end = 0;
  TokenNumber key;
  // One of its edge brackets is a placeholder bracket (〔 〕 【 】): only such shapes, or whole
  // scanner matches, are taken for tokens when no entry knows them.
  bool placeholder_edge = false;
};

// The normalised key of a category character and a digit string (ASCII or full-width digits,
// White_Space between them allowed, at most 18 digits); nothing for other texts.
std::optional<TokenNumber> token_number(std::string_view inner);

// The key as minted tokens write it: the character and the number with at least two digits.
std::string key_text(TokenNumber key);

// The same as text: "人01", "人1", "人 ０１" all give "人01".
std::optional<std::string> normalised_token_key(std::string_view inner);

// Calls `on_token(const DamagedToken&)` for every damaged shape in `text`, left to right: a
// category-like character followed by digits, inside any pair of brackets (then one digit is
// enough), after an opening or before a closing bracket alone (the bracket is part of the shape),
// or without brackets (at least two digits in these two cases, so ordinary counts such as 3人
// or 人1 stay out). Exact scanner matches also have this shape; callers that want only the
// damaged ones look between scanner matches.
template <class F>
void for_each_damaged_token(std::string_view text, F&& on_token);

// The same inside [from, to) of `text`, as if that stretch were the whole text (positions stay
// those in `text`).
template <class F>
void for_each_damaged_token(std::string_view text, std::size_t from, std::size_t to, F&& on_token);

// Every scanner match, and every damaged shape in the text between them, left to right in one
// pass over `text`: the matches are next_token_match's from the end of the previous one, the
// damaged shapes for_each_damaged_token's over each stretch before a match and after the last.
// Calls `on_match(const TokenMatch&)` and `on_damaged(const DamagedToken&)`.
template <class OnMatch, class OnDamaged>
void for_each_token_shape(std::string_view text, OnMatch&& on_match, OnDamaged&& on_damaged);

// Adds the normalised key of every token shape in `text` (exact or damaged) whose character is
// a category code.
void collect_token_keys(std::string_view text, TextSet& keys);

// The keys minting steps over, as numbers rather than texts: a long document shows thousands of
// token-like shapes ("第12条" is one), and a string and a hash node for each cost more than the
// whole search. Each key is the category in the top four bits and the key's number (at most 18
// digits, below 2^60) under them, so equal keys are equal numbers exactly when their texts
// ("人01") are equal.
class TokenKeySet {
 public:
  void add(EntityCategory category, std::uint64_t number) {
    keys_.push_back(pack(category, number));
  }
  // Sorts and drops repeats: call after the last add and before the first look-up.
  void seal();
  bool contains(EntityCategory category, std::uint64_t number) const;
  // contains() for numbers asked in ascending order within a category, as a counter does:
  // `hint` (one per category, starting at kNoHint) remembers where the last answer was found,
  // so each key is passed over once instead of searched for again.
  static constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);
  bool contains_ascending(EntityCategory category, std::uint64_t number, std::size_t& hint) const;
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }

 private:
  static std::uint64_t pack(EntityCategory category, std::uint64_t number) {
    return (static_cast<std::uint64_t>(category_index(category)) << 60) | number;
  }
  std::vector<std::uint64_t> keys_;
};

// The same keys as collect_token_keys, into a TokenKeySet (still to be sealed).
void collect_token_keys(std::string_view text, TokenKeySet& keys);

// ---- implementation ---------------------------------------------------------------------------

namespace token_forms_internal {
// Finds the next damaged shape in [lo, hi) at or after `pos`; false when there is none.
bool next_damaged(std::string_view text, std::size_t lo, std::size_t hi, std::size_t& pos,
                  DamagedToken& out);

enum class Shape { none, match, damaged };
struct ShapeSearch {
  std::size_t pos = 0;  // where the search goes on
  std::size_t lo = 0;   // the end of the last scanner match: damaged shapes start from here
};
// Finds the next scanner match (into `match`) or damaged shape (into `damaged`) at or after
// `at.pos`.
Shape next_shape(std::string_view text, ShapeSearch& at, TokenMatch& match, DamagedToken& damaged);
}  // namespace token_forms_internal

template <class F>
void for_each_damaged_token(std::string_view text, std::size_t from, std::size_t to, F&& on_token) {
  std::size_t pos = from;
  DamagedToken found;
  while (token_forms_internal::next_damaged(text, from, to, pos, found)) on_token(found);
}

template <class OnMatch, class OnDamaged>
void for_each_token_shape(std::string_view text, OnMatch&& on_match, OnDamaged&& on_damaged) {
  token_forms_internal::ShapeSearch at;
  TokenMatch match;
  DamagedToken damaged;
  for (;;) {
    switch (token_forms_internal::next_shape(text, at, match, damaged)) {
      case token_forms_internal::Shape::none:
        return;
      case token_forms_internal::Shape::match:
        on_match(match);
        break;
      case token_forms_internal::Shape::damaged:
        on_damaged(damaged);
        break;
    }
  }
}

template <class F>
void for_each_damaged_token(std::string_view text, F&& on_token) {
  for_each_damaged_token(text, 0, text.size(), std::forward<F>(on_token));
}

}  // namespace qr

#endif  // QR_RESTORE_TOKEN_FORMS_H_
