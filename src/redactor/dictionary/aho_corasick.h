// A multi-pattern byte matcher with leftmost-longest, non-overlapping semantics.
//
// Among all occurrences of the patterns, the one with the smallest start is reported, and among
// those starting there the longest; scanning then resumes at its end. Matching is on exact bytes:
// no case folding, no normalisation, no notion of words.
//
// The automaton is built over the reversed patterns and reads the text from its end: after the
// byte at position i, the longest pattern output there is the longest pattern starting at i.
// Those starts, one per position at most, then give the leftmost-longest matches in one greedy
// walk, so nothing is ever read twice, however long the patterns (a forward automaton would have
// to look ahead past a short match for a longer one and read that stretch again).
//
// It is an Aho-Corasick trie with failure links, packed so that one step usually
// touches one cache line: states with many children (the root and the states inside the first
// character of a CJK term) get a full transition row over byte classes, all other states keep
// their few children in a short list and fall back along their failure link. A transition also
// says whether its target ends a pattern, so the hot loop reads nothing else.
#ifndef QR_REDACTOR_DICTIONARY_AHO_CORASICK_H_
#define QR_REDACTOR_DICTIONARY_AHO_CORASICK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qr {

struct AcMatch {
  std::uint32_t pattern = 0;  // index into the pattern list the automaton was built from
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive

  friend bool operator==(const AcMatch&, const AcMatch&) = default;
};

// The greedy choice over the longest pattern starting at each position, given in decreasing
// start order (at most one per start): the leftmost, then on from its end.
std::vector<AcMatch> leftmost_longest(const std::vector<AcMatch>& starts_descending);

class LeftmostLongestMatcher {
 public:
  // States with at least this many children get a full transition row (the root always does):
  // the states inside the first character of CJK terms have up to 64 children.
  static constexpr std::size_t kRowMinChildren = 9;

  // Builds over `patterns` in order. Empty patterns never match; of equal patterns the first
  // keeps the index. Fails only when memory runs out or the automaton would exceed 8 GiB.
  // `row_min_children` only changes speed and size; tests vary it to cover both layouts.
  static Result<LeftmostLongestMatcher> build(const std::vector<std::string_view>& patterns,
                                              std::size_t row_min_children = kRowMinChildren);

  // Matches in increasing start order, never overlapping. One pass over the text, linear in its
  // length plus the matches whatever the patterns; `work`, when given, receives the number of
  // automaton steps and failure hops taken plus the candidate starts recorded.
  std::vector<AcMatch> find_all(std::string_view text, std::size_t* work = nullptr) const;

  std::size_t state_count() const { return state_count_; }
  std::size_t memory_bytes() const { return sizeof(*this) + nodes_.capacity() * 4; }

 private:
  std::uint32_t step(std::uint32_t s, std::uint8_t cls, std::size_t& hops) const;
  std::uint32_t meta(std::uint32_t s) const;

  std::array<std::uint8_t, 256> class_of_{};
  std::uint32_t class_count_ = 1;
  std::size_t state_count_ = 1;
  // A state is the offset of its record in `nodes_`; the root is 0. Records of rowed states
  // come first, up to `rows_end_`:
  //   rowed:  [target by class...] [depth] [out_len out_pattern]
  //   listed: [child count] [failure state] [child classes, 4 per word...] [targets...] [depth]
  //           [out_len out_pattern]
  // A target is a state with kEndsPattern set when a pattern ends there; out_len and out_pattern
  // (the longest pattern ending at that state, itself or along its failure links) are only
  // present in such states.
  std::uint32_t rows_end_ = 0;
  std::vector<std::uint32_t> nodes_;
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_AHO_CORASICK_H_
