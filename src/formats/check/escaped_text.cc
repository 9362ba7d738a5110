/*
 * Turns a text into a chain of decoded readings and maps any stretch of a reading back to the
 * bytes that wrote it. The helpers each try to decode one character at a given position and return
 * nothing when the bytes there don't form one; decode_escapes runs them over a whole text and
 * records a piece for each success. The EscapedText constructor repeats that pass on its own
 * results, noting each round's parent and which reading fills each slot. The position functions
 * walk the parents back to reading 0, undoing one round's pieces at a time.
 */
#include "formats/check/escaped_text.h"

#include <algorithm>
#include <cassert>
#include <cctype>

#include "base/text.h"
#include "formats/markup_scan.h"

namespace qr {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_escape_start(char c) { return c == '&' || c == '%' || c == '_'; }

// Returns text.size() when no start is left, which is what ends the loop in decode_escapes.
std::size_t next_escape_start(std::string_view text, std::size_t i) {
  while (i < text.size() && !is_escape_start(text[i])) ++i;
  return i;
}

// `length` counts the bytes of the escape as written, not of the decoded character; the reference
// decoders leave `form` at its default.
struct Decoded {
  std::string bytes;  // one character, UTF-8
  std::size_t length = 0;
  OriginalForm form = OriginalForm::kCharRef;
};

// The byte of the "%HH" at `i`, or none.
std::optional<unsigned char> percent_byte(std::string_view text, std::size_t i) {
  if (i + 3 > text.size() || text[i] != '%') return std::nullopt;
  const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return static_cast<unsigned char>(hi * 16 + lo);
}

// One character written as the "%HH" of each of its UTF-8 bytes. Bytes that form no character
// (a link's GBK, a stray "%FF") stay as written.
std::optional<Decoded> percent_char_at(std::string_view text, std::size_t i) {
  const auto lead = percent_byte(text, i);
  if (!lead) return std::nullopt;
  std::size_t need = 1;
  // The lead byte fixes how many "%HH" must follow. 80 to C1 and F5 to FF can't begin a UTF-8
  // character, so they fall through to the refusal.
  if (*lead >= 0xC2 && *lead <= 0xDF) {
    need = 2;
  } else if (*lead >= 0xE0 && *lead <= 0xEF) {
    need = 3;
  } else if (*lead >= 0xF0 && *lead <= 0xF4) {
    need = 4;
  } else if (*lead >= 0x80) {
    return std::nullopt;
  }
  Decoded d;
  d.form = OriginalForm::kPercent;
  d.bytes += static_cast<char>(*lead);
  // For "%E5%BC%A0" the lead E5 needs 3 bytes, read at i, i + 3 and i + 6, and the length becomes
  // 9. One missing "%HH" rejects the whole character.
  for (std::size_t k = 1; k < need; ++k) {
    const auto b = percent_byte(text, i + 3 * k);
    if (!b) return std::nullopt;
    d.bytes += static_cast<char>(*b);
  }
  std::size_t len = 0;
  // The lead byte only promises a length; the bytes after it still have to form one character of
  // exactly that length.
  if (!utf8_decode(d.bytes, 0, &len) || len != need) return std::nullopt;
  d.length = 3 * need;
  return d;
}

// The UTF-16 unit of an `_xHHHH_` escape at `i`, or none.
std::optional<char32_t> underscore_unit(std::string_view text, std::size_t i) {
  // The length test comes first so that the indexes up to i + 6 stay inside the text.
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') {
    return std::nullopt;
  }
  char32_t v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int h = hex_value(text[i + k]);
    if (h < 0) return std::nullopt;
    v = v << 4 | static_cast<char32_t>(h);
  }
  return v;
}

std::optional<Decoded> underscore_char_at(std::string_view text, std::size_t i) {
  const auto unit = underscore_unit(text, i);
  if (!unit) return std::nullopt;
  Decoded d;
  d.form = OriginalForm::kUnderscore;
  d.length = 7;
  char32_t cp = *unit;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // With "_xD840__xDC0B_" the halves give 0x10000 + (0x40 << 10) + 0x0B = U+2000B, and 14 bytes
    // are consumed. Without a low half the length stays 7, so whatever follows is read on its own.
    const auto low = underscore_unit(text, i + 7);
    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
      d.length = 14;
    }
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = U'\uFFFD';  // a lone half of a pair
  utf8_append(d.bytes, cp);
  return d;
}

