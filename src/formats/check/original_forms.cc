#include "formats/check/original_forms.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "base/text.h"
#include "formats/text_decode.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// Characters read on each side of a match: enough for the rules' look-around (a phone number's
// neighbouring digits, an amount's unit) and for the evidence of a short match.
constexpr std::size_t kContextUnits = 24;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const auto cp = utf8_decode(text, i, &len);
    out.push_back(cp ? *cp : U'\uFFFD');
    i += cp ? len : 1;
  }
  return out;
}

void append_hex(std::string& out, std::uint32_t value, int digits, const char* hex) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

std::string char_refs(std::string_view text, bool hex, const char* digits) {
  std::string out;
  for (const char32_t cp : code_points(text)) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (hex) {
      out += "&#x";
      std::string h;
      for (std::uint32_t v = cp; v; v >>= 4) h.insert(h.begin(), digits[v & 0xF]);
      out += h + ';';
    } else {
      out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ';';
    }
  }
  return out;
}

bool is_unreserved(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
         b == '.' || b == '_' || b == '~';
}

std::string percent_form(std::string_view text, bool only_non_ascii, const char* hex) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (only_non_ascii ? (b < 0x80 && b != '%' && b != ' ') : is_unreserved(b)) {
      out += c;
    } else {
      out += '%';
      append_hex(out, b, 2, hex);
    }
  }
  return out;
}

std::string underscore_form(std::string_view text, bool only_non_ascii, const char* hex) {
  std::string out;
  const std::string utf16 = utf8_to_utf16(text, Utf16Order::big_endian);
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    const std::uint32_t unit =
        static_cast<unsigned char>(utf16[i]) << 8 | static_cast<unsigned char>(utf16[i + 1]);
    if (only_non_ascii && unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      out += "_x";
      append_hex(out, unit, 4, hex);
      out += '_';
    }
  }
  return out;
}

}  // namespace

std::string_view original_form_name(OriginalForm form) {
  switch (form) {
    case OriginalForm::kUtf8:
      return "UTF-8 文本";
    case OriginalForm::kXmlEscaped:
      return "XML 转义";
    case OriginalForm::kCharRef:
      return "字符引用";
    case OriginalForm::kUtf16Le:
      return "UTF-16LE 编码";
    case OriginalForm::kUtf16Be:
      return "UTF-16BE 编码";
    case OriginalForm::kGb18030:
      return "GB18030 编码";
    case OriginalForm::kPercent:
      return "百分号编码";
    case OriginalForm::kUnderscore:
      return "_xHHHH_ 转义";
  }
  return "";
}

std::vector<FormPattern> original_form_patterns(const std::vector<std::string>& originals) {
  std::vector<FormPattern> out;
  std::unordered_set<std::string> seen;
  const auto add = [&](std::string bytes, std::size_t i, OriginalForm form) {
    if (bytes.empty() || !seen.insert(bytes).second) return;
    out.push_back({std::move(bytes), static_cast<std::uint32_t>(i), form});
  };
  for (std::size_t i = 0; i < originals.size(); ++i) add(originals[i], i, OriginalForm::kUtf8);
  for (std::size_t i = 0; i < originals.size(); ++i) {
    const std::string& o = originals[i];
    if (o.empty()) continue;
    add(escape_xml_text(o), i, OriginalForm::kXmlEscaped);
    add(char_refs(o, /*hex=*/false, kUpperHex), i, OriginalForm::kCharRef);
    add(char_refs(o, /*hex=*/true, kUpperHex), i, OriginalForm::kCharRef);
    add(char_refs(o, /*hex=*/true, kLowerHex), i, OriginalForm::kCharRef);
    for (const char* hex : {kUpperHex, kLowerHex}) {
      for (const bool only_non_ascii : {false, true}) {
        add(percent_form(o, only_non_ascii, hex), i, OriginalForm::kPercent);
        add(underscore_form(o, only_non_ascii, hex), i, OriginalForm::kUnderscore);
      }
    }
  }
  for (std::size_t i = 0; i < originals.size(); ++i) {
    if (originals[i].empty()) continue;
    add(utf8_to_utf16(originals[i], Utf16Order::little_endian), i, OriginalForm::kUtf16Le);
    add(utf8_to_utf16(originals[i], Utf16Order::big_endian), i, OriginalForm::kUtf16Be);
    // An original all in ASCII reads the same in GB18030 and is left to its UTF-8 pattern.
    if (auto gb = encode_with("GB18030", originals[i]))
      add(std::move(*gb), i, OriginalForm::kGb18030);
  }
  return out;
}

namespace {

// The UTF-16 unit of an `_xHHHH_` escape at `i`, or none.
std::optional<char32_t> underscore_unit(std::string_view text, std::size_t i) {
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

}  // namespace

std::string decode_underscore_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto u = underscore_unit(text, i);
    if (!u) {
      out += text[i++];
      continue;
    }
    if (*u >= 0xD800 && *u <= 0xDBFF) {
      const auto lo = underscore_unit(text, i + 7);
      if (lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
        utf8_append(out, 0x10000 + ((*u - 0xD800) << 10) + (*lo - 0xDC00));
        i += 14;
        continue;
      }
    }
    utf8_append(out, (*u >= 0xD800 && *u <= 0xDFFF) ? U'\uFFFD' : *u);
    i += 7;
  }
  return out;
}

}  // namespace qr
