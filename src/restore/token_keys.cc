// Minting's side of the token shapes: the keys of the tokens a text already shows, so that new
// tokens step over them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "domain/category.h"
#include "restore/token_forms.h"
#include "restore/token_stretch.h"

namespace qr {

void collect_token_keys(std::string_view text, TextSet& keys) {
  for_each_damaged_token(text, [&](const DamagedToken& token) {
    // Most shapes in ordinary text (a year after 于, an amount after 币) have no category code;
    // the key is written only for those that do.
    if (category_from_code_point(token.key.code)) keys.insert(key_text(token.key));
  });
}

void TokenKeySet::seal() {
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

bool TokenKeySet::contains(EntityCategory category, std::uint64_t number) const {
  // A counter past the 18 digits a key can hold is never taken.
  if (number >= (std::uint64_t{1} << 60)) return false;
  return std::binary_search(keys_.begin(), keys_.end(), pack(category, number));
}

bool TokenKeySet::contains_ascending(EntityCategory category, std::uint64_t number,
                                     std::size_t& hint) const {
  if (number >= (std::uint64_t{1} << 60)) return false;
  const std::uint64_t key = pack(category, number);
  if (hint == kNoHint) {
    hint =
        static_cast<std::size_t>(std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin());
  }
  while (hint < keys_.size() && keys_[hint] < key) ++hint;
  return hint < keys_.size() && keys_[hint] == key;
}

void collect_token_keys(std::string_view text, TokenKeySet& keys) {
  // The shapes of for_each_damaged_token, with the questions asked cheapest first: most digit
  // runs (dates, amounts, phone numbers) follow a character that is no category code, and
  // their value is never needed. What a found shape spans past its digits (blanks, a closing
  // bracket) holds no digit, so the search for the next run goes on from the digits' end.
  const std::size_t n = text.size();
  const token_forms_internal::Stretch s{reinterpret_cast<const unsigned char*>(text.data()), 0, n,
                                        n};
  int value = 0;
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t d = s.next_digit(pos);
    if (d >= n) break;
    std::size_t e = d;
    std::size_t digits = 0;
    while (e < n) {
      const std::size_t ascii_end = s.ascii_digits_end(e);
      digits += ascii_end - e;
      e = ascii_end;
      const std::size_t len = e < n ? s.digit_at(e, &value) : 0;
      if (len == 0) break;
      e += len;
      ++digits;
    }
    pos = e;
    if (digits > kMaxKeyDigits) continue;

    std::size_t code_end = d;
    while (std::size_t k = s.blank_before(code_end)) code_end -= k;
    const auto category = category_from_code_point(s.three_byte_before(code_end));
    if (!category) continue;

    if (digits < 2) {
      // A single digit counts only inside brackets, blanks allowed inside them.
      std::size_t before_open = code_end - 3;
      while (std::size_t k = s.blank_before(before_open)) before_open -= k;
      if (s.opening_before(before_open) == 0) continue;
      std::size_t close_at = e;
      while (std::size_t k = s.blank_at(close_at)) close_at += k;
      if (s.closing_at(close_at) == 0) continue;
    }
    std::uint64_t number = 0;
    for (std::size_t i = d; i < e;) {
      i += s.digit_at(i, &value);
      number = number * 10 + static_cast<std::uint64_t>(value);
    }
    keys.add(*category, number);
  }
}

}  // namespace qr
