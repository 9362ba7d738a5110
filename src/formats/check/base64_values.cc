#include "formats/check/base64_values.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/text.h"
#include "formats/check/picture_metadata.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

constexpr std::string_view kZipHead("PK\x03\x04", 4);
constexpr std::string_view kCompoundHead("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// Where base64 lies outside every element and attribute: in text that is no XML, or before the
// root element.
constexpr std::string_view kNoPlace = "base64";
// Enough characters to tell every kind by its first bytes (48 bytes: an EMF's signature at 40).
constexpr std::size_t kHeadChars = 64;

// Places that hold base64 by definition, by local name: a field's data and Word 2003's binary
// data (the element's text), a VML shape's cached copy (the attribute).
constexpr std::string_view kNamedTexts[] = {"fldData", "binData"};
constexpr std::string_view kNamedAttributes[] = {"gfxdata"};

// The alphabet as a table: the quick look tests every byte of every part.
constexpr std::array<bool, 256> kAlphabet = [] {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['+'] = table['/'] = true;
  return table;
}();

bool is_base64_char(char c) { return kAlphabet[static_cast<unsigned char>(c)]; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What may stand right before base64 that starts a value, a line or a data URI's data.
bool starts_value(char before) {
  return is_blank(before) || before == '"' || before == '\'' || before == '>' || before == ';' ||
         before == ',' || before == '[';
}

// The length of a character reference standing for a blank at the start of `at` ("&#xA;",
// "&#10;", "&#x9;"), or 0: Office breaks long base64 in an attribute into lines so.
std::size_t blank_reference(std::string_view at) {
  if (!at.starts_with("&#")) return 0;
  const std::size_t semi = at.find(';');
  if (semi == std::string_view::npos || semi > 8) return 0;
  std::string_view digits = at.substr(2, semi - 2);
  unsigned base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  unsigned value = 0;
  for (const char c : digits) {
    unsigned d = 16;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    if (d >= base) return 0;
    value = value * base + d;
  }
  return value == 0x9 || value == 0xA || value == 0xD || value == 0x20 ? semi + 1 : 0;
}

// The first bytes of a picture: those picture_format knows, and the kinds it tells only from the
// whole file (a bitmap, an EMF by its header record and signature, a WMF placeable or not).
bool starts_like_picture(std::string_view b) {
  if (picture_format(b) != PictureFormat::kNone || b.starts_with("BM")) return true;
  if (b.size() >= 44 && b.starts_with(std::string_view("\x01\0\0\0", 4)) &&
      b.substr(40, 4) == " EMF") {
    return true;
  }
  return b.starts_with("\xD7\xCD\xC6\x9A") || b.starts_with(std::string_view("\x01\0\x09\0", 4)) ||
         b.starts_with(std::string_view("\x02\0\x09\0", 4));
}

// Text: UTF-16 with its mark, or UTF-8 (its mark allowed) without controls but tab and line
// breaks. `whole`: the bytes are all there, not the first ones, which may end inside a character.
bool is_text_bytes(std::string_view b, bool whole) {
  if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) return true;
  if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
  for (const char c : b) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) return false;
  }
  if (whole) return is_valid_utf8(b);
  for (std::size_t cut = 0; cut < 4 && cut <= b.size(); ++cut) {
    if (is_valid_utf8(b.substr(0, b.size() - cut))) return true;
  }
  return false;
}

std::optional<Base64Payload> kind_of(std::string_view b, bool whole) {
  if (b.starts_with(kZipHead)) return Base64Payload::kPackage;
  if (b.starts_with(kCompoundHead)) return Base64Payload::kCompoundFile;
  if (whole ? picture_format(b) != PictureFormat::kNone : starts_like_picture(b)) {
    return Base64Payload::kPicture;
  }
  if (is_text_bytes(b, whole)) return Base64Payload::kText;
  return std::nullopt;
}

// `chars` (base64 without blanks) decoded, in a place that holds base64 by definition or not.
std::optional<Base64Value> decoded(std::string_view chars, Base64Place place, std::string head) {
  if (chars.empty()) return std::nullopt;
  auto bytes = base64_decode_strict(chars);
  if (!bytes) return std::nullopt;
  auto kind = kind_of(*bytes, /*whole=*/true);
  if (!kind) {
    if (place == Base64Place::kAny) return std::nullopt;
    kind = Base64Payload::kUnknown;
  }
  return Base64Value{std::move(*bytes), *kind, std::move(head)};
}

// A stretch of base64 in text read as it stands: [begin, end) of the text, and its characters.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t length = 0;  // its characters, padding included
  std::string chars;       // the first `keep` of them
};

bool is_named(std::span<const std::string_view> names, std::string_view local) {
  return std::find(names.begin(), names.end(), local) != names.end();
}

