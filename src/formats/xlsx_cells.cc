/*
 * Decides what a worksheet cell holds and gives a stored number its plain decimal text. The styles
 * part is read first into one date flag for each cell format, and a cell's start tag is then
 * classified against those flags. Number text takes a separate path: it is split into significant
 * digits and a point position, then written out again without an exponent. No step goes through a
 * floating-point value, so long digit strings are not rounded. The functions share no state beyond
 * the arguments passed to them.
 */
#include "formats/xlsx_cells.h"

#include <charconv>
#include <map>

#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

// An exponent beyond this is outside what a double holds; the text it would expand to is never a
// cell's value, and expanding it would let a hostile part ask for gigabytes.
constexpr int kMaxExponent = 400;

// A decimal number split into its significant digits (no leading or trailing zeros) and the place
// of the decimal point counted from the first of them.
struct Decimal {
  bool negative = false;
  std::string digits;  // empty for zero
  // Can be zero, negative or larger than the digit count: 0.0012 is held as "12" with point -2,
  // and 1200 as "12" with point 4.
  long point = 0;      // the digits before the decimal point
};

// Accepts an optional sign, digits with at most one point, and an optional exponent, and must
// consume the whole text. For "12.50e1" the digits are "1250" and the point 2; the exponent moves
// the point to 3 and trimming leaves "125", so the value is 125.
std::optional<Decimal> parse_decimal(std::string_view s) {
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  std::string digits;
  long point = -1;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits += s[i];
    } else if (s[i] == '.' && point < 0) {
      point = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  // A lone sign or point has no digits and is no number.
  if (digits.empty()) return std::nullopt;
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    int exponent = 0;
    // std::from_chars does not accept a leading plus, so it is stepped over here.
    if (i < s.size() && s[i] == '+') ++i;
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), exponent);
    if (ec != std::errc() || end == s.data() + i) return std::nullopt;
    if (exponent > kMaxExponent || exponent < -kMaxExponent) return std::nullopt;
    point += exponent;
    i = static_cast<std::size_t>(end - s.data());
  }
  // Catches whatever stopped the digit loop or follows the exponent, such as a second point or a
  // unit.
  if (i != s.size()) return std::nullopt;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return Decimal{};  // zero, whatever its sign
  const std::size_t last = digits.find_last_not_of('0');
  d.digits = digits.substr(first, last - first + 1);
  // The point was counted from the first digit written, so each leading zero dropped moves it one
  // place left.
  d.point = point - static_cast<long>(first);
  return d;
}

std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The whole text must be an integer in range; empty text, "14x" or an overflow gives none.
std::optional<int> to_int(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The attributes numFmtId and formatCode of a `numFmt` or an `xf`.
struct NumberFormatAttributes {
  std::optional<int> id;  // none when absent or not a number
  // Kept apart from `id` because an absent numFmtId means General, while an unreadable one must
  // not be taken for format 0.
  bool has_id = false;
  std::string code;
};

NumberFormatAttributes number_format_attributes(std::string_view body) {
  NumberFormatAttributes out;
  XmlAttributes attrs(body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    const std::string_view name = xml_local_name(a.name);
    if (name == "numFmtId") {
      out.has_id = true;
      out.id = to_int(a.raw_value);
    } else if (name == "formatCode") {
      out.code = xml_value_text(a.raw_value);
    }
  }
  return out;
}

}  // namespace