// The reference at `i` as xml_unescape resolves it: one of XML's five names, or a decimal or
// (lower-case "x") hexadecimal number of any length naming a character.
std::optional<Decoded> xml_reference_at(std::string_view text, std::size_t i) {
  std::size_t end = i + 1;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '#')) {
    ++end;
  }
  if (end >= text.size() || text[end] != ';') return std::nullopt;
  const std::string_view name = text.substr(i + 1, end - i - 1);
  Decoded d;
  // Counts both the '&' and the ';': "&#24352;" has its ';' at offset 7, so the length is 8.
  d.length = end + 1 - i;
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [n, c] : kNamed) {
    if (name == n) {
      d.bytes = std::string(1, c);
      return d;
    }
  }
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  char32_t cp = 0;
  for (const char c : digits) {
    const int v = hex_value(c);
    if (v < 0 || (!hex && v > 9)) return std::nullopt;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
    // Tested after each digit, so a number of any length is refused before cp can overflow, while
    // leading zeros do no harm.
    if (cp > 0x10FFFF) return std::nullopt;
  }
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  utf8_append(d.bytes, cp);
  return d;
}

// Expects text[i] to be one of the three escape starts: the default case takes whatever is neither
// '&' nor '%' for '_'.
std::optional<Decoded> escape_at(std::string_view text, std::size_t i, EscapeSet set) {
  if (set == EscapeSet::kXmlReferences) {
    return text[i] == '&' ? xml_reference_at(text, i) : std::nullopt;
  }
  switch (text[i]) {
    case '&': {
      const auto ref = html_reference_at(text.substr(i + 1));
      if (!ref) return std::nullopt;
      Decoded d;
      utf8_append(d.bytes, ref->first);
      // html_reference_at is given the text after the '&', so that byte is added back.
      d.length = 1 + ref->second;
      return d;
    }
    case '%':
      return percent_char_at(text, i);
    default:
      return underscore_char_at(text, i);
  }
}

}  // namespace

bool may_be_in_escape(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '&' || c == '#' || c == ';' ||
         c == '%' || c == '_';
}

std::optional<EscapeReading> decode_escapes(std::string_view text, EscapeSet set) {
  std::optional<EscapeReading> out;
  std::size_t copied = 0;
  for (std::size_t i = next_escape_start(text, 0); i < text.size();
       i = next_escape_start(text, i)) {
    auto d = escape_at(text, i, set);
    if (!d) {
      // Moves on by a single byte, so an escape right behind a failed start is still found: in
      // "&&amp;" the second '&' decodes.
      ++i;
      continue;
    }
    if (!out) {
      out.emplace();
      out->text.reserve(text.size());
    }
    // `copied` marks the end of the last escape. For "a%20b" this appends "a", the piece becomes
    // {1, 2, 1, 4}, and "b" is added after the loop.
    out->text.append(text, copied, i - copied);
    const std::size_t at = out->text.size();
    out->text += d->bytes;
    out->pieces.push_back({at, out->text.size(), i, i + d->length, d->form});
    i += d->length;
    copied = i;
  }
  if (out) out->text.append(text.substr(copied));
  return out;
}

std::size_t EscapedText::read_on(std::size_t from, EscapeSet set) {
  // The decoding must finish before push_back, since growing rounds_ may move the string that
  // reading(from) views.
  auto next = decode_escapes(reading(from), set);
  if (!next) return from;
  rounds_.push_back({std::move(*next), from});
  // Reading 0 is the written text and has no round, so the size after the push is the new
  // reading's index.
  return rounds_.size();
}

