// Successive non-overlapping matches of a pattern over a whole text, as byte ranges.
#ifndef QR_REDACTOR_RULES_SCAN_H_
#define QR_REDACTOR_RULES_SCAN_H_

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/text.h"

namespace qr {

// One capture group of a match; `set` is false when the group took no part in the match.
struct Group {
  bool set = false;
  std::size_t start = 0;
  std::size_t end = 0;
};

inline constexpr int kMaxScanGroups = 4;
using MatchGroups = std::array<Group, kMaxScanGroups>;  // [0] is the whole match

// A stretch of a text outside of which a pattern cannot match at all; see for_each_match_in.
// (Named apart from the inference windows: two classes of one name in one namespace break the
// one-definition rule, and the linker then mixes their code.)
struct TextWindow {
  std::size_t start = 0;
  std::size_t end = 0;
};

// `n` characters before `pos` (at least: a stray continuation byte goes with its neighbour).
inline std::size_t chars_back(std::string_view text, std::size_t pos, int n) {
  for (int k = 0; k < n && pos > 0; ++k) {
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  }
  return pos;
}

// `n` characters after `pos` (at least).
inline std::size_t chars_forward(std::string_view text, std::size_t pos, int n) {
  for (int k = 0; k < n && pos < text.size(); ++k) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return pos;
}

// How the search goes on after a match. A pattern written as guard, group 1, guard (a guard is
// a character outside the group's class, or an end of the text) means its guards only to look at
// the characters around group 1. RE2 has no look-around, so the guards take those characters:
// resumed at the match's end, the scan would lose a character between two numbers to the first
// as its right guard, and the second would have no left guard. `after_guarded_group` resumes at
// group 1's last character instead: the next match may take the character after it as its left
// guard (or, where the group may end outside the guard's class, that last character itself), and
// never reaches back into group 1. A guarded pattern may also write its number as alternatives,
// each between guards of its own and captured by a group of its own (a credit code in capitals
// takes other guards than one in small letters); the group that took part is reported as group 1.
enum class Resume { at_match_end, after_guarded_group };

// The same matches as for_each_match, searching only inside `windows` (in increasing order of
// start) with the whole text as context, so `^`, `$` and the guard characters behave as in a
// full scan. Exact whenever every match of the pattern lies inside one window; with `anchored`,
// every match must also start where its window starts (or nowhere, when an earlier match took
// that place), which spares the search for the start.
// `on_match` returns void, or, for a guarded pattern whose caller weighs each match before taking
// it, the part of group 1 it keeps: from group 1's start and no longer (a shorter reading whose own
// right guard holds), or a Group with `set` false for none. The search goes on after the kept part,
// or from the character after a refused group's first: a number may still start inside the refused
// one (a bank card failing its check may hide a card that starts at its second group of four).
template <class F>
void for_each_match_in(const RE2& re, std::string_view text, const std::vector<TextWindow>& windows,
                       F&& on_match, bool anchored = false, Resume resume = Resume::at_match_end) {
  assert(
      std::is_sorted(windows.begin(), windows.end(),
                     [](const TextWindow& a, const TextWindow& b) { return a.start < b.start; }));
  const int n = std::min(re.NumberOfCapturingGroups() + 1, kMaxScanGroups);
  re2::StringPiece whole(text.data(), text.size());
  std::array<re2::StringPiece, kMaxScanGroups> sub;
  std::size_t pos = 0;  // where the search goes on after the previous match
  for (const TextWindow& w : windows) {
    std::size_t start = std::max(pos, w.start);
    while (start <= w.end) {
      if (anchored && start != w.start) break;
      if (!re.Match(whole, start, w.end, anchored ? RE2::ANCHOR_START : RE2::UNANCHORED, sub.data(),
                    n)) {
        break;
      }
      MatchGroups groups;
      for (int g = 0; g < n; ++g) {
        if (sub[g].data() == nullptr) continue;
        groups[g].set = true;
        groups[g].start = static_cast<std::size_t>(sub[g].data() - text.data());
        groups[g].end = groups[g].start + sub[g].size();
      }
      if (resume == Resume::after_guarded_group && !groups[1].set) {
        for (int g = 2; g < n; ++g) {
          if (groups[g].set) {
            groups[1] = std::exchange(groups[g], Group{});
            break;
          }
        }
      }
      Group kept = groups[1];
      if constexpr (std::is_same_v<std::invoke_result_t<F&, const MatchGroups&>, Group>) {
        assert(resume == Resume::after_guarded_group);
        kept = on_match(groups);
        assert(!kept.set || (kept.start == groups[1].start && kept.end <= groups[1].end));
      } else {
        on_match(groups);
      }
      std::size_t next = groups[0].end;
      if (resume == Resume::after_guarded_group) {
        assert(groups[1].set && groups[1].end > groups[1].start);
        // Within group 1 even where stray continuation bytes end it.
        next = kept.set && kept.end > kept.start
                   ? std::max(chars_back(text, kept.end, 1), kept.start)
                   : chars_forward(text, groups[1].start, 1);
      }
      if (next == groups[0].start) {
        // An empty match: step over one whole UTF-8 character so the scan always advances.
        ++next;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
          ++next;
        }
      }
      pos = start = next;
    }
  }
}

// Calls `on_match(const MatchGroups&)` for every match, left to right. After a match the search
// resumes at its end; `^` and `$` only match at the ends of the whole text, because RE2 sees the
// whole text as context whatever the starting position.
template <class F>
void for_each_match(const RE2& re, std::string_view text, F&& on_match) {
  for_each_match_in(re, text, {TextWindow{0, text.size()}}, on_match);
}

// Appends a window, merged with the last one when they overlap or touch.
inline void add_window(std::vector<TextWindow>& out, TextWindow w) {
  if (!out.empty() && w.start <= out.back().end) {
    out.back().start = std::min(out.back().start, w.start);
    out.back().end = std::max(out.back().end, w.end);
  } else {
    out.push_back(w);
  }
}

// A table by code point of what three-byte characters are to a pass: each (characters, roles)
// pair marks its characters (three-byte UTF-8 only) with its roles. A byte per character rather
// than a bit, as the passes read it for nearly every character. A sequence that is not a
// well-formed three-byte character decodes to 0, which never has a role.
inline std::vector<std::uint8_t> three_byte_roles(
    std::initializer_list<std::pair<std::string_view, std::uint8_t>> marks) {
  std::vector<std::uint8_t> table(0x10000, 0);
  for (const auto& [utf8, roles] : marks) {
    for (std::size_t i = 0; i + 3 <= utf8.size(); i += 3) {
      table[three_byte_code_point(reinterpret_cast<const unsigned char*>(utf8.data()) + i)] |=
          roles;
    }
  }
  table[0] = 0;
  return table;
}

}  // namespace qr

#endif  // QR_REDACTOR_RULES_SCAN_H_
