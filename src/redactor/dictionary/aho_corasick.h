// A multi-pattern byte matcher with leftmost-longest, non-overlapping semantics.
//
// Among all occurrences of the patterns, the one with the smallest start is reported, and among
// those starting there the longest; scanning then resumes at its end. Matching is on exact bytes:
// no case folding, no normalisation, no notion of words.
//
// The automaton is an Aho-Corasick trie with failure links. The states nearest the root, where a
// search spends nearly all its time, get full transition rows over byte classes (a DFA); deeper
// states keep only their children and fall back along failure links, which bounds memory for
// large dictionaries.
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

class LeftmostLongestMatcher {
 public:
  // Default cap on dense transition entries (4 bytes each).
  static constexpr std::size_t kDefaultDenseBudget = std::size_t{1} << 16;

  // Builds over `patterns` in order. Empty patterns never match; of equal patterns the first
  // keeps the index. Fails only when memory runs out or the patterns exceed 4 GiB in total.
  static Result<LeftmostLongestMatcher> build(const std::vector<std::string_view>& patterns,
                                              std::size_t dense_budget = kDefaultDenseBudget);

  // Matches in increasing start order, never overlapping.
  std::vector<AcMatch> find_all(std::string_view text) const;

  std::size_t state_count() const { return depth_.size(); }
  std::size_t memory_bytes() const;

 private:
  std::uint32_t next(std::uint32_t s, std::uint8_t cls) const;

  std::array<std::uint8_t, 256> class_of_{};
  std::uint32_t class_count_ = 1;
  std::uint32_t dense_count_ = 0;     // states [0, dense_count_) have rows in dense_
  std::vector<std::uint32_t> dense_;  // row-major, class_count_ entries per state
  // Children of state s, sorted by class: child_class_/child_target_[child_begin_[s] ...
  // child_begin_[s + 1]).
  std::vector<std::uint32_t> child_begin_;
  std::vector<std::uint8_t> child_class_;
  std::vector<std::uint32_t> child_target_;
  std::vector<std::uint32_t> fail_;
  std::vector<std::uint32_t> depth_;
  // Longest pattern that ends at this state (the state's own, or one along its failure links):
  // its length (0 for none) and index.
  std::vector<std::uint32_t> out_len_;
  std::vector<std::uint32_t> out_pattern_;
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_AHO_CORASICK_H_
