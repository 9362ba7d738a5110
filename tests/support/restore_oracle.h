// Restore written the plain way: the token scanner's regular expression over the whole text,
// hash maps of strings built per call, damaged shapes found by decoding character by character
// and keyed by formatted text. Kept as the reference the fast restore is checked against (unit
// test and fuzz target); it must never share code with the path it checks beyond the scanner
// pattern and the UTF-8 decoder.
#ifndef QR_TESTS_SUPPORT_RESTORE_ORACLE_H_
#define QR_TESTS_SUPPORT_RESTORE_ORACLE_H_

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "domain/category.h"
#include "domain/mapping.h"
#include "domain/results.h"
#include "redactor/rules/scan.h"
#include "restore/restore.h"

namespace qr::testing {

namespace restore_oracle_detail {

// Puts originals back in place of tokens. The scanner's matches cut the text into matches and the
// gaps between them. A match is looked up by its exact text, then by its inner text without white
// space, then by a normalised code and number; a gap is searched for damaged shapes, which are
// looked up by that last key alone. The lambdas of restore_document_oracle append to one shared
// result, so they must run in text order, and each byte of the input goes through exactly one of
// them.
inline bool is_scanner_bracket(char32_t cp) {
  for (char32_t c : {U'(', U')', U'[', U']', U'【', U'】', U'〔', U'〕', U'（', U'）'}) {
    if (c == cp) return true;
  }
  return false;
}

// Both ends are included; an ideograph outside this block cannot be a code.
inline bool in_code_range(char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FA5; }

// A byte that does not decode is kept and stepped over alone, so malformed text passes through
// unchanged and the loop still advances.
inline std::string without_white_space(std::string_view text) {
  std::string out;
  std::size_t len = 0;
  for (std::size_t i = 0; i < text.size(); i += len) {
    auto cp = utf8_decode(text, i, &len);
    if (!cp) len = 1;
    if (!cp || !is_white_space(*cp)) out.append(text.substr(i, len));
  }
  return out;
}

// The code point ending at byte `end`, with its start.
inline std::optional<char32_t> char_before(std::string_view t, std::size_t end,
                                           std::size_t* start) {
  // Steps back over continuation bytes to a lead byte, four bytes at most, the longest UTF-8
  // sequence.
  std::size_t s = end;
  while (s > 0 && end - s < 4) {
    --s;
    if ((static_cast<unsigned char>(t[s]) & 0xC0) != 0x80) break;
  }
  std::size_t len = 0;
  auto cp = s < end ? utf8_decode(t, s, &len) : std::nullopt;
  // The character must end exactly at `end`: for "A" followed by a stray continuation byte, the
  // step back finds "A" with length 1, one byte short, and the answer is nothing. `*start` is then
  // left as it was.
  if (!cp || s + len != end) return std::nullopt;
  *start = s;
  return cp;
}

// Takes brackets off both ends, however many and whether or not they pair up, then drops the white
// space left inside. White space outside a bracket stops the stripping on that side.
inline std::string strip(std::string_view text) {
  std::size_t len = 0;
  while (!text.empty()) {
    auto cp = utf8_decode(text, 0, &len);
    if (!cp || !is_scanner_bracket(*cp)) break;
    text.remove_prefix(len);
  }
  std::size_t start = 0;
  while (!text.empty()) {
    auto cp = char_before(text, text.size(), &start);
    if (!cp || !is_scanner_bracket(*cp)) break;
    text.remove_suffix(text.size() - start);
  }
  return without_white_space(text);
}

// Reads an ASCII or a full-width digit. Callers advance by `*len`, since the first takes one byte
// and the second three.
inline std::optional<int> digit_value(std::string_view t, std::size_t i, std::size_t* len) {
  auto cp = utf8_decode(t, i, len);
  if (cp && *cp >= U'0' && *cp <= U'9') return static_cast<int>(*cp - U'0');
  if (cp && *cp >= 0xFF10 && *cp <= 0xFF19) return static_cast<int>(*cp - 0xFF10);
  return std::nullopt;
}

// Accepts one code character, optional white space and 1 to 18 digits with nothing after them. The
// number is printed with at least two digits, so "人7", "人 ７" and "人007" all give "人07".
inline std::optional<std::string> normalised_key(std::string_view inner) {
  std::size_t len = 0;
  auto cp = utf8_decode(inner, 0, &len);
  if (!cp || !in_code_range(*cp)) return std::nullopt;
  const std::string_view code = inner.substr(0, len);
  std::size_t p = len;
  while (p < inner.size()) {
    auto blank = utf8_decode(inner, p, &len);
    if (!blank || !is_white_space(*blank)) break;
    p += len;
  }
  std::uint64_t number = 0;
  std::size_t digits = 0;
  while (p < inner.size()) {
    auto value = digit_value(inner, p, &len);
    if (!value) break;
    // Eighteen digits always fit in 64 bits; leading zeros count towards the limit.
    if (++digits > 18) return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(*value);
    p += len;
  }
  if (digits == 0 || p != inner.size()) return std::nullopt;
  return fmt::format("{}{:02}", code, number);
}

// `start` and `end` are byte offsets into the searched text, `end` exclusive; `key` has the form
// normalised_key gives, so both can be looked up in the same map.
struct Damaged {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string key;
  bool placeholder_edge = false;  // an edge bracket is 〔 〕 【 or 】
};

inline bool is_placeholder_bracket(char32_t cp) {
  return cp == U'〔' || cp == U'〕' || cp == U'【' || cp == U'】';
}

// Line breaks are not among these, so a damaged shape cannot stretch over two lines.
inline bool is_blank(char32_t cp) {
  return cp == U' ' || cp == U'\t' || cp == 0xA0 || cp == 0x3000;
}

// Opening and closing brackets are tested separately and never matched in kind, so "(人7】" counts
// as closed on both sides.
inline bool is_open(char32_t cp) {
  for (char32_t c : {U'(', U'[', U'{', U'<', U'〔', U'【', U'（', U'「', U'『', U'〈', U'《', U'〖',
                     U'〘', U'［', U'｛', U'＜'}) {
    if (c == cp) return true;
  }
  return false;
}

inline bool is_close(char32_t cp) {
  for (char32_t c : {U')', U']', U'}', U'>', U'〕', U'】', U'）', U'」', U'』', U'〉', U'》', U'〗',
                     U'〙', U'］', U'｝', U'＞'}) {
    if (c == cp) return true;
  }
  return false;
}

// Every damaged shape in `t`, left to right, decoded one character at a time.
inline std::vector<Damaged> damaged_shapes(std::string_view t) {
  std::vector<Damaged> out;
  std::size_t pos = 0, len = 0, s = 0;
  while (pos < t.size()) {
    if (!digit_value(t, pos, &len)) {
      ++pos;
      continue;
    }
    const std::size_t d = pos;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    while (pos < t.size()) {
      auto value = digit_value(t, pos, &len);
      if (!value) break;
      number = number * 10 + static_cast<std::uint64_t>(*value);
      ++digits;
      pos += len;
    }
    const std::size_t e = pos;
    // The whole run is consumed before this test, so the tail of an overlong number is not tried
    // as a shorter one. `number` may have wrapped by now, but it is dropped here.
    if (digits > 18) continue;
    std::size_t code_end = d;
    // Walks back over blanks between the code and the digits; `s` holds the start of the last
    // character read and is where the next step begins.
    for (auto cp = char_before(t, code_end, &s); cp && is_blank(*cp); cp = char_before(t, s, &s)) {
      code_end = s;
    }
    std::size_t code_start = 0;
    auto code = char_before(t, code_end, &code_start);
    if (!code || !in_code_range(*code)) continue;
    std::size_t before_open = code_start;
    for (auto cp = char_before(t, before_open, &s); cp && is_blank(*cp);
         cp = char_before(t, s, &s)) {
      before_open = s;
    }
    std::size_t open_start = 0;
    auto open = char_before(t, before_open, &open_start);
    std::size_t close_at = e;
    while (close_at < t.size()) {
      auto cp = utf8_decode(t, close_at, &len);
      if (!cp || !is_blank(*cp)) break;
      close_at += len;
    }
    std::size_t close_len = 0;
    auto close = close_at < t.size() ? utf8_decode(t, close_at, &close_len) : std::nullopt;
    const bool opened = open && is_open(*open), closed = close && is_close(*close);
    // Two brackets make a single digit enough; otherwise two are needed. "(人7)" and "人07" are
    // shapes, while "人7" and "(人7" stay ordinary text.
    if (!(opened && closed) && digits < 2) continue;
    // A bracket left on one side belongs to the shape.
    Damaged found{
        opened ? open_start : code_start, closed ? close_at + close_len : e,
        fmt::format("{}{:02}", t.substr(code_start, code_end - code_start), number),
        (opened && is_placeholder_bracket(*open)) || (closed && is_placeholder_bracket(*close))};
    // Going on after the closing bracket keeps the shapes in order and apart, which the cursor
    // arithmetic in `between` relies on.
    pos = found.end;
    out.push_back(std::move(found));
  }
  return out;
}

}  // namespace restore_oracle_detail

// Every entry of a key, in list order: one original settles the key (the last entry answers),
// several make it ambiguous.
using Group = std::vector<const MappingEntry*>;

inline DocRestoreResult restore_document_oracle(std::string_view doc_id, std::string_view text,
                                                const std::vector<MappingEntry>& mappings,
                                                bool fuzzy_confirmed) {
  namespace d = restore_oracle_detail;
  // The groups hold pointers into `mappings`, which must stay unchanged during the call.
  std::unordered_map<std::string, Group> exact, fuzzy, normalised;
  for (const MappingEntry& e : mappings) {
    exact[e.token].push_back(&e);
    std::string key = d::strip(e.token);
    // A token whose stripped form is not a code and number gets no normalised key and can be found
    // only by the other two maps.
    if (auto normal = d::normalised_key(key)) normalised[*normal].push_back(&e);
    fuzzy[key].push_back(&e);
  }
  DocRestoreResult r;
  r.docId = std::string(doc_id);
  auto plain = [&](std::string_view s) {
    if (s.empty()) return;
    r.restoredText += s;
    r.segments.push_back(PlainSegment{std::string(s)});
  };
  // Entries that share one original count as one candidate, so a repeated entry is not ambiguous.
  // With fewer than two candidates it answers false and has added nothing, leaving the caller to
  // settle the token.
  auto ambiguous = [&](std::string_view raw, const Group& g) {
    std::vector<std::string> candidates;
    for (const MappingEntry* e : g) {
      if (std::find(candidates.begin(), candidates.end(), e->orig) == candidates.end()) {
        candidates.push_back(e->orig);
      }
    }
    if (candidates.size() < 2) return false;
    r.restoredText += raw;
    r.segments.push_back(AmbiguousSegment{std::string(raw), g.front()->token, candidates});
    ++r.ambiguousCount;
    return true;
  };
  auto exactly = [&](std::string_view raw, const Group& g) {
    if (ambiguous(raw, g)) return;
    r.restoredText += g.back()->orig;
    r.segments.push_back(RestoredSegment{g.back()->token, g.back()->orig});
    ++r.exactCount;
  };
  // For a match that is not exact. Until the user has confirmed such matches the text keeps the
  // raw form and the segment carries the suggested original; once confirmed it is restored and
  // counted as exact.
  auto loose = [&](std::string_view raw, const Group& g) {
    if (ambiguous(raw, g)) return;
    const MappingEntry& e = *g.back();
    if (fuzzy_confirmed) {
      r.restoredText += e.orig;
      r.segments.push_back(RestoredSegment{e.token, e.orig});
      ++r.exactCount;
    } else {
      r.restoredText += raw;
      r.segments.push_back(FuzzySegment{std::string(raw), e.token, e.orig});
      ++r.fuzzyCount;
    }
  };
  auto unknown = [&](std::string_view raw) {
    r.restoredText += raw;
    r.segments.push_back(UnknownSegment{std::string(raw)});
    ++r.unknownCount;
  };
  // Looks at the first character alone; whatever follows it does not matter.
  auto is_code = [](std::string_view inner) {
    std::size_t len = 0;
    auto cp = utf8_decode(inner, 0, &len);
    return cp && category_from_code(inner.substr(0, len)).has_value();
  };
  auto between = [&](std::string_view s) {
    std::size_t cursor = 0;
    for (const d::Damaged& t : d::damaged_shapes(s)) {
      auto it = normalised.find(t.key);
      const bool known = it != normalised.end();
      // A shape with no mapping is skipped without moving the cursor, so it goes out with the
      // plain text around it. It is reported as unknown only when a placeholder bracket is on its
      // edge and its first character is a category code.
      if (!known && !(t.placeholder_edge && is_code(t.key))) continue;
      plain(s.substr(cursor, t.start - cursor));
      const std::string_view raw = s.substr(t.start, t.end - t.start);
      if (known) {
        loose(raw, it->second);
      } else {
        unknown(raw);
      }
      cursor = t.end;
    }
    plain(s.substr(cursor));
  };
  std::size_t cursor = 0;
  for_each_match(token_scanner(), text, [&](const MatchGroups& m) {
    between(text.substr(cursor, m[0].start - cursor));
    cursor = m[0].end;
    const std::string raw(text.substr(m[0].start, m[0].end - m[0].start));
    const std::string_view inner = text.substr(m[2].start, m[2].end - m[2].start);
    // From strictest to loosest: the first map that knows the token decides, so an exact entry is
    // never reported as fuzzy.
    if (auto it = exact.find(raw); it != exact.end()) {
      exactly(raw, it->second);
    } else if (auto f = fuzzy.find(d::without_white_space(inner)); f != fuzzy.end()) {
      loose(raw, f->second);
    } else if (auto key = d::normalised_key(inner); key && normalised.contains(*key)) {
      loose(raw, normalised.at(*key));
    } else if (is_code(inner)) {
      unknown(raw);
    } else {
      // Bracketed text that is neither mapped nor led by a category code is ordinary writing and
      // gets a plain segment of its own.
      plain(raw);
    }
  });
  // The text after the last match, or the whole text when the scanner found nothing.
  between(text.substr(cursor));
  return r;
}

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_RESTORE_ORACLE_H_
