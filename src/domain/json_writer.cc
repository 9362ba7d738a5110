/*
 * Builds JSON text in one growing buffer. Every value and key first passes through before_value,
 * which places the comma and, in the pretty layout, the line break and indent. has_members_ has
 * one entry per open container, giving both the nesting depth and whether a comma is due;
 * after_key_ keeps a value on its key's line. The caller must pair begin and end calls and follow
 * each key with one value, as nothing here checks it.
 */
#include "domain/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/text.h"
#include "domain/utf8_scan.h"

namespace qr::json {

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(2 * has_members_.size(), ' ');
}

// In an object the key has already placed the separator, so its value only clears the flag. A
// top-level value has no container and gets no separator.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  if (layout_ == Layout::pretty) newline_indent();
}

// The separator belongs to the parent, so it is written before the new container is pushed.
void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_members_.push_back(false);
}

void Writer::close(char bracket) {
  const bool had_members = has_members_.back();
  // Popped before the indent, so the bracket lines up with the parent's level; an empty container
  // stays "{}" or "[]".
  has_members_.pop_back();
  if (had_members && layout_ == Layout::pretty) newline_indent();
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  before_value();
  out_.push_back('"');
  append_escaped(out_, k);
  out_.append(layout_ == Layout::pretty ? "\": " : "\":");
  after_key_ = true;
}

void Writer::null_value() {
  before_value();
  out_.append("null");
}

void Writer::bool_value(bool v) {
  before_value();
  out_.append(v ? "true" : "false");
}

void Writer::uint_value(std::uint64_t v) {
  before_value();
  // The longest 64-bit texts, 18446744073709551615 and -9223372036854775808, take 20 characters.
  // to_chars adds no terminating null, so res.ptr marks the end.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::int_value(std::int64_t v) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::float_value(float v) {
  before_value();
  append_float(out_, v);
}

void Writer::string_value(std::string_view v) {
  before_value();
  out_.push_back('"');
  append_escaped(out_, v);
  out_.push_back('"');
}

namespace {

// Escapes `text` into `out`; false (with `out` partly written) on invalid UTF-8.
bool append_escaped_valid(std::string& out, std::string_view text, std::size_t plain = 0) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    // Only the first pass starts scanning at `plain`; the append still copies from 0, so the known
    // prefix is kept. Later passes have i of at least 1.
    const std::size_t end = plain_run_end(p, i == 0 ? plain : i, n);
    out.append(text.data() + i, end - i);
    if (end == n) return true;
    const unsigned c = p[end];
    if (c >= 0x80) return false;
    i = end + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
  }
}

}  // namespace

// Valid text takes one pass. On invalid UTF-8 the partial output is cut back to `mark` and the
// repaired text is escaped from its start. `text` must not point into `out`, whose buffer may move
// while growing.
void append_escaped(std::string& out, std::string_view text, std::size_t plain) {
  const std::size_t mark = out.size();
  if (append_escaped_valid(out, text, plain)) return;
  out.resize(mark);
  append_escaped_valid(out, utf8_lossy(text));
}

// The shortest digits come from to_chars; the layout follows the common "ryu" style: plain
// decimals for moderate exponents ("0.85", "1.0", "0.000032", "1234567.0"), otherwise
// scientific without padding ("1e20", "1.5e-7").
void append_float(std::string& out, float v) {
  // Infinity and NaN have no JSON form, and their to_chars text has no exponent for the split
  // below.
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  if (v == 0) {
    out.append(std::signbit(v) ? "-0.0" : "0.0");
    return;
  }
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // Splits the text into bare digits and exponent: 0.85 arrives as "8.5e-01" and gives digits "85"
  // and exp10 -1, so kk is 0 and k is -2.
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  std::string_view ev = sci.substr(e_pos + 1);
  // from_chars takes a minus sign but no plus sign.
  if (ev.front() == '+') ev.remove_prefix(1);
  std::from_chars(ev.data(), ev.data() + ev.size(), exp10);
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;   // 10^(kk-1) <= v < 10^kk
  const int k = kk - length;  // v = digits * 10^k
  // Whole numbers, padded with zeros: 1e12 has kk 13 and is written out in full, 1e13 has kk 14
  // and becomes "1e13".
  if (k >= 0 && kk <= 13) {
    out.append(digits);
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 13) {
    // The point falls inside the digits: 1.5 has digits "15" and kk 1, giving "1" and "5" around
    // it.
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -6 && kk <= 0) {
    // Below one, -kk zeros follow the point: 0.000032 has kk -4, so four zeros and then "32". 1e-7
    // has kk -6 and goes to the scientific form.
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    char eb[8];
    // One digit stands before the point, so the exponent is kk - 1; writing it anew drops the
    // padding of "e-07".
    auto r = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, r.ptr);
  }
}

}  // namespace qr::json