EscapedText::EscapedText(std::string_view written, TextReadings how) : written_(written) {
  // Slots: the text as written, then three rounds through every escape; then the text through
  // XML's references, and two rounds through every escape after them.
  const std::size_t every_rounds = how == TextReadings::kStored     ? 3
                                   : how == TextReadings::kXmlValue ? 2
                                                                    : 1;
  for (std::size_t slot = 1; slot <= every_rounds; ++slot) {
    // Two equal neighbouring slots mean the last round decoded nothing, so another one would not
    // either.
    const bool settled = slot >= 2 && slots_[slot - 1] == slots_[slot - 2];
    slots_[slot] = settled ? slots_[slot - 1] : read_on(slots_[slot - 1], EscapeSet::kEvery);
  }
  // Unused slots repeat the last reading, so slot numbers keep their meaning for texts of every
  // kind.
  for (std::size_t slot = every_rounds + 1; slot < kReadingSlots; ++slot) {
    slots_[slot] = slots_[every_rounds];
  }
  if (how != TextReadings::kStored) return;
  const std::size_t xml = read_on(0, EscapeSet::kXmlReferences);
  if (xml == 0) {  // no XML reference: read through them, the text is as written
    slots_[4] = slots_[0];
    slots_[5] = slots_[1];
    slots_[6] = slots_[2];
    return;
  }
  if (reading(xml) == reading(slots_[1])) {  // every escape it holds is one of XML's
    // The duplicate is the last round and no slot or parent refers to it yet, so dropping it
    // leaves the other indexes valid.
    rounds_.pop_back();
    slots_[4] = slots_[1];
    slots_[5] = slots_[2];
    slots_[6] = slots_[3];
    return;
  }
  slots_[4] = xml;
  slots_[5] = read_on(slots_[4], EscapeSet::kEvery);
  slots_[6] = slots_[5] == slots_[4] ? slots_[5] : read_on(slots_[5], EscapeSet::kEvery);
}

namespace {

// The last piece starting at or before `pos`, or null.
const EscapePiece* piece_before(const std::vector<EscapePiece>& pieces, std::size_t pos) {
  auto it = std::upper_bound(pieces.begin(), pieces.end(), pos,
                             [](std::size_t p, const EscapePiece& e) { return p < e.read_start; });
  return it == pieces.begin() ? nullptr : &*(it - 1);
}

std::size_t position_before(const std::vector<EscapePiece>& pieces, std::size_t pos, bool at_end) {
  const EscapePiece* p = piece_before(pieces, pos);
  if (!p) return pos;
  // Tested before the inside case so that an end position right before an escape doesn't take the
  // escape in, even with `at_end`.
  if (pos == p->read_start) return p->written_start;
  if (pos < p->read_end) return at_end ? p->written_end : p->written_start;
  // Past the piece the text was copied unchanged, so the distance from its end carries over: in
  // "a%20b", read as "a b", position 2 goes to 4.
  return p->written_end + (pos - p->read_end);
}

// The first piece that overlaps [start, end), or null.
const EscapePiece* piece_within(const std::vector<EscapePiece>& pieces, std::size_t start,
                                std::size_t end) {
  // Pieces are disjoint and in order, so their ends are sorted too; one that ends exactly at
  // `start` is passed over.
  auto it = std::upper_bound(pieces.begin(), pieces.end(), start,
                             [](std::size_t p, const EscapePiece& e) { return p < e.read_end; });
  return it != pieces.end() && it->read_start < end ? &*it : nullptr;
}

}  // namespace

std::size_t EscapedText::written_position(std::size_t r, std::size_t pos, bool at_end) const {
  assert(r < readings());
  for (; r > 0; r = parent(r)) pos = position_before(pieces(r), pos, at_end);
  return pos;
}

WrittenSpan EscapedText::written_span(std::size_t r, std::size_t start, std::size_t end) const {
  assert(r < readings() && start <= end);
  WrittenSpan span;
  bool formed = false;
  // Each turn looks for pieces in this reading's own coordinates, then maps both ends to its
  // parent. For "%2520", read as "%20" and then as a space, [0, 1) becomes [0, 3) and then [0, 5).
  for (; r > 0; r = parent(r)) {
    const std::vector<EscapePiece>& list = pieces(r);
    for (const EscapePiece* p = piece_within(list, start, end);
         p != nullptr && p != list.data() + list.size() && p->read_start < end; ++p) {
      // The walk starts at the latest round, so its first overlapping piece sets the form and
      // earlier rounds can add only to `percent`.
      if (!formed) span.form = p->form;
      formed = true;
      span.percent = span.percent || p->form == OriginalForm::kPercent;
    }
    start = position_before(list, start, /*at_end=*/false);
    end = position_before(list, end, /*at_end=*/true);
  }
  span.start = start;
  span.end = end;
  return span;
}

}  // namespace qr
