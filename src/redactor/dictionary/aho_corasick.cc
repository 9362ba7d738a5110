#include "redactor/dictionary/aho_corasick.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace qr {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The trie as it grows: children as singly linked sibling lists, except the root's, which are
// indexed by class because nearly every pattern passes through them.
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

}  // namespace

inline std::uint32_t LeftmostLongestMatcher::next(std::uint32_t s, std::uint8_t c) const {
  for (;;) {
    if (s < dense_count_) return dense_[std::size_t{s} * class_count_ + c];
    const std::uint32_t end = child_begin_[s + 1];
    for (std::uint32_t k = child_begin_[s]; k < end; ++k) {
      if (child_class_[k] == c) return child_target_[k];
    }
    s = fail_[s];
  }
}

Result<LeftmostLongestMatcher> LeftmostLongestMatcher::build(
    const std::vector<std::string_view>& patterns, std::size_t dense_budget) {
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
    if (total >= kNone - 1 || patterns.size() >= kNone) {
      return Err("词库过大");
    }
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
      std::uint32_t s = 0;
      for (const char ch : patterns[i]) {
        const std::uint8_t c = m.class_of_[static_cast<std::uint8_t>(ch)];
        const std::uint32_t t = trie.child(s, c);
        s = t != 0 ? t : trie.add_child(s, c);
      }
      if (trie.pattern[s] == kNone) trie.pattern[s] = i;
    }

    // Renumber breadth first, so that shallow states have small numbers: the dense rows then
    // cover exactly the states nearest the root, and a state's failure target (always
    // shallower) is numbered before it.
    const auto n = static_cast<std::uint32_t>(trie.cls.size());
    std::vector<std::uint32_t> order;  // old number by new number
    order.reserve(n);
    order.push_back(0);
    m.child_begin_.reserve(n + 1);
    m.child_class_.reserve(n - 1);
    m.child_target_.reserve(n - 1);
    m.depth_.assign(n, 0);
    std::vector<std::pair<std::uint8_t, std::uint32_t>> kids;  // class, old number
    for (std::uint32_t s = 0; s < n; ++s) {
      kids.clear();
      const std::uint32_t old = order[s];
      if (old == 0) {
        for (std::uint32_t c = 0; c < k; ++c) {
          if (trie.root_child[c] != 0) kids.emplace_back(c, trie.root_child[c]);
        }
      } else {
        for (std::uint32_t t = trie.first_child[old]; t != 0; t = trie.next_sibling[t]) {
          kids.emplace_back(trie.cls[t], t);
        }
        std::sort(kids.begin(), kids.end());
      }
      m.child_begin_.push_back(static_cast<std::uint32_t>(m.child_class_.size()));
      for (const auto& [c, t] : kids) {
        m.depth_[order.size()] = m.depth_[s] + 1;
        m.child_class_.push_back(c);
        m.child_target_.push_back(static_cast<std::uint32_t>(order.size()));
        order.push_back(t);
      }
    }
    m.child_begin_.push_back(static_cast<std::uint32_t>(m.child_class_.size()));

    m.dense_count_ =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(dense_budget / k, 1, std::size_t{n}));
    m.dense_.assign(std::size_t{m.dense_count_} * k, 0);
    m.fail_.assign(n, 0);
    m.out_len_.assign(n, 0);
    m.out_pattern_.assign(n, kNone);
    for (std::uint32_t s = 0; s < n; ++s) {
      const std::uint32_t begin = m.child_begin_[s], end = m.child_begin_[s + 1];
      for (std::uint32_t j = begin; j < end; ++j) {
        const std::uint32_t t = m.child_target_[j];
        m.fail_[t] = s == 0 ? 0 : m.next(m.fail_[s], m.child_class_[j]);
        if (const std::uint32_t p = trie.pattern[order[t]]; p != kNone) {
          m.out_len_[t] = m.depth_[t];
          m.out_pattern_[t] = p;
        } else {
          m.out_len_[t] = m.out_len_[m.fail_[t]];
          m.out_pattern_[t] = m.out_pattern_[m.fail_[t]];
        }
      }
      if (s < m.dense_count_) {
        std::uint32_t* row = &m.dense_[std::size_t{s} * k];
        if (s != 0) {
          const std::uint32_t* fail_row = &m.dense_[std::size_t{m.fail_[s]} * k];
          std::copy(fail_row, fail_row + k, row);
        }
        for (std::uint32_t j = begin; j < end; ++j) row[m.child_class_[j]] = m.child_target_[j];
      }
    }
    return m;
  } catch (const std::bad_alloc&) {
    return Err("内存不足");
  } catch (const std::length_error&) {
    return Err("内存不足");
  }
}

std::vector<AcMatch> LeftmostLongestMatcher::find_all(std::string_view text) const {
  std::vector<AcMatch> matches;
  if (depth_.size() <= 1) return matches;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    // Run until some pattern ends.
    std::uint32_t s = 0;
    std::size_t i = pos;
    while (i < n) {
      s = next(s, class_of_[bytes[i++]]);
      if (out_len_[s] != 0) break;
    }
    if (out_len_[s] == 0) break;
    AcMatch best{out_pattern_[s], i - out_len_[s], i};
    // Look further while a match could still start at or before the best start: no match
    // ending later can start before the start of the current state's string, i - depth.
    while (i < n) {
      s = next(s, class_of_[bytes[i++]]);
      if (i - depth_[s] > best.start) break;
      // At an equal start a later end is longer.
      if (const std::uint32_t len = out_len_[s]; len != 0 && i - len <= best.start) {
        best = AcMatch{out_pattern_[s], i - len, i};
      }
    }
    matches.push_back(best);
    pos = best.end;
  }
  return matches;
}

std::size_t LeftmostLongestMatcher::memory_bytes() const {
  return sizeof(*this) + dense_.capacity() * 4 + child_begin_.capacity() * 4 +
         child_class_.capacity() + child_target_.capacity() * 4 + fail_.capacity() * 4 +
         depth_.capacity() * 4 + out_len_.capacity() * 4 + out_pattern_.capacity() * 4;
}

}  // namespace qr
