// Leftmost-longest matching of UTF-8 patterns, one automaton step per character.
//
// Same semantics and results as LeftmostLongestMatcher (byte offsets, exact bytes), for
// patterns that are all valid UTF-8: such a pattern can only occur in a text at a character
// boundary and as whole characters, whatever invalid bytes the text holds elsewhere. Stepping
// by character instead of by byte saves the two states inside every CJK character, which on
// large dictionaries are each a cache miss.
#ifndef QR_REDACTOR_DICTIONARY_UTF8_AUTOMATON_H_
#define QR_REDACTOR_DICTIONARY_UTF8_AUTOMATON_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "redactor/dictionary/aho_corasick.h"

namespace qr {

class Utf8LeftmostLongestMatcher {
 public:
  // Fails when a pattern is not valid UTF-8, when memory runs out or when the automaton would
  // exceed 8 GiB. Empty patterns never match; of equal patterns the first keeps the index.
  static Result<Utf8LeftmostLongestMatcher> build(const std::vector<std::string_view>& patterns);

  // Matches in increasing start order, never overlapping; one pass from the text's end, as
  // LeftmostLongestMatcher does, with `work` counted the same way.
  std::vector<AcMatch> find_all(std::string_view text, std::size_t* work = nullptr) const;

  std::size_t state_count() const { return state_count_; }
  std::size_t memory_bytes() const;

 private:
  std::uint32_t symbol_before(const std::uint8_t* p, std::size_t end, std::size_t* len) const;
  std::uint32_t step(std::uint32_t s, std::uint32_t symbol, std::size_t& hops) const;

  // Character to symbol: symbols number the characters that occur in patterns from 1; every
  // other character, and every byte of an invalid sequence, is symbol 0.
  std::vector<std::uint16_t> page_of_block_;  // code point >> 8 -> page number, 0 = none
  std::vector<std::uint32_t> pages_;          // 256 symbols per page; page 0 is all zero
  std::size_t state_count_ = 1;
  // The root's transitions by symbol; other states are offsets of records in `nodes_`:
  //   [child count] [failure state] [depth in bytes] [out_len] [out_pattern]
  //   [child mask, 2 words: one hashed bit per child symbol]
  //   [child symbols, ascending...] [targets...]
  // Targets carry kEndsPattern when a pattern ends at them. out_len is 0 when none does.
  std::vector<std::uint32_t> root_row_;
  std::vector<std::uint32_t> nodes_;
  // Bytes that end a character leading somewhere from the root (the last character of some
  // pattern). At the root the search skips every byte not among them.
  std::array<bool, 256> ends_root_step_{};
  // The same bytes listed when there are at most four (a short dictionary), for a search
  // sixteen bytes at a time; count 0 when there are more.
  std::array<std::uint8_t, 4> root_step_bytes_{};
  std::uint8_t root_step_byte_count_ = 0;

  std::size_t skip_at_root(const std::uint8_t* bytes, std::size_t end) const;
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_UTF8_AUTOMATON_H_
