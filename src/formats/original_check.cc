/*
 * Finds originals that are still present in text, XML values or raw bytes, and rewrites the values
 * that hold them. A pattern search runs first as a filter, and the replacer's edits then decide
 * whether a hit counts. Text is tried as it stands and then in its decoded readings, while raw
 * bytes are judged by the evidence around each hit. Detection and rewriting of text share
 * edits_in, so both weigh the same edits. The two searches and the pattern list share one
 * numbering, which the constructor sets up.
 */
#include "formats/original_check.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "formats/match_evidence.h"
#include "formats/xlsx_formula.h"

namespace qr {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether an edge of the edit falls between two ASCII letters or digits: replacing "art" in
// "start" does, as "t" stands right before it. Neighbours outside ASCII do not count. The empty
// edit is ruled out first, because the last line reads the byte before its end.
bool cuts_ascii_word(std::string_view text, const TextEdit& e) {
  if (e.start >= e.end) return false;
  if (e.start > 0 && is_ascii_alnum(text[e.start]) && is_ascii_alnum(text[e.start - 1]))
    return true;
  return e.end < text.size() && is_ascii_alnum(text[e.end - 1]) && is_ascii_alnum(text[e.end]);
}

// Whether [start, end) lies inside a placeholder token ("〔人01〕", "【企02】"): a text the export
// wrote holds tokens, and an original that is one of their characters (a one-character dictionary
// term, a category's code) is no original there. Replacing it would break the token.
bool inside_token(std::string_view text, std::size_t start, std::size_t end) {
  constexpr std::size_t kReach = 24;  // a token's bytes: brackets, a code, a few digits
  constexpr auto npos = std::string_view::npos;
  const std::size_t from = start > kReach ? start - kReach : 0;
  const std::string_view before = text.substr(from, start - from);
  const std::size_t a = before.rfind("〔"), b = before.rfind("【");
  const std::size_t open = a == npos ? b : (b == npos ? a : std::max(a, b));
  if (open == npos) return false;
  const std::string_view opened = before.substr(open);
  // A closing bracket between the last opening one and the match means that token ended before the
  // match.
  if (opened.find("〕") != npos || opened.find("】") != npos) return false;
  const std::string_view after = text.substr(end, kReach);
  const std::size_t close = std::min(after.find("〕"), after.find("】"));
  if (close == npos) return false;
  // For "人" in "〔人01〕" the text before ends in the open bracket and the text after gives "01" up
  // to the closing one, so the match is inside. Another opening bracket in that stretch would mean
  // the closing one belongs to a later token.
  const std::string_view inner = after.substr(0, close);
  return inner.find("〔") == npos && inner.find("【") == npos;
}

bool has_percent_escape(std::string_view s) {
  for (std::size_t at = s.find('%'); at != std::string_view::npos; at = s.find('%', at + 1)) {
    // The bounds test comes first, so a "%" at the end of the text, as in "100%", is no escape.
    if (at + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[at + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[at + 2]))) {
      return true;
    }
  }
  return false;
}

// The other readings of a text that can spell an original: references, percent-encoding and
// `_xHHHH_` escapes decoded. Only those that differ from the text.
struct Reading {
  OriginalForm form;
  std::string text;
};

// Each reading applies one decoding to the text itself; decodings are not chained.
std::vector<Reading> decoded_readings(std::string_view text) {
  std::vector<Reading> out;
  if (text.find('&') != std::string_view::npos) {
    std::string refs = decode_char_refs(text);
    if (refs != text) out.push_back({OriginalForm::kCharRef, std::move(refs)});
  }
  if (has_percent_escape(text)) {
    std::string decoded = percent_decode(text);
    // Bytes that do not decode to UTF-8, such as a lone "%FF", give no reading. No comparison with
    // the text is needed, as an escape is known to be there.
    if (is_valid_utf8(decoded)) out.push_back({OriginalForm::kPercent, std::move(decoded)});
  }
  if (text.find("_x") != std::string_view::npos) {
    std::string decoded = decode_underscore_escapes(text);
    if (decoded != text) out.push_back({OriginalForm::kUnderscore, std::move(decoded)});
  }
  return out;
}

}  // namespace

// The replacer is kept by pointer and must outlive this object.
OriginalCheck::OriginalCheck(const std::vector<std::string>& originals, const Replacer& replacer,
                             const PatternSearchFactory& make_search)
    : originals_(originals),
      patterns_(original_form_patterns(originals_)),
      replacer_(&replacer),
      evidence_needed_(binary_evidence_needed(originals_.size())) {
  std::vector<std::string> bytes;
  bytes.reserve(patterns_.size());
  for (const FormPattern& p : patterns_) {
    // Stopping here relies on the UTF-16 patterns standing after all others. With five patterns
    // and the first UTF-16 one at index 3, text_search_ gets 0 to 2 and search_ gets 0 to 4, so a
    // match's index fits patterns_ in either search.
    if (p.form == OriginalForm::kUtf16Le || p.form == OriginalForm::kUtf16Be) break;
    bytes.push_back(p.bytes);
  }
  // Both searches stay unset here, which the queries test before they search.
  if (bytes.empty()) return;
  text_search_ = make_search(bytes);
  for (std::size_t i = bytes.size(); i < patterns_.size(); ++i) bytes.push_back(patterns_[i].bytes);
  search_ = make_search(bytes);
}

bool OriginalCheck::may_hold(std::string_view bytes) const {
  if (!text_search_) return false;
  // A numeric reference can spell a character in several ways, with leading zeros for example, so
  // its mere presence counts as a maybe.
  return !text_search_->find_all(bytes).empty() || bytes.find("&#") != std::string_view::npos;
}

