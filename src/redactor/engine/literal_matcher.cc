#include "redactor/engine/literal_matcher.h"

#include <algorithm>
#include <deque>

namespace qr {

namespace {
constexpr std::uint32_t kNone = UINT32_MAX;
}

std::uint32_t LiteralMatcher::child(std::uint32_t state, unsigned char byte) const {
  const auto& next = states_[state].next;
  auto it = std::lower_bound(next.begin(), next.end(), byte,
                             [](const auto& e, unsigned char b) { return e.first < b; });
  return (it != next.end() && it->first == byte) ? it->second : kNone;
}

std::uint32_t LiteralMatcher::step(std::uint32_t state, unsigned char byte) const {
  while (state != 0) {
    std::uint32_t c = child(state, byte);
    if (c != kNone) return c;
    state = states_[state].fail;
  }
  return root_next_[byte];
}

LiteralMatcher::LiteralMatcher(const std::vector<std::string>& patterns) {
  states_.emplace_back();
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const std::string& pat = patterns[p];
    if (pat.empty()) continue;
    std::uint32_t s = 0;
    for (unsigned char b : pat) {
      std::uint32_t c = child(s, b);
      if (c == kNone) {
        c = static_cast<std::uint32_t>(states_.size());
        State st;
        st.depth = states_[s].depth + 1;
        states_.push_back(std::move(st));
        auto& next = states_[s].next;
        auto it = std::lower_bound(next.begin(), next.end(), b,
                                   [](const auto& e, unsigned char x) { return e.first < x; });
        next.insert(it, {b, c});
      }
      s = c;
    }
    if (states_[s].out_len == 0) {  // the first of equal patterns keeps the state
      states_[s].out_len = static_cast<std::uint32_t>(pat.size());
      states_[s].out_pattern = static_cast<std::uint32_t>(p);
    }
  }
  for (const auto& [b, c] : states_[0].next) root_next_[b] = c;

  // Breadth-first failure links; a state without an own pattern inherits its failure state's
  // longest suffix pattern.
  std::deque<std::uint32_t> queue;
  for (const auto& [b, c] : states_[0].next) queue.push_back(c);
  while (!queue.empty()) {
    std::uint32_t s = queue.front();
    queue.pop_front();
    for (const auto& [b, c] : states_[s].next) {
      states_[c].fail = (s == 0) ? 0 : step(states_[s].fail, b);
      if (states_[c].out_len == 0) {
        states_[c].out_len = states_[states_[c].fail].out_len;
        states_[c].out_pattern = states_[states_[c].fail].out_pattern;
      }
      queue.push_back(c);
    }
  }
}

std::vector<LiteralMatch> LiteralMatcher::find_all(std::string_view text) const {
  std::vector<LiteralMatch> out;
  if (states_.size() == 1) return out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::uint32_t s = 0;
    bool have_best = false;
    LiteralMatch best{};
    std::size_t j = pos;
    for (; j < text.size(); ++j) {
      s = step(s, static_cast<unsigned char>(text[j]));
      const State& st = states_[s];
      if (st.out_len != 0) {
        // The longest pattern ending here starts earliest among those ending here.
        std::size_t start = j + 1 - st.out_len;
        if (!have_best || start < best.start ||
            (start == best.start && j + 1 - start > best.end - best.start)) {
          best = {st.out_pattern, start, j + 1};
          have_best = true;
        }
      }
      // No later match can start before j + 1 - depth; once that passes the best start, the
      // best match is final.
      if (have_best && j + 1 - st.depth > best.start) break;
    }
    if (!have_best) break;
    out.push_back(best);
    pos = best.end;
  }
  return out;
}

}  // namespace qr
