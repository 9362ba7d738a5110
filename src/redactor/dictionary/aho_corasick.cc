#include "redactor/dictionary/aho_corasick.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace qr {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kEndsPattern = std::uint32_t{1} << 31;
constexpr std::uint32_t kStateMask = kEndsPattern - 1;
constexpr std::size_t kRowBudgetWords = std::size_t{1} << 22;

constexpr std::uint32_t class_words(std::uint32_t n) { return (n + 3) / 4; }

// The trie as it grows: children as singly linked sibling lists, except the root's, which are
// indexed by class because every pattern passes through them.
struct Trie {
  std::vector<std::uint32_t> root_child;  // by class; 0 = none
  std::vector<std::uint32_t> first_child{0};
  std::vector<std::uint32_t> next_sibling{0};
  std::vector<std::uint8_t> cls{0};
  std::vector<std::uint32_t> pattern{kNone};

  std::uint32_t child(std::uint32_t s, std::uint8_t c) const {
    if (s == 0) return root_child[c];
    for (std::uint32_t t = first_child[s]; t != 0; t = next_sibling[t]) {
      if (cls[t] == c) return t;
    }
    return 0;
  }

  std::uint32_t add_child(std::uint32_t s, std::uint8_t c) {
    const auto t = static_cast<std::uint32_t>(cls.size());
    cls.push_back(c);
    pattern.push_back(kNone);
    first_child.push_back(0);
    if (s == 0) {
      root_child[c] = t;
      next_sibling.push_back(0);
    } else {
      next_sibling.push_back(first_child[s]);
      first_child[s] = t;
    }
    return t;
  }
};

// The automaton with states numbered breadth first, as used while building: a state's failure
// target, always shallower, is then numbered before it.
struct Numbered {
  std::vector<std::uint32_t> root_row;  // by class
  std::vector<std::uint32_t> child_begin, child_target, fail, depth, out_len, out_pattern;
  std::vector<std::uint8_t> child_class;

  std::uint32_t size() const { return static_cast<std::uint32_t>(depth.size()); }
  std::uint32_t children(std::uint32_t s) const { return child_begin[s + 1] - child_begin[s]; }

  std::uint32_t next(std::uint32_t s, std::uint8_t c) const {
    for (;;) {
      if (s == 0) return root_row[c];
      for (std::uint32_t k = child_begin[s]; k < child_begin[s + 1]; ++k) {
        if (child_class[k] == c) return child_target[k];
      }
      s = fail[s];
    }
  }
};

Numbered number_breadth_first(const Trie& trie, std::uint32_t k) {
  const auto n = static_cast<std::uint32_t>(trie.cls.size());
  Numbered a;
  std::vector<std::uint32_t> order;  // trie state by number
  order.reserve(n);
  order.push_back(0);
  a.child_begin.reserve(n + 1);
  a.child_class.reserve(n - 1);
  a.child_target.reserve(n - 1);
  a.depth.assign(n, 0);
  std::vector<std::pair<std::uint8_t, std::uint32_t>> kids;  // class, trie state
  for (std::uint32_t s = 0; s < n; ++s) {
    kids.clear();
    if (s == 0) {
      for (std::uint32_t c = 0; c < k; ++c) {
        if (trie.root_child[c] != 0)
          kids.emplace_back(static_cast<std::uint8_t>(c), trie.root_child[c]);
      }
    } else {
      for (std::uint32_t t = trie.first_child[order[s]]; t != 0; t = trie.next_sibling[t]) {
        kids.emplace_back(trie.cls[t], t);
      }
      std::sort(kids.begin(), kids.end());
    }
    a.child_begin.push_back(static_cast<std::uint32_t>(a.child_class.size()));
    for (const auto& [c, t] : kids) {
      a.depth[order.size()] = a.depth[s] + 1;
      a.child_class.push_back(c);
      a.child_target.push_back(static_cast<std::uint32_t>(order.size()));
      order.push_back(t);
    }
  }
  a.child_begin.push_back(static_cast<std::uint32_t>(a.child_class.size()));

  a.root_row.assign(k, 0);
  for (std::uint32_t j = a.child_begin[0]; j < a.child_begin[1]; ++j) {
    a.root_row[a.child_class[j]] = a.child_target[j];
  }
  a.fail.assign(n, 0);
  a.out_len.assign(n, 0);
  a.out_pattern.assign(n, kNone);
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t j = a.child_begin[s]; j < a.child_begin[s + 1]; ++j) {
      const std::uint32_t t = a.child_target[j];
      const std::uint32_t f = s == 0 ? 0 : a.next(a.fail[s], a.child_class[j]);
      a.fail[t] = f;
      if (const std::uint32_t p = trie.pattern[order[t]]; p != kNone) {
        a.out_len[t] = a.depth[t];
        a.out_pattern[t] = p;
      } else {
        a.out_len[t] = a.out_len[f];
        a.out_pattern[t] = a.out_pattern[f];
      }
    }
  }
  return a;
}

}  // namespace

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
    if (total >= kStateMask / 8 || patterns.size() >= kNone) return Err("词库过大");
    const auto used_count = static_cast<std::uint32_t>(std::count(used.begin(), used.end(), true));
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

    Trie trie;
    trie.root_child.assign(k, 0);
    for (std::uint32_t i = 0; i < patterns.size(); ++i) {
      if (patterns[i].empty()) continue;
      // Reversed: the search reads the text from its end (see find_all).
      std::uint32_t s = 0;
      for (auto it = patterns[i].rbegin(); it != patterns[i].rend(); ++it) {
        const std::uint8_t c = m.class_of_[static_cast<std::uint8_t>(*it)];
        const std::uint32_t t = trie.child(s, c);
        s = t != 0 ? t : trie.add_child(s, c);
      }
      if (trie.pattern[s] == kNone) trie.pattern[s] = i;
    }
    const Numbered a = number_breadth_first(trie, k);
    trie = Trie{};
    const std::uint32_t n = a.size();
    m.state_count_ = n;

    // Lay out the records: rowed states first.
    std::vector<bool> rowed(n, false);
    std::size_t row_words = 0;
    for (std::uint32_t s = 0; s < n; ++s) {
      if (s == 0 || (a.children(s) >= row_min_children && row_words + k <= kRowBudgetWords)) {
        rowed[s] = true;
        row_words += k;
      }
    }
    std::vector<std::uint32_t> offset(n);
    std::size_t words = 0;
    for (const bool pass_rowed : {true, false}) {
      for (std::uint32_t s = 0; s < n; ++s) {
        if (rowed[s] != pass_rowed) continue;
        offset[s] = static_cast<std::uint32_t>(words);
        const std::uint32_t c = a.children(s);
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
        for (std::uint32_t cls = 0; cls < k; ++cls) {
          *r++ = target(a.next(s, static_cast<std::uint8_t>(cls)));
        }
      } else {
        r[0] = c;
        r[1] = offset[a.fail[s]];
        auto* classes = reinterpret_cast<std::uint8_t*>(r + 2);
        for (std::uint32_t j = 0; j < c; ++j) classes[j] = a.child_class[begin + j];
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
    if (t & kEndsPattern) {
      const std::uint32_t md = meta(s);
      starts.push_back(AcMatch{nodes_[md + 2], i, i + nodes_[md + 1]});
    }
  }
  if (work != nullptr) *work = steps + starts.size();
  return leftmost_longest(starts);
}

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