bool is_date_format(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

// The first date or time letter outside the skipped parts decides. In `0.00" days"` the quoted
// part is passed over and the result is false; in `[Red]yyyy` the colour is passed over and the y
// gives true. An unclosed quote or bracket ends the scan with false.
bool is_date_format_code(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {  // quoted text
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {  // an escaped, padded or repeated character
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      // Elapsed time ([h], [mm], [ss]) is a time; colours, conditions and locales are not.
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        return true;
      }
      i = close;
    } else if (code.substr(i, 7) == "General" || code.substr(i, 7) == "general") {
      i += 6;
    } else if (std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Cells refer to formats by position, so exactly one flag is pushed for each xf directly inside
// cellXfs, whatever its attributes say. Custom codes are looked up as each xf is met, which relies
// on the numFmt elements standing before cellXfs.
CellStyles read_cell_styles(std::string_view xml) {
  std::map<int, bool> custom;  // numFmtId -> whether its code is a date
  CellStyles styles;
  int cell_xfs_depth = -1;
  XmlReader reader(xml);
  for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
    const std::string_view local = xml_local_name(e->name);
    if (e->kind == XmlEventKind::kEnd) {
      // From here on, xf elements elsewhere in the part are ignored; counting them would shift the
      // style indexes.
      if (local == "cellXfs") cell_xfs_depth = -1;
      continue;
    }
    if (e->kind != XmlEventKind::kStart && e->kind != XmlEventKind::kEmpty) continue;
    if (local == "numFmt") {
      const auto f = number_format_attributes(e->body);
      if (f.id) custom[*f.id] = is_date_format_code(f.code);
    } else if (local == "cellXfs" && e->kind == XmlEventKind::kStart) {
      cell_xfs_depth = static_cast<int>(reader.depth());
    } else if (local == "xf" && cell_xfs_depth >= 0 &&
               static_cast<int>(reader.depth()) <= cell_xfs_depth + 1) {
      const auto f = number_format_attributes(e->body);
      // An unreadable id becomes -1, which lies outside every built-in date range.
      const int id = f.has_id ? f.id.value_or(-1) : 0;  // no numFmtId: General
      auto it = custom.find(id);
      // A code defined in the part wins over the built-in table: id 14 redefined as "0.00" is no
      // date.
      styles.date.push_back(it != custom.end() ? it->second : is_date_format(id));
    }
  }
  return styles;
}

// The style matters only for numbers; string types are returned before it is looked at. A cell
// without a style attribute uses style 0, and an index past the end of the list counts as no date.
CellValue cell_value_of(std::string_view body, const CellStyles& styles) {
  std::string_view type;
  std::size_t style = 0;
  XmlAttributes attrs(body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    const std::string_view name = xml_local_name(a.name);
    if (name == "t") {
      type = a.raw_value;
    } else if (name == "s") {
      const auto [end, ec] =
          std::from_chars(a.raw_value.data(), a.raw_value.data() + a.raw_value.size(), style);
      if (ec != std::errc()) style = 0;
    }
  }
  if (type == "s") return CellValue::kSharedString;
  if (type == "inlineStr") return CellValue::kInlineString;
  if (type == "str") return CellValue::kText;
  if ((type.empty() || type == "n") && !styles.is_date(style)) return CellValue::kNumber;
  return CellValue::kNone;
}

namespace {

// Whether `s` is already in the General-format form: -?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?, not -0.
bool is_general_form(std::string_view s) {
  std::size_t i = s.starts_with('-') ? 1 : 0;
  const std::size_t int_start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  const std::size_t int_digits = i - int_start;
  // Rejects ".5" and "007" here; the full parse then turns them into "0.5" and "7".
  if (int_digits == 0 || (int_digits > 1 && s[int_start] == '0')) return false;
  if (i == s.size()) return !(int_start == 1 && s == "-0");
  // The last character must be 1 to 9, so "1." and "1.50" also go through the full parse.
  if (s[i] != '.' || s.back() < '1' || s.back() > '9') return false;
  for (++i; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return !(int_start == 1 && s.find_first_not_of("-0.") == std::string_view::npos);
}

}  // namespace

// Places the point by one of three cases. "1.5E-3" has digits "15" and point -2, giving "0.0015";
// "1.2E3" has "12" and point 4, giving "1200"; "-12.50" has "125" and point 2, giving "-12.5".
std::optional<std::string> general_number_text(std::string_view stored) {
  // Most stored numbers are already written as the General format shows them.
  if (is_general_form(stored)) return std::string(stored);
  auto d = parse_decimal(trim_ascii_space(stored));
  if (!d) return std::nullopt;
  // Zero loses its sign, so "-0.0" becomes "0".
  if (d->digits.empty()) return std::string("0");
  std::string out = d->negative ? "-" : "";
  const long n = static_cast<long>(d->digits.size());
  if (d->point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d->point), '0');
    out += d->digits;
  } else if (d->point >= n) {
    out += d->digits;
    out.append(static_cast<std::size_t>(d->point - n), '0');
  } else {
    out.append(d->digits, 0, static_cast<std::size_t>(d->point));
    out += '.';
    out.append(d->digits, static_cast<std::size_t>(d->point));
  }
  return out;
}

// The text must equal its own General form, so "0012", "1e3" or a number with spaces around it
// stays text and keeps its spelling. Zeros at either end do not count towards the 15 digits.
bool is_exact_cell_number(std::string_view text) {
  auto d = parse_decimal(text);
  if (!d || d->digits.size() > 15) return false;
  const auto general = general_number_text(text);
  return general && *general == text;
}

}  // namespace qr