// A run of the alphabet that is the name of a place holding base64 ("w:fldData" holds one).
bool names_base64_place(std::string_view run) {
  return run.size() == 7 && (is_named(kNamedTexts, run) || is_named(kNamedAttributes, run));
}

// Calls `visit(stretch)` for every stretch whose first line is at least kMinBase64Chars characters
// long and starts a value, a line or a data URI's data, joined across blanks and their references;
// `visit` returns false to stop. With `named`, a run that names a place holding base64 sets it and
// stops. One pass over `text`.
template <typename Visit>
void for_each_stretch(std::string_view text, std::size_t keep, Visit visit, bool* named = nullptr) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (!is_base64_char(text[i])) {
      ++i;
      continue;
    }
    const bool starts = i == 0 || starts_value(text[i - 1]);
    const std::size_t run = i;
    while (i < n && is_base64_char(text[i])) ++i;
    if (named && names_base64_place(text.substr(run, i - run))) {
      *named = true;
      return;
    }
    if (!starts || i - run < kMinBase64Chars) continue;
    i = run;
    Stretch s;
    s.begin = i;
    std::size_t at = i, last = i;
    const auto take = [&](char c) {
      if (s.chars.size() < keep) s.chars += c;
      ++s.length;
    };
    while (at < n) {
      if (is_base64_char(text[at])) {
        take(text[at++]);
        last = at;
      } else if (is_blank(text[at])) {
        ++at;
      } else if (const std::size_t r = blank_reference(text.substr(at))) {
        at += r;
      } else {
        break;
      }
    }
    for (at = last; at < n && text[at] == '=' && at < last + 2; ++at) take('=');
    s.end = at;
    if (s.length >= kMinBase64Chars && !visit(s)) return;
    i = s.end;
  }
}

// Whether the first characters of a stretch decode to a structure of a known kind.
bool head_is_known(const Stretch& s) {
  const bool whole = s.length == s.chars.size();
  std::string_view chars = s.chars;
  if (!whole) chars = chars.substr(0, chars.size() / 4 * 4);
  const auto bytes = base64_decode_strict(chars);
  return bytes && kind_of(*bytes, whole).has_value();
}

// The rewrite of a text that is not well-formed XML: each stretch in place.
Result<std::optional<std::string>> rewrite_stretches(std::string_view text,
                                                     const Base64Check& check) {
  std::string out;
  std::size_t copied = 0;
  Status failed = Ok();
  for_each_stretch(text, std::string_view::npos, [&](const Stretch& s) {
    const auto value = decoded(s.chars, Base64Place::kAny, {});
    if (!value) return true;
    auto now = check(*value, kNoPlace);
    if (!now) {
      failed = Err(std::move(now).error());
      return false;
    }
    if (*now) {
      out.append(text.substr(copied, s.begin - copied));
      out += base64_encode(**now);
      copied = s.end;
    }
    return true;
  });
  QR_TRY(failed);
  if (copied == 0) return std::optional<std::string>();
  out.append(text.substr(copied));
  return std::optional<std::string>(std::move(out));
}

// Whether every reference in a value as written stands for a blank: base64 with any other (a
// letter written as "&#65;") is no base64 this reader takes, as the quick look cannot see it.
bool only_blank_references(std::string_view raw) {
  for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
    if (blank_reference(raw.substr(at)) == 0) return false;
  }
  return true;
}

// A value of an XML part that holds base64: the event it lies in, the attribute's value as read
// (none for character data), what it decodes to and where it lies.
struct FoundValue {
  XmlEvent event;
  std::optional<std::string_view> raw_value;
  Base64Value value;
  std::string_view place;
};

// The values of a well-formed XML part that hold base64, in document order; none when the part is
// not well-formed XML. Nothing is checked before the whole part has been read, so a part that
// turns out not to be XML is checked once, as text.
class XmlBase64Reader {
 public:
  XmlBase64Reader(std::string_view xml, const XmlValueScope* scope) : xml_(xml), scope_(scope) {}

  std::optional<std::vector<FoundValue>> read() {
    XmlReader reader(xml_, XmlTags::kForRewrite);
    while (true) {
      auto e = reader.next();
      if (!e) return std::nullopt;
      switch (e->kind) {
        case XmlEventKind::kEof:
          return std::move(found_);
        case XmlEventKind::kStart:
        case XmlEventKind::kEmpty:
          tag(*e);
          if (e->kind == XmlEventKind::kStart) open_.push_back(e->name);
          break;
        case XmlEventKind::kEnd:
          if (!open_.empty()) open_.pop_back();
          break;
        case XmlEventKind::kText:
        case XmlEventKind::kCData:
          text(*e);
          break;
        default:
          break;
      }
    }
  }

