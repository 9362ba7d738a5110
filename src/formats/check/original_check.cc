/*
 * Decides whether text, XML values or raw bytes still hold an original, and rewrites text that
 * does. A pattern search proposes candidates, and the replacer then has to make an edit there
 * before anything counts as held. Text and XML values go through holds or rewrite_once, which drop
 * edits that touch a token; raw bytes go through binary_holds, which asks for enough evidence
 * instead. The token index and the byte-form search are built on first use under once flags,
 * inside const methods.
 */
#include "formats/check/original_check.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <unordered_set>

#include "formats/check/escaped_text.h"
#include "formats/check/match_evidence.h"
#include "formats/check/reading_search.h"
#include "formats/check/workbook_values.h"

namespace qr {

// What is built only when a part needs it, once per check.
struct OriginalCheck::Lazy {
  std::once_flag bytes_once;
  std::vector<FormPattern> byte_patterns;
  std::unique_ptr<PatternSearch> byte_search;  // null when no original has a byte form

  // The set holds views, so the characters behind parts_.tokens must stay in place once it is
  // built.
  std::once_flag tokens_once;
  std::unordered_set<std::string_view> tokens;
  std::vector<std::size_t> token_lengths;  // distinct, ascending
};

// The second initialiser reads parts_, not the moved-from parameter, so parts_ must be declared
// before evidence_needed_.
OriginalCheck::OriginalCheck(OriginalCheckParts parts)
    : parts_(std::move(parts)),
      evidence_needed_(binary_evidence_needed(parts_.originals.size())),
      lazy_(std::make_unique<Lazy>()) {
  assert(parts_.replacer != nullptr && parts_.cuts_word && parts_.make_search);
  // A null search is accepted when there are no originals; the methods then report nothing held.
  assert(parts_.search || parts_.originals.empty());
  for (const std::string_view o : parts_.originals) longest_ = std::max(longest_, o.size());
}

// Defaulted here, where Lazy is a complete type that can be destroyed.
OriginalCheck::~OriginalCheck() = default;
OriginalCheck::OriginalCheck(OriginalCheck&&) noexcept = default;

// True when a token found in the text shares at least one byte with the edit; the token need not
// contain the whole edit.
bool OriginalCheck::inside_token(std::string_view text, const TextEdit& edit) const {
  Lazy& lazy = *lazy_;
  // Tokens are looked at only where the export would replace something, which in a redacted
  // part is seldom: no index for the tens of thousands of them until then.
  std::call_once(lazy.tokens_once, [&] {
    for (const std::string_view t : parts_.tokens) {
      // An empty token would match at positions inside an edit and discard it.
      if (t.empty()) continue;
      lazy.tokens.insert(t);
      lazy.token_lengths.push_back(t.size());
    }
    // Ascending order is relied on below: back() gives the longest length, and the inner loop
    // stops at the first one that runs past the text.
    std::sort(lazy.token_lengths.begin(), lazy.token_lengths.end());
    lazy.token_lengths.erase(std::unique(lazy.token_lengths.begin(), lazy.token_lengths.end()),
                             lazy.token_lengths.end());
  });
  if (lazy.token_lengths.empty()) return false;
  // A token [at, at + n) overlaps the edit when it starts before the edit's end and ends after
  // its start.
  const std::size_t longest = lazy.token_lengths.back();
  // The earliest start from which the longest token still reaches into the edit. With longest 5
  // and an edit at 10 this is 6: a token there covers 6 to 10, while one from 5 would end just
  // before the edit.
  const std::size_t from = edit.start >= longest ? edit.start - longest + 1 : 0;
  for (std::size_t at = from; at < edit.end && at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // inside a character
    for (const std::size_t n : lazy.token_lengths) {
      // Too short to reach the edit from here; a longer length still may.
      if (at + n <= edit.start) continue;
      if (at + n > text.size()) break;
      if (lazy.tokens.contains(text.substr(at, n))) return true;
    }
  }
  return false;
}

TextEdits OriginalCheck::original_edits(std::string_view text, bool in_attribute) const {
  TextEdits edits = parts_.replacer->edits(text);
  // In attributes, an edit that cuts a word is dropped as well. An empty result means that the
  // text holds nothing to replace.
  std::erase_if(edits, [&](const TextEdit& e) {
    return inside_token(text, e) || (in_attribute && parts_.cuts_word(text, e.start, e.end));
  });
  return edits;
}

std::optional<OriginalCheck::Found> OriginalCheck::holds(std::string_view text, TextReadings how,
                                                         bool in_attribute) const {
  if (!parts_.search) return std::nullopt;
  const EscapedText readings(text, how);
  std::optional<Found> found;
  // One flag per reading, so that several matches in the same reading cost one run of the
  // replacer.
  std::vector<bool> asked(readings.readings(), false);
  search_readings(readings, *parts_.search, longest_, [&](std::size_t r, const PatternMatch&) {
    if (asked[r]) return true;
    asked[r] = true;  // the replacer reads the whole reading at once
    const TextEdits edits = original_edits(readings.reading(r), in_attribute);
    if (edits.empty()) return true;
    const TextEdit& first = edits.front();
    // The edit's offsets are in the reading; written_span maps them back to the stored text and
    // tells the form used there.
    found = Found{r, readings.written_span(r, first.start, first.end).form};
    return false;
  });
  return found;
}

// A quick test without the replacer: a true result still needs confirming, as tokens and word cuts
// are not considered. The callback stops at the first match.
bool OriginalCheck::may_hold(std::string_view bytes) const {
  if (!parts_.search) return false;
  return !search_written(bytes, TextReadings::kStored, *parts_.search, longest_,
                         [](const WrittenMatch&) { return false; }) ||
         may_split_shown_text(bytes);
}

std::optional<OriginalForm> OriginalCheck::text_holds(std::string_view text,
                                                      bool in_attribute) const {
  const auto found = holds(text, TextReadings::kStored, in_attribute);
  return found ? std::optional(found->form) : std::nullopt;
}

std::optional<OriginalForm> OriginalCheck::value_holds(std::string_view value,
                                                       XmlValueKind kind) const {
  if (!is_workbook_language(kind)) {
    const auto found = holds(value, TextReadings::kXmlValue, kind == XmlValueKind::kAttribute);
    return found ? std::optional(found->form) : std::nullopt;
  }
  // Both conditions are needed to skip the costlier shown_texts: the value shows nothing beyond
  // its bytes, and those bytes give no candidate.
  if (shows_only_its_bytes(value, kind) && !may_hold(value)) return std::nullopt;
  for (const std::string& text : shown_texts(value, kind)) {
    if (const auto found = holds(text, TextReadings::kXmlValue, /*in_attribute=*/false)) {
      return found->form;
    }
  }
  return std::nullopt;
}

Result<std::optional<OriginalForm>> OriginalCheck::xml_holds(std::string_view xml,
                                                             const XmlValueScope* scope) const {
  std::optional<OriginalForm> found;
  // The visit ends at the first value that holds an original; a failure of the visit is returned
  // as an error, not as nothing held.
  QR_TRY(visit_xml_values(xml, scope, [&](std::string_view value, XmlValueKind kind) {
    found = value_holds(value, kind);
    return !found;
  }));
  return found;
}

std::optional<OriginalForm> OriginalCheck::binary_holds(std::string_view bytes) const {
  if (!parts_.search) return std::nullopt;
  std::optional<OriginalForm> found;
  search_written(bytes, TextReadings::kBytes, *parts_.search, longest_, [&](const WrittenMatch& m) {
    const WrittenSpan& w = m.written;
    const MatchContext c =
        context_of_match(bytes, w.start, w.end, w.form, parts_.originals[m.pattern]);
    // Too little evidence around this match, so the search goes on to the next.
    if (c.evidence_bits < evidence_needed_) return true;
    for (const TextEdit& e : parts_.replacer->edits(c.text)) {
      // Half-open overlap: for a hit at [4, 10), an edit at [9, 12) counts and one at [10, 12)
      // does not.
      if (e.start < c.hit_end && e.end > c.hit_start) {
        found = w.form;
        return false;
      }
    }
    return true;
  });
  return found ? found : byte_forms_hold(bytes);
}

std::optional<OriginalForm> OriginalCheck::byte_forms_hold(std::string_view bytes) const {
  Lazy& lazy = *lazy_;
  // The UTF-16 and GB18030 forms of every original make an automaton several times the size of
  // the table's own: built the first time bytes that are not text come, never for an export of
  // text alone.
  std::call_once(lazy.bytes_once, [&] {
    lazy.byte_patterns = byte_form_patterns(parts_.originals);
    std::vector<std::string> patterns;
    patterns.reserve(lazy.byte_patterns.size());
    // The bytes are moved out, leaving form and original for later use. The order is kept, so a
    // match's pattern number also indexes byte_patterns.
    for (FormPattern& p : lazy.byte_patterns) patterns.push_back(std::move(p.bytes));
    if (!patterns.empty()) lazy.byte_search = parts_.make_search(patterns);
  });
  if (!lazy.byte_search) return std::nullopt;
  for (const PatternMatch& m : lazy.byte_search->find_all(bytes)) {
    const FormPattern& p = lazy.byte_patterns[m.pattern];
    const MatchContext c =
        context_of_match(bytes, m.start, m.end, p.form, parts_.originals[p.original]);
    if (c.evidence_bits < evidence_needed_) continue;
    for (const TextEdit& e : parts_.replacer->edits(c.text)) {
      if (e.start < c.hit_end && e.end > c.hit_start) return p.form;
    }
  }
  return std::nullopt;
}

// Rewrites the first reading that has edits left after filtering, then stops; nullopt means no
// change.
std::optional<std::string> OriginalCheck::rewrite_once(std::string_view text, TextReadings how,
                                                       bool in_attribute, Readings which) const {
  if (!parts_.search) return std::nullopt;
  const EscapedText readings(text, how);
  std::optional<std::string> now;
  std::vector<bool> asked(readings.readings(), false);
  search_readings(readings, *parts_.search, longest_, [&](std::size_t r, const PatternMatch&) {
    // With kAsWritten, a match in a reading other than 0 ends the search with nothing rewritten.
    if (which == Readings::kAsWritten && r != 0) return false;
    if (asked[r]) return true;
    asked[r] = true;
    const TextEdits edits = original_edits(readings.reading(r), in_attribute);
    if (edits.empty()) return true;
    // Each replacement takes the place of the bytes that wrote the original, in their form: a
    // link stays a link when its name was percent-encoded.
    TextEdits written;
    for (const TextEdit& e : edits) {
      // Spans are positions in the stored text, so the edits found in a reading can be applied to
      // it directly.
      const WrittenSpan span = readings.written_span(r, e.start, e.end);
      written.push_back(
          {span.start, span.end, span.percent ? percent_encode_text(e.text) : e.text});
    }
    now = apply_text_edits(text, written);
    return false;
  });
  return now;
}

std::optional<std::string> OriginalCheck::rewritten(std::string_view text, TextReadings how,
                                                    bool in_attribute, Readings which) const {
  // Each pass replaces the originals of one reading; an original written in another escape than
  // its neighbour is found by the next pass.
  std::optional<std::string> now;
  // The bound ends the loop even if a replacement itself contains an original.
  for (int pass = 0; pass <= static_cast<int>(kReadingSlots); ++pass) {
    auto next = rewrite_once(now ? std::string_view(*now) : text, how, in_attribute, which);
    if (!next) break;
    now = std::move(next);
  }
  return now;
}

std::optional<std::string> OriginalCheck::rewrite_value(std::string_view value,
                                                        XmlValueKind kind) const {
  // Instructions are left alone, even where value_holds would report one.
  if (kind == XmlValueKind::kInstruction) return std::nullopt;
  if (is_workbook_language(kind)) {
    // Values that hold no original are not passed to rewrite_shown, and an unchanged result is
    // reported as nullopt.
    if (!value_holds(value, kind)) return std::nullopt;
    std::string now = rewrite_shown(value, kind, *parts_.replacer);
    return now == value ? std::nullopt : std::optional<std::string>(std::move(now));
  }
  return rewritten(value, TextReadings::kXmlValue, kind == XmlValueKind::kAttribute,
                   Readings::kEvery);
}

// Word cuts are not checked here, since the text is not an attribute.
std::optional<std::string> OriginalCheck::rewrite_text(std::string_view text,
                                                       Readings readings) const {
  return rewritten(text, TextReadings::kStored, /*in_attribute=*/false, readings);
}

}  // namespace qr
