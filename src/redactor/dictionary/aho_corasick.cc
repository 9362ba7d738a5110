/*
 * Finds dictionary patterns in a text, taking the leftmost match and the longest at each start,
 * without overlaps. The build step maps bytes to classes, puts the reversed patterns in a trie and
 * packs its automaton into one word array, nodes_. The search walks the text backwards through
 * that array, then a forward pass picks the matches to keep. A state is the offset of its record
 * in nodes_, so the layout written by build and the reads in step and meta must change together.
 */
#include "redactor/dictionary/aho_corasick.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "redactor/dictionary/pattern_trie.h"

namespace qr {
namespace {

// A transition word holds the target's offset in its low 31 bits and, in the top bit, whether a
// pattern ends there.
constexpr std::uint32_t kEndsPattern = std::uint32_t{1} << 31;
constexpr std::uint32_t kStateMask = kEndsPattern - 1;
// Caps the full rows at 4,194,304 words, which is 16 MiB.
constexpr std::size_t kRowBudgetWords = std::size_t{1} << 22;

// Classes are packed four to a word, rounded up: 5 children take 2 words.
constexpr std::uint32_t class_words(std::uint32_t n) { return (n + 3) / 4; }

}  // namespace

// A rowed state answers with one lookup. A sparse one scans its child classes and, on a miss,
// retries from its fail state; this ends because the root always has a row. The result may carry
// kEndsPattern, so mask it before using it as a state.
inline std::uint32_t LeftmostLongestMatcher::step(std::uint32_t s, std::uint8_t c,
                                                  std::size_t& hops) const {
  for (;;) {
    ++hops;
    if (s < rows_end_) return nodes_[s + c];
    const std::uint32_t* r = &nodes_[s];
    const std::uint32_t n = r[0];
    const auto* classes = reinterpret_cast<const std::uint8_t*>(r + 2);
    for (std::uint32_t k = 0; k < n; ++k) {
      if (classes[k] == c) return r[2 + class_words(n) + k];
    }
    s = r[1];
  }
}

// Gives the index of the depth word. The pattern length and number follow it only in states that
// end a pattern, so check the flag before reading them.
inline std::uint32_t LeftmostLongestMatcher::meta(std::uint32_t s) const {
  if (s < rows_end_) return s + class_count_;
  const std::uint32_t n = nodes_[s];
  return s + 2 + class_words(n) + n;
}

Result<LeftmostLongestMatcher> LeftmostLongestMatcher::build(
    const std::vector<std::string_view>& patterns, std::size_t row_min_children) {
  try {
    LeftmostLongestMatcher m;

    // Byte classes: every byte that occurs in a pattern gets its own class; all other bytes
    // share class 0, on which every state behaves alike.
    std::array<bool, 256> used{};
    std::uint64_t total = 0;
    for (const auto p : patterns) {
      total += p.size();
      for (const char ch : p) used[static_cast<std::uint8_t>(ch)] = true;
    }
    // Keeps the state count well within 32 bits and every pattern index different from kNoPattern.
    if (total >= kStateMask / 8 || patterns.size() >= kNoPattern) return Err("词库过大");
    const auto used_count = static_cast<std::uint32_t>(std::count(used.begin(), used.end(), true));
    // With all 256 bytes in use, no class is left to share, and numbering from 1 would overflow a
    // byte. Otherwise "ab" alone gives a=1, b=2 and a class count of 3.
    if (used_count == 256) {
      for (int b = 0; b < 256; ++b) m.class_of_[b] = static_cast<std::uint8_t>(b);
      m.class_count_ = 256;
    } else {
      m.class_count_ = 1;
      for (int b = 0; b < 256; ++b) {
        m.class_of_[b] = used[b] ? static_cast<std::uint8_t>(m.class_count_++) : 0;
      }
    }
    const std::uint32_t k = m.class_count_;

    PatternTrie<std::uint8_t> trie;
    trie.root_child.assign(k, 0);
    for (std::uint32_t i = 0; i < patterns.size(); ++i) {
      // Skipped patterns still use up their index, so reported numbers match the caller's list.
      if (patterns[i].empty()) continue;
      // Reversed: the search reads the text from its end (see find_all).
      std::uint32_t s = 0;
      for (auto it = patterns[i].rbegin(); it != patterns[i].rend(); ++it) {
        s = trie.step_or_add(s, m.class_of_[static_cast<std::uint8_t>(*it)]);
      }
      trie.end_pattern(s, i);
    }
    const NumberedTrie<std::uint8_t> a =
        number_breadth_first(trie, k, [](std::uint8_t) { return 1u; });
    trie = {};
    const std::uint32_t n = a.size();
    m.state_count_ = n;

    // Lay out the records: rowed states first.
    std::vector<bool> rowed(n, false);
    std::size_t row_words = 0;
    for (std::uint32_t s = 0; s < n; ++s) {
      // The root gets a row whatever the budget, since step relies on it to stop. Breadth-first
      // numbering offers the remaining budget to shallow states first.
      if (s == 0 || (a.children(s) >= row_min_children && row_words + k <= kRowBudgetWords)) {
        rowed[s] = true;
        row_words += k;
      }
    }
    std::vector<std::uint32_t> offset(n);
    std::size_t words = 0;
    // Placing rowed records first lets one comparison with rows_end_ tell the two layouts apart.
    for (const bool pass_rowed : {true, false}) {
      for (std::uint32_t s = 0; s < n; ++s) {
        if (rowed[s] != pass_rowed) continue;
        offset[s] = static_cast<std::uint32_t>(words);
        const std::uint32_t c = a.children(s);
        // A sparse state with 5 children that ends a pattern takes 2 + 2 + 5 + 1 + 2 = 12 words.
        words += (rowed[s] ? k : 2 + class_words(c) + c) + 1 + (a.out_len[s] != 0 ? 2 : 0);
        if (words > kStateMask) return Err("词库过大");
      }
      if (pass_rowed) m.rows_end_ = static_cast<std::uint32_t>(words);
    }

    auto target = [&](std::uint32_t t) {
      return offset[t] | (a.out_len[t] != 0 ? kEndsPattern : 0);
    };
    m.nodes_.assign(words, 0);
    for (std::uint32_t s = 0; s < n; ++s) {
      std::uint32_t* r = &m.nodes_[offset[s]];
      const std::uint32_t begin = a.child_begin[s], c = a.children(s);
      if (rowed[s]) {
        // Each class gets its final target, including those without a child, so a rowed state
        // never follows a fail link.
        for (std::uint32_t cls = 0; cls < k; ++cls) {
          *r++ = target(a.next(s, static_cast<std::uint8_t>(cls)));
        }
      } else {
        r[0] = c;
        // Stored without the flag, because step uses it directly as an offset.
        r[1] = offset[a.fail[s]];
        auto* classes = reinterpret_cast<std::uint8_t*>(r + 2);
        for (std::uint32_t j = 0; j < c; ++j) classes[j] = a.child_symbol[begin + j];
        r += 2 + class_words(c);
        for (std::uint32_t j = 0; j < c; ++j) *r++ = target(a.child_target[begin + j]);
      }
      *r++ = a.depth[s];
      if (a.out_len[s] != 0) {
        *r++ = a.out_len[s];
        *r++ = a.out_pattern[s];
      }
    }
    return m;
  } catch (const std::bad_alloc&) {
    return Err("内存不足");
  } catch (const std::length_error&) {
    return Err("内存不足");
  }
}

std::vector<AcMatch> LeftmostLongestMatcher::find_all(std::string_view text,
                                                      std::size_t* work) const {
  std::vector<AcMatch> matches;
  // With the root alone, as when every pattern is empty, nothing can match.
  if (state_count_ <= 1) return matches;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // Right to left over the reversed patterns: after reading the byte at i, the state's longest
  // output is the longest pattern that starts at i. Each start is recorded once, so the work is
  // one automaton pass however long the patterns are.
  std::vector<AcMatch> starts;
  std::uint32_t s = 0;
  std::size_t steps = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    const std::uint32_t t = step(s, class_of_[bytes[i]], steps);
    s = t & kStateMask;
    // For "ab" and "abc" in "xabc", the flag appears after reading c, b, a at i = 1, and the
    // longer pattern is recorded as 1 to 4.
    if (t & kEndsPattern) {
      const std::uint32_t md = meta(s);
      starts.push_back(AcMatch{nodes_[md + 2], i, i + nodes_[md + 1]});
    }
  }
  if (work != nullptr) *work = steps + starts.size();
  return leftmost_longest(starts);
}

// Needs starts in strictly descending order, one per position, and walks them from the back. Spans
// 3-5, 1-4, 0-2 give 0-2 and 3-5: 1-4 begins before 2 and is dropped. A match starting exactly at
// the previous end is kept.
std::vector<AcMatch> leftmost_longest(const std::vector<AcMatch>& starts_descending) {
  std::vector<AcMatch> matches;
  std::size_t pos = 0;
  for (auto it = starts_descending.rbegin(); it != starts_descending.rend(); ++it) {
    if (it->start < pos) continue;
    matches.push_back(*it);
    pos = it->end;
  }
  return matches;
}

}  // namespace qr