TextEdits OriginalCheck::edits_in(std::string_view view, bool in_attribute) const {
  TextEdits edits = replacer_->edits(view);
  std::erase_if(edits, [view, in_attribute](const TextEdit& e) {
    return (in_attribute && cuts_ascii_word(view, e)) || inside_token(view, e.start, e.end);
  });
  return edits;
}

// Only a hit of the plain UTF-8 form leads on to the replacer; the encoded spellings are left to
// text_holds, which decodes them and asks again.
bool OriginalCheck::view_holds(std::string_view view, bool in_attribute) const {
  if (!text_search_) return false;
  bool literal = false;
  for (const PatternMatch& m : text_search_->find_all(view)) {
    if (patterns_[m.pattern].form == OriginalForm::kUtf8) {
      literal = true;
      break;
    }
  }
  return literal && !edits_in(view, in_attribute).empty();
}

std::optional<OriginalForm> OriginalCheck::text_holds(std::string_view text,
                                                      bool in_attribute) const {
  if (!text_search_) return std::nullopt;
  // The plain text goes first, so an encoded form is reported only when the text as written holds
  // nothing: "%E4%BA%BA" is reported as kPercent if "人" is an original.
  if (view_holds(text, in_attribute)) return OriginalForm::kUtf8;
  for (const Reading& r : decoded_readings(text)) {
    if (view_holds(r.text, in_attribute)) return r.form;
  }
  return std::nullopt;
}

std::optional<OriginalForm> OriginalCheck::value_holds(std::string_view value,
                                                       XmlValueKind kind) const {
  if (kind != XmlValueKind::kFormula) return text_holds(value, kind == XmlValueKind::kAttribute);
  // References, functions and names are the workbook's structure; its text is in the literals.
  for (const std::string& literal : formula_string_literals(value)) {
    if (auto form = text_holds(literal)) return form;
  }
  return std::nullopt;
}

Result<std::optional<OriginalForm>> OriginalCheck::xml_holds(std::string_view xml,
                                                             const XmlPlaces* kept) const {
  std::optional<OriginalForm> found;
  QR_TRY(visit_xml_values(xml, kept, [&](std::string_view value, XmlValueKind kind) {
    found = value_holds(value, kind);
    // The visit goes on only while nothing is found, so the first hit is the one returned.
    return !found;
  }));
  return found;
}

std::optional<OriginalForm> OriginalCheck::binary_holds(std::string_view bytes) const {
  if (!search_) return std::nullopt;
  for (const PatternMatch& m : search_->find_all(bytes)) {
    const FormPattern& p = patterns_[m.pattern];
    const MatchContext c = context_of_match(bytes, m.start, m.end, p.form, originals_[p.original]);
    if (c.evidence_bits < evidence_needed_) continue;
    for (const TextEdit& e : replacer_->edits(c.text)) {
      // Context around the hit may have edits of its own, so one must overlap the hit. Ranges are
      // half-open: for a hit at 4 to 10, an edit at 8 to 12 counts and one at 10 to 12 does not.
      if (e.start < c.hit_end && e.end > c.hit_start) return p.form;
    }
  }
  return std::nullopt;
}

namespace {

// Whether a value is one link or code (printable ASCII without spaces): percent-encoded again as
// a whole, it reads as before but for the replaced stretch.
bool is_one_token(std::string_view s) {
  for (const char c : s) {
    // Bytes above 0x7F are refused whether char is signed or not: as negative values they fail the
    // first test, otherwise the second. An empty value passes.
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

// No value means nothing is to be written, either because no original was found or because this
// kind or reading is not rewritten.
std::optional<std::string> OriginalCheck::rewrite_reading(std::string_view value, XmlValueKind kind,
                                                          bool whole_part) const {
  if (kind == XmlValueKind::kInstruction || !value_holds(value, kind)) return std::nullopt;
  if (kind == XmlValueKind::kFormula) {
    std::string now = rewrite_formula(value, replacer_, {});
    return now == value ? std::nullopt : std::optional<std::string>(std::move(now));
  }
  const bool in_attribute = kind == XmlValueKind::kAttribute;
  // A plain hit is edited in the value as written, so escapes elsewhere in it are kept.
  if (view_holds(value, in_attribute)) {
    return apply_text_edits(value, edits_in(value, in_attribute));
  }
  for (const Reading& r : decoded_readings(value)) {
    if (!view_holds(r.text, in_attribute)) continue;
    std::string now = apply_text_edits(r.text, edits_in(r.text, in_attribute));
    // Leaving the switch by break moves on to the next reading, so a percent-encoded value with
    // spaces may still be rewritten through its underscore escapes.
    switch (r.form) {
      case OriginalForm::kPercent:  // a link stays a link
        if (is_one_token(value)) return percent_encode_text(now);
        break;
      case OriginalForm::kUnderscore:  // the escapes stand for the characters themselves
        return now;
      default:  // a whole part read through its references would lose its markup
        if (!whole_part) return now;
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> OriginalCheck::rewrite_value(std::string_view value,
                                                        XmlValueKind kind) const {
  return rewrite_reading(value, kind, /*whole_part=*/false);
}

// Read as kText, so the word-cutting rule for attributes does not apply.
std::optional<std::string> OriginalCheck::rewrite_text(std::string_view text) const {
  return rewrite_reading(text, XmlValueKind::kText, /*whole_part=*/true);
}

}  // namespace qr