 private:
  void tag(const XmlEvent& e) {
    const std::string_view element = xml_local_name(e.name);
    XmlAttributes attrs(e.body);
    XmlAttribute a;
    while (attrs.next(&a)) {
      if (a.name == "xmlns" || a.name.starts_with("xmlns:") || a.name.starts_with("xml:")) continue;
      const std::string_view local = xml_local_name(a.name);
      if (scope_ && !scope_->offers_attribute(element, local)) continue;
      const Base64Place place =
          is_named(kNamedAttributes, local) ? Base64Place::kNamed : Base64Place::kAny;
      if (!only_blank_references(a.raw_value)) continue;
      if (auto value = decode_base64_value(xml_value_text(a.raw_value), place)) {
        found_.push_back({e, a.raw_value, std::move(*value), a.name});
      }
    }
  }

  void text(const XmlEvent& e) {
    const std::string_view name = open_.empty() ? std::string_view() : open_.back();
    const std::string_view element = xml_local_name(name);
    if (scope_ && !scope_->offers_text(element)) return;
    const Base64Place place =
        is_named(kNamedTexts, element) ? Base64Place::kNamed : Base64Place::kAny;
    if (e.kind == XmlEventKind::kText && !only_blank_references(e.body)) return;
    const std::string text =
        e.kind == XmlEventKind::kText ? xml_value_text(e.body) : std::string(e.body);
    if (auto value = decode_base64_value(text, place)) {
      found_.push_back({e, std::nullopt, std::move(*value), name.empty() ? kNoPlace : name});
    }
  }

  std::string_view xml_;
  const XmlValueScope* scope_;
  std::vector<std::string_view> open_;  // qualified names as written
  std::vector<FoundValue> found_;
};

// `xml` with the values the check changed written anew: an attribute's value in its tag,
// character data (a CDATA section becoming character data) as a whole. None when none changed.
Result<std::optional<std::string>> rewrite_found(std::string_view xml,
                                                 const std::vector<FoundValue>& found,
                                                 const Base64Check& check) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < found.size();) {
    // The values of one event are written together: a tag's attributes in one go.
    const XmlEvent& e = found[i].event;
    std::vector<AttributeChange> changes;
    std::optional<std::string> text;
    for (; i < found.size() && found[i].event.offset == e.offset; ++i) {
      const FoundValue& f = found[i];
      QR_ASSIGN_OR_RETURN(std::optional<std::string> now, check(f.value, f.place));
      if (!now) continue;
      std::string encoded = f.value.head + base64_encode(*now);
      if (f.raw_value) {
        changes.push_back({*f.raw_value, std::move(encoded)});
      } else {
        text = std::move(encoded);
      }
    }
    if (changes.empty() && !text) continue;
    assert(e.offset >= copied && e.offset + e.raw.size() <= xml.size());
    out.append(xml.substr(copied, e.offset - copied));
    if (text) {
      out += *text;
    } else {
      append_tag_with_values(out, e, changes);
    }
    copied = e.offset + e.raw.size();
  }
  if (copied == 0) return std::optional<std::string>();
  out.append(xml.substr(copied));
  return std::optional<std::string>(std::move(out));
}

}  // namespace

std::optional<Base64Value> decode_base64_value(std::string_view value, Base64Place place) {
  std::string head;
  if (value.size() > 5 && ascii_lower(value.substr(0, 5)) == "data:") {
    const std::size_t data = value.find(";base64,");
    if (data == std::string_view::npos) return std::nullopt;
    head = std::string(value.substr(0, data + 8));
    value.remove_prefix(data + 8);
  }
  if (place == Base64Place::kAny) {
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    std::size_t line = first;
    while (line < value.size() && is_base64_char(value[line])) ++line;
    if (line - first < kMinBase64Chars) return std::nullopt;
  }
  std::string chars;
  chars.reserve(value.size());
  for (const char c : value) {
    if (is_blank(c)) continue;
    if (!is_base64_char(c) && c != '=') return std::nullopt;
    chars += c;
  }
  return decoded(chars, place, std::move(head));
}

bool may_hold_base64(std::string_view text) {
  bool found = false;
  for_each_stretch(
      text, kHeadChars,
      [&found](const Stretch& s) {
        found = head_is_known(s);
        return !found;
      },
      &found);
  return found;
}

Result<std::optional<std::string>> rewrite_base64_values(std::string_view text,
                                                         const XmlValueScope* scope,
                                                         const Base64Check& check) {
  if (const auto found = XmlBase64Reader(text, scope).read()) {
    return rewrite_found(text, *found, check);
  }
  return rewrite_stretches(text, check);
}

}  // namespace qr
