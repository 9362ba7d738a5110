// The trie both dictionary automata grow from their reversed patterns, and its numbering into
// an Aho-Corasick automaton: states breadth first, failure links, the longest pattern that ends
// at each state. The byte matcher (aho_corasick.h) and the character matcher
// (utf8_automaton.h) differ only in what a symbol is, a byte class or a character, and in how
// many bytes one spans; what each packs for its search stays in its own file, since that is
// where their speed comes from.
#ifndef QR_REDACTOR_DICTIONARY_PATTERN_TRIE_H_
#define QR_REDACTOR_DICTIONARY_PATTERN_TRIE_H_

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace qr {

inline constexpr std::uint32_t kNoPattern = std::numeric_limits<std::uint32_t>::max();

// The trie as it grows: children as singly linked sibling lists, except the root's, which are
// indexed by symbol because every pattern passes through them. State 0 is the root; a child
// index of 0 means none. `root_child` must hold a place for every symbol added.
template <class Symbol>
struct PatternTrie {
  std::vector<std::uint32_t> root_child;
  std::vector<std::uint32_t> first_child{0}, next_sibling{0};
  std::vector<Symbol> symbol{0};
  std::vector<std::uint32_t> pattern{kNoPattern};  // the first pattern ending here

  std::uint32_t state_count() const { return static_cast<std::uint32_t>(symbol.size()); }

  void reserve(std::size_t states) {
    first_child.reserve(states);
    next_sibling.reserve(states);
    symbol.reserve(states);
    pattern.reserve(states);
  }

  std::uint32_t child(std::uint32_t s, Symbol c) const {
    if (s == 0) return root_child[c];
    for (std::uint32_t t = first_child[s]; t != 0; t = next_sibling[t]) {
      if (symbol[t] == c) return t;
    }
    return 0;
  }

  // The child of `s` by `c`, added when missing.
  std::uint32_t step_or_add(std::uint32_t s, Symbol c) {
    if (const std::uint32_t t = child(s, c); t != 0) return t;
    const auto t = static_cast<std::uint32_t>(symbol.size());
    symbol.push_back(c);
    pattern.push_back(kNoPattern);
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

  // Marks `s` as the end of pattern `index`, unless an equal pattern before it already ends
  // there (of equal patterns the first keeps the index).
  void end_pattern(std::uint32_t s, std::uint32_t index) {
    if (pattern[s] == kNoPattern) pattern[s] = index;
  }
};

// The automaton with states numbered breadth first, as used while building: a state's failure
// target, always shallower, is numbered before it. The children of a state are consecutive and
// sorted by symbol.
template <class Symbol>
struct NumberedTrie {
  std::vector<std::uint32_t> root_row;  // by symbol
  std::vector<std::uint32_t> child_begin, child_target, fail, depth, out_len, out_pattern;
  std::vector<Symbol> child_symbol;

  std::uint32_t size() const { return static_cast<std::uint32_t>(depth.size()); }
  std::uint32_t children(std::uint32_t s) const { return child_begin[s + 1] - child_begin[s]; }

  // The state after `c` from `s`, following failure links (the full transition function).
  std::uint32_t next(std::uint32_t s, Symbol c) const {
    for (;;) {
      if (s == 0) return root_row[c];
      const auto first = child_symbol.begin() + child_begin[s];
      const auto last = child_symbol.begin() + child_begin[s + 1];
      const auto it = std::lower_bound(first, last, c);
      if (it != last && *it == c) return child_target[it - child_symbol.begin()];
      s = fail[s];
    }
  }
};

// Numbers the trie of `symbols` symbols breadth first and links each state to its failure target
// and to the longest pattern ending there (out_len 0 and kNoPattern when none does).
// `bytes_of(symbol)` is how many text bytes a symbol spans, so depths and out_len are in bytes.
template <class Symbol, class BytesOf>
NumberedTrie<Symbol> number_breadth_first(const PatternTrie<Symbol>& trie, std::uint32_t symbols,
                                          BytesOf&& bytes_of) {
  const std::uint32_t n = trie.state_count();
  NumberedTrie<Symbol> a;
  std::vector<std::uint32_t> order;  // trie state by number
  order.reserve(n);
  order.push_back(0);
  a.child_begin.reserve(n + 1);
  a.child_symbol.reserve(n - 1);
  a.child_target.reserve(n - 1);
  a.depth.assign(n, 0);
  std::vector<std::pair<Symbol, std::uint32_t>> kids;  // symbol, trie state
  for (std::uint32_t s = 0; s < n; ++s) {
    kids.clear();
    if (s == 0) {
      for (std::uint32_t c = 0; c < symbols; ++c) {
        if (trie.root_child[c] != 0) kids.emplace_back(static_cast<Symbol>(c), trie.root_child[c]);
      }
    } else {
      for (std::uint32_t t = trie.first_child[order[s]]; t != 0; t = trie.next_sibling[t]) {
        kids.emplace_back(trie.symbol[t], t);
      }
      std::sort(kids.begin(), kids.end());
    }
    a.child_begin.push_back(static_cast<std::uint32_t>(a.child_symbol.size()));
    for (const auto& [c, t] : kids) {
      a.depth[order.size()] = a.depth[s] + bytes_of(c);
      a.child_symbol.push_back(c);
      a.child_target.push_back(static_cast<std::uint32_t>(order.size()));
      order.push_back(t);
    }
  }
  a.child_begin.push_back(static_cast<std::uint32_t>(a.child_symbol.size()));
  assert(order.size() == n);  // every trie state numbered once

  a.root_row.assign(symbols, 0);
  for (std::uint32_t j = a.child_begin[0]; j < a.child_begin[1]; ++j) {
    a.root_row[a.child_symbol[j]] = a.child_target[j];
  }
  a.fail.assign(n, 0);
  a.out_len.assign(n, 0);
  a.out_pattern.assign(n, kNoPattern);
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t j = a.child_begin[s]; j < a.child_begin[s + 1]; ++j) {
      const std::uint32_t t = a.child_target[j];
      const std::uint32_t f = s == 0 ? 0 : a.next(a.fail[s], a.child_symbol[j]);
      assert(f < t);  // shallower, so numbered (and linked) before
      a.fail[t] = f;
      if (const std::uint32_t p = trie.pattern[order[t]]; p != kNoPattern) {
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

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_PATTERN_TRIE_H_
