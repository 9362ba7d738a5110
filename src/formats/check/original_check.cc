#include "formats/check/original_check.h"

#include <algorithm>
#include <cassert>
#include <cctype>

#include "base/text.h"
#include "formats/check/match_evidence.h"
#include "formats/markup_scan.h"
#include "formats/xlsx_formula.h"

namespace qr {
namespace {

// The bytes read after the start of an escape when asking which character it stands for: a
// reference (up to kReferenceBytes) whose character starts another escape ("&amp;#24352;",
// "&#37;E5" and the rest of its character's bytes), as an XML value resolved and then read through
// its escapes can hold it.
constexpr std::size_t kEscapeWindow = 64;
constexpr std::size_t kReferenceBytes = kLongestReference + 2;  // with its "&" and ";"
constexpr std::size_t kPercentCharBytes = 12;                   // four bytes as "%HH"
constexpr std::size_t kUnderscorePairBytes = 14;

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool is_hex_run(std::string_view s, std::size_t n) {
  return s.size() >= n &&
         std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), is_hex);
}

// Whether `rest` goes on as an escape begun by `first`, the character a reference stood for: "&"
// and a reference's name or number up to its ";", "%" and two hex digits, "_" and "x". Most "&amp;"
// are an operator or a query's separator, followed by none.
bool escape_follows(std::string_view first, std::string_view rest) {
  if (first == "%") return is_hex_run(rest, 2);
  if (first == "_") return rest.starts_with('x') || rest.starts_with('X');
  if (first != "&") return false;
  const std::size_t semi = rest.substr(0, kLongestReference + 1).find(';');  // with its ";"
  if (semi == std::string_view::npos || semi == 0) return false;
  return std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(semi), [](char c) {
    return c == '#' || std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
}

bool has_percent_escape(std::string_view s) {
  for (std::size_t at = s.find('%'); at != std::string_view::npos; at = s.find('%', at + 1)) {
    if (at + 2 < s.size() && is_hex(s[at + 1]) && is_hex(s[at + 2])) return true;
  }
  return false;
}

// The other readings of a text that can spell an original: references, percent-encoding and
// `_xHHHH_` escapes decoded. Only those that differ from the text.
struct Reading {
  OriginalForm form;
  std::string text;
};

std::vector<Reading> decoded_readings(std::string_view text) {
  std::vector<Reading> out;
  if (text.find('&') != std::string_view::npos) {
    std::string refs = resolve_html_references(text);
    if (refs != text) out.push_back({OriginalForm::kCharRef, std::move(refs)});
  }
  if (has_percent_escape(text)) {
    std::string decoded = percent_decode(text);
    if (is_valid_utf8(decoded)) out.push_back({OriginalForm::kPercent, std::move(decoded)});
  }
  if (text.find("_x") != std::string_view::npos) {
    std::string decoded = decode_underscore_escapes(text);
    if (decoded != text) out.push_back({OriginalForm::kUnderscore, std::move(decoded)});
  }
  return out;
}

bool is_text_form(OriginalForm form) { return form != OriginalForm::kGb18030 && !is_utf16(form); }

struct Span {
  std::size_t start;
  std::size_t end;
};

// Drops the edits that overlap a span; both lists are in order.
void drop_overlapping(TextEdits& edits, const std::vector<Span>& spans) {
  if (spans.empty()) return;
  auto span = spans.begin();
  std::erase_if(edits, [&](const TextEdit& e) {
    while (span != spans.end() && span->end <= e.start) ++span;
    return span != spans.end() && span->start < e.end;
  });
}

// Whether a value is one link or code (printable ASCII without spaces): percent-encoded again as
// a whole, it reads as before but for the replaced stretch.
bool is_one_token(std::string_view s) {
  for (const char c : s) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

OriginalCheck::OriginalCheck(const OriginalCheckParts& parts)
    : originals_(parts.originals),
      patterns_(original_form_patterns(originals_)),
      replacer_(parts.replacer),
      cuts_word_(parts.cuts_word),
      evidence_needed_(binary_evidence_needed(originals_.size())) {
  assert(replacer_ != nullptr && cuts_word_);
  for (const std::string& o : originals_) {
    for (std::size_t i = 0; i < o.size();) {
      std::size_t len = 1;
      const auto cp = utf8_decode(o, i, &len);
      if (cp) original_chars_.insert(*cp);
      i += cp ? len : 1;
    }
  }
  std::vector<std::string> bytes;
  bytes.reserve(patterns_.size() + parts.tokens.size());
  while (text_forms_ < patterns_.size() && is_text_form(patterns_[text_forms_].form)) {
    bytes.push_back(patterns_[text_forms_++].bytes);
  }
  if (bytes.empty()) return;
  // The short forms only a binary part holds come after every text form.
  assert(std::none_of(patterns_.begin() + static_cast<std::ptrdiff_t>(text_forms_), patterns_.end(),
                      [](const FormPattern& p) { return is_text_form(p.form); }));
  std::vector<std::string> all = bytes;
  quick_search_ = parts.make_search(bytes);
  for (const std::string& token : parts.tokens) {
    if (!token.empty()) bytes.push_back(token);
  }
  text_search_ = parts.make_search(bytes);
  for (std::size_t i = text_forms_; i < patterns_.size(); ++i) all.push_back(patterns_[i].bytes);
  search_ = parts.make_search(all);
}

bool OriginalCheck::escape_spells_original(std::string_view s) const {
  const auto spells = [this](std::string_view decoded) {
    std::size_t len = 0;
    const auto cp = utf8_decode(decoded, 0, &len);
    return cp && original_chars_.contains(*cp);
  };
  constexpr auto npos = std::string_view::npos;
  for (std::size_t at = s.find('&'); at != npos; at = s.find('&', at + 1)) {
    // The reference alone first: most are "&quot;" or "&#10;", and a short text needs no
    // allocation.
    const std::size_t semi = s.substr(at, kReferenceBytes).find(';');
    if (semi == npos) continue;
    const std::string_view ref = s.substr(at, semi + 1);
    const std::string one = resolve_html_references(ref);
    if (one == ref) continue;  // names nothing
    // "&amp;" is how every XML part writes an ampersand (a link's query in every hyperlink); an
    // original holding one is written so in its escaped form, which the search finds as it is.
    if (ref != "&amp;" && spells(one)) return true;
    if (!escape_follows(one, s.substr(at + ref.size()))) continue;
    // The reference stands for the start of another escape ("&amp;#24352;", "&#37;E5"): read
    // on through it. A reading that leaves it as it was ("&amp;D" of "R&amp;D") spells nothing.
    const std::string once = resolve_html_references(s.substr(at, kEscapeWindow));
    const auto spells_again = [&](const std::string& again) {
      return again != once && spells(again);
    };
    if (spells_again(resolve_html_references(once)) || spells_again(percent_decode(once)) ||
        spells_again(decode_underscore_escapes(once))) {
      return true;
    }
  }
  for (std::size_t at = s.find('%'); at != npos; at = s.find('%', at + 1)) {
    if (at + 2 < s.size() && is_hex(s[at + 1]) && is_hex(s[at + 2]) &&
        spells(percent_decode(s.substr(at, kPercentCharBytes)))) {
      return true;
    }
  }
  for (std::size_t at = s.find("_x"); at != npos; at = s.find("_x", at + 1)) {
    if (is_hex_run(s.substr(at + 2), 4) &&
        spells(decode_underscore_escapes(s.substr(at, kUnderscorePairBytes))))
      return true;
  }
  return false;
}

bool OriginalCheck::may_hold(std::string_view bytes) const {
  if (!quick_search_) return false;
  return !quick_search_->find_all(bytes).empty() || escape_spells_original(bytes);
}

TextEdits OriginalCheck::original_edits(std::string_view view, bool in_attribute) const {
  if (!text_search_) return {};
  bool literal = false;
  std::vector<Span> tokens;
  for (const PatternMatch& m : text_search_->find_all(view)) {
    if (m.pattern >= text_forms_) {
      tokens.push_back({m.start, m.end});
    } else if (patterns_[m.pattern].form == OriginalForm::kUtf8) {
      literal = true;
    }
  }
  if (!literal) return {};
  TextEdits edits = replacer_->edits(view);
  drop_overlapping(edits, tokens);
  if (in_attribute) {
    std::erase_if(edits, [&](const TextEdit& e) { return cuts_word_(view, e.start, e.end); });
  }
  return edits;
}

std::optional<OriginalForm> OriginalCheck::text_holds(std::string_view text,
                                                      bool in_attribute) const {
  if (!text_search_) return std::nullopt;
  if (!original_edits(text, in_attribute).empty()) return OriginalForm::kUtf8;
  for (const Reading& r : decoded_readings(text)) {
    if (!original_edits(r.text, in_attribute).empty()) return r.form;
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
                                                             const XmlValueScope* scope) const {
  std::optional<OriginalForm> found;
  QR_TRY(visit_xml_values(xml, scope, [&](std::string_view value, XmlValueKind kind) {
    found = value_holds(value, kind);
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
      if (e.start < c.hit_end && e.end > c.hit_start) return p.form;
    }
  }
  return std::nullopt;
}

std::optional<std::string> OriginalCheck::rewrite_reading(std::string_view value, XmlValueKind kind,
                                                          bool whole_part) const {
  if (kind == XmlValueKind::kInstruction) return std::nullopt;
  if (kind == XmlValueKind::kFormula) {
    if (!value_holds(value, kind)) return std::nullopt;
    std::string now = rewrite_formula(value, replacer_, {});
    return now == value ? std::nullopt : std::optional<std::string>(std::move(now));
  }
  const bool in_attribute = kind == XmlValueKind::kAttribute;
  if (TextEdits edits = original_edits(value, in_attribute); !edits.empty()) {
    return apply_text_edits(value, edits);
  }
  for (const Reading& r : decoded_readings(value)) {
    const TextEdits edits = original_edits(r.text, in_attribute);
    if (edits.empty()) continue;
    std::string now = apply_text_edits(r.text, edits);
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

std::optional<std::string> OriginalCheck::rewrite_text(std::string_view text) const {
  return rewrite_reading(text, XmlValueKind::kText, /*whole_part=*/true);
}

}  // namespace qr
