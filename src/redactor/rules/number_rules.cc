#include "redactor/rules/number_rules.h"

#include <algorithm>
#include <cassert>

#include "redactor/rules/full_width.h"
#include "redactor/rules/text_anchors.h"
#include "redactor/rules/validators.h"

namespace qr {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper_alnum(char c) { return is_digit(c) || is_upper(c); }
bool is_alnum(char c) { return is_upper_alnum(c) || is_lower(c); }

// One ASCII run with what stands around it: a byte outside the run (a non-ASCII character or an
// end of the text) reads as '\0', which every guard accepts and no number holds.
class Run {
 public:
  Run(std::string_view text, TextWindow run) : text_(text), run_(run) {}

  std::string_view text() const { return text_; }
  std::size_t start() const { return run_.start; }
  std::size_t end() const { return run_.end; }
  char at(std::size_t i) const { return i >= run_.start && i < run_.end ? text_[i] : '\0'; }

  // The number of digits in a row from `i`.
  std::size_t digits_from(std::size_t i) const {
    std::size_t n = 0;
    while (is_digit(at(i + n))) ++n;
    return n;
  }
  bool digits(std::size_t i, std::size_t n) const {
    for (std::size_t k = 0; k < n; ++k) {
      if (!is_digit(at(i + k))) return false;
    }
    return true;
  }

 private:
  std::string_view text_;
  TextWindow run_;
};

// Whether `c` joins a digit to a number whose groups `sep` parts (a blank or a hyphen; 0 for an
// unbroken number): a decimal point, or the number's own separator, which makes it part of a
// longer run of groups ("2812-0597-1218-3329-7842" holds no card).
bool joins(char c, char sep) { return c == '.' || (sep != 0 && c == sep); }

// (?:^|[^0-9.S]|(?:^|[^0-9])[.S]) before `s`, S the separator `sep` (none when 0): no digit right
// before the number, and no decimal point or separator of its own after a digit either.
bool number_may_start(const Run& r, std::size_t s, char sep) {
  const char c = r.at(s - 1);
  if (is_digit(c)) return false;
  return !joins(c, sep) || !is_digit(r.at(s - 2));
}

// (?:[^0-9.EeS]|[.S](?:[^0-9]|$)|[Ee](?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$) at `e`: no digit right
// after the number, no decimal point or separator of its own before a digit, and no exponent (E or
// e, a sign or none, a digit) either.
bool number_may_end(const Run& r, std::size_t e, char sep) {
  const char c = r.at(e);
  if (is_digit(c)) return false;
  if (joins(c, sep)) return !is_digit(r.at(e + 1));
  if (c != 'E' && c != 'e') return true;
  const char next = r.at(e + 1);
  if (is_digit(next)) return false;
  return !((next == '+' || next == '-') && is_digit(r.at(e + 2)));
}

// A number at [s, e) written with `sep` between its groups, as its guards take it.
bool stands_alone(const Run& r, std::size_t s, std::size_t e, char sep) {
  return number_may_start(r, s, sep) && number_may_end(r, e, sep);
}

// 1[3-9]\d(?:\d{8}| \d{4} \d{4}|-\d{4}-\d{4}) at `p`: where it ends, or kNone. The character
// after the third digit picks the one alternative that can match.
std::size_t mobile_at(const Run& r, std::size_t p) {
  if (r.at(p) != '1' || r.at(p + 1) < '3' || r.at(p + 1) > '9' || !is_digit(r.at(p + 2))) {
    return kNone;
  }
  p += 3;
  const char c = r.at(p);
  if (is_digit(c)) return r.digits(p, 8) ? p + 8 : kNone;
  if ((c == ' ' || c == '-') && r.digits(p + 1, 4) && r.at(p + 5) == c && r.digits(p + 6, 4)) {
    return p + 10;
  }
  return kNone;
}

// (?:(?:\+|00)?86[ -]?)? and a mobile number, then its guards, tried in the pattern's order: the
// prefix with its separator, the prefix without, no prefix. The guards are those of the
// separator between the mobile number's groups (a prefix's own separator joins no group).
std::size_t phone_at(const Run& r, std::size_t s) {
  // The phone from `s` whose mobile number starts at `mobile`, or kNone.
  auto phone = [&](std::size_t mobile) {
    const std::size_t e = mobile_at(r, mobile);
    if (e == kNone) return kNone;
    const char sep = is_digit(r.at(mobile + 3)) ? 0 : r.at(mobile + 3);
    return stands_alone(r, s, e, sep) ? e : kNone;
  };
  std::size_t q = s;
  if (r.at(q) == '+') {
    ++q;
  } else if (r.at(q) == '0' && r.at(q + 1) == '0') {
    q += 2;
  }
  if (r.at(q) == '8' && r.at(q + 1) == '6') {
    q += 2;
    if (r.at(q) == ' ' || r.at(q) == '-') {
      if (const std::size_t e = phone(q + 1); e != kNone) return e;
    }
    if (const std::size_t e = phone(q); e != kNone) return e;
  }
  return phone(s);
}

// \d{16,19}|\d{4}(?: \d{4}){3}(?: \d{1,3})?|\d{4}(?:-\d{4}){3}(?:-\d{1,3})? and its guards.
std::size_t bank_card_at(const Run& r, std::size_t s) {
  const std::size_t first = r.digits_from(s);
  if (first >= 16 && first <= 19) return number_may_end(r, s + first, 0) ? s + first : kNone;
  const char sep = r.at(s + 4);
  if (first != 4 || (sep != ' ' && sep != '-') || !number_may_start(r, s, sep)) return kNone;
  std::size_t p = s + 4;
  for (int group = 0; group < 3; ++group) {
    if (r.at(p) != sep || !r.digits(p + 1, 4)) return kNone;
    p += 5;
  }
  // A short fifth group (19 digits are written 4-4-4-4-3), when its own guard holds.
  if (r.at(p) == sep) {
    const std::size_t tail = r.digits_from(p + 1);
    if (tail >= 1 && tail <= 3 && number_may_end(r, p + 1 + tail, sep)) return p + 1 + tail;
  }
  return number_may_end(r, p, sep) ? p : kNone;
}

// A bank card the rule keeps at `s`: the pattern's match, weighed by Luhn.
std::size_t checked_bank_card_at(const Run& r, std::size_t s) {
  const std::size_t e = bank_card_at(r, s);
  if (e == kNone) return kNone;
  return keeps_number(RuleId::bank_card, r.text(), {s, e}) ? e : kNone;
}

// (?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01]) at `p`.
bool birth_date_at(const Run& r, std::size_t p) {
  const char c0 = r.at(p), c1 = r.at(p + 1);
  if (!((c0 == '1' && c1 == '9') || (c0 == '2' && c1 == '0')) || !r.digits(p + 2, 2)) return false;
  const char m0 = r.at(p + 4), m1 = r.at(p + 5), d0 = r.at(p + 6), d1 = r.at(p + 7);
  const bool month = (m0 == '0' && m1 >= '1' && m1 <= '9') || (m0 == '1' && m1 >= '0' && m1 <= '2');
  const bool day = (d0 == '0' && d1 >= '1' && d1 <= '9') ||
                   ((d0 == '1' || d0 == '2') && is_digit(d1)) ||
                   (d0 == '3' && (d1 == '0' || d1 == '1'));
  return month && day;
}

// (?:^|[^0-9A-Za-z.S]|(?:^|[^0-9])[.S]) before `s`, S the separator `sep` (none when 0).
bool id_card_may_start(const Run& r, std::size_t s, char sep) {
  const char c = r.at(s - 1);
  if (is_alnum(c)) return false;
  return !joins(c, sep) || !is_digit(r.at(s - 2));
}

// [1-9]\d{5}(?:B| B |-B-)\d{3}[\dXx], B the birth date, and the guards
// (?:[^0-9A-Za-z.S]|[.S](?:[^0-9]|$)|$) after it and id_card_may_start before it.
std::size_t id_card_at(const Run& r, std::size_t s) {
  if (r.at(s) < '1' || r.at(s) > '9' || !r.digits(s + 1, 5)) return kNone;
  std::size_t p = s + 6;
  const char sep = r.at(p);
  const bool split = sep == ' ' || sep == '-';
  if (split) ++p;
  if (!id_card_may_start(r, s, split ? sep : 0)) return kNone;
  if (!birth_date_at(r, p)) return kNone;
  p += 8;
  if (split) {
    if (r.at(p) != sep) return kNone;
    ++p;
  }
  const char last = r.at(p + 3);
  if (!r.digits(p, 3) || !(is_digit(last) || last == 'X' || last == 'x')) return kNone;
  p += 4;
  const char after = r.at(p);
  if (is_alnum(after) || (joins(after, split ? sep : 0) && is_digit(r.at(p + 1)))) return kNone;
  return p;
}

// [0-9A-HJ-NPQRTUWXY]: digits and capitals but I, O, S, V and Z.
bool is_code_capital(char c) {
  if (is_digit(c)) return true;
  return c >= 'A' && c <= 'Y' && c != 'I' && c != 'O' && c != 'S' && c != 'V';
}

// The same letters in either case.
bool is_code_char(char c) { return is_code_capital(is_lower(c) ? static_cast<char>(c - 32) : c); }

// [C]{2}\d{6}[C]{10} at `s`, C the class `in_code`.
bool code_shape(const Run& r, std::size_t s, bool (*in_code)(char)) {
  if (!r.digits(s + 2, 6) || !in_code(r.at(s)) || !in_code(r.at(s + 1))) return false;
  for (std::size_t i = 8; i < 18; ++i) {
    if (!in_code(r.at(s + i))) return false;
  }
  return true;
}

// Two alternatives: a code in capitals between guards that are no capital or digit (a small
// letter may touch it, as it always could), or a code holding small letters between guards that
// are no letter or digit at all. Neither stands after a decimal point, before one or before an
// exponent: a code may be all digits, and those of a decimal number are none.
std::size_t credit_code_at(const Run& r, std::size_t s) {
  if (!stands_alone(r, s, s + 18, 0)) return kNone;
  const char before = r.at(s - 1), after = r.at(s + 18);
  if (!is_upper_alnum(before) && !is_upper_alnum(after) && code_shape(r, s, &is_code_capital)) {
    return s + 18;
  }
  if (!is_alnum(before) && !is_alnum(after) && code_shape(r, s, &is_code_char)) return s + 18;
  return kNone;
}

// Tries, left to right, the places in the run where a number may start: the first character of
// each word (a run of `in_word` characters; the rest of a word has one before it, which no guard
// accepts) and each "+" (a phone's prefix). After a match the next starts beyond its end: its last
// character is never a guard of the next.
template <class InWord, class MayStart, class NumberAt>
void numbers_in(const Run& r, InWord in_word, MayStart may_start, NumberAt number_at,
                std::vector<TextWindow>& out) {
  for (std::size_t s = r.start(); s < r.end();) {
    const char c = r.at(s);
    const bool word = in_word(c);
    if ((word || c == '+') && may_start(r, s)) {
      if (const std::size_t e = number_at(r, s); e != kNone) {
        out.push_back({s, e});
        s = e;
        continue;
      }
    }
    if (!word) {
      ++s;
      continue;
    }
    while (in_word(r.at(s))) ++s;
  }
}

// A code may start wherever no capital or digit stands before it (a small letter may, before a
// code in capitals), so every such place is tried.
void credit_codes_in(const Run& r, std::vector<TextWindow>& out) {
  for (std::size_t s = r.start(); s + 18 <= r.end();) {
    if (!is_upper_alnum(r.at(s - 1))) {
      if (const std::size_t e = credit_code_at(r, s); e != kNone) {
        out.push_back({s, e});
        s = e;
        continue;
      }
    }
    ++s;
  }
}

}  // namespace

bool has_number_matcher(RuleId rule) {
  switch (rule) {
    case RuleId::mobile_phone:
    case RuleId::id_card:
    case RuleId::bank_card:
    case RuleId::credit_code:
      return true;
    default:
      return false;
  }
}

std::size_t shortest_number(RuleId rule) {
  switch (rule) {
    case RuleId::mobile_phone:
      return 11;
    case RuleId::bank_card:
      return 16;
    case RuleId::id_card:
    case RuleId::credit_code:
      return 18;
    default:
      assert(false && "not a number rule");
      return 0;
  }
}

bool bare_digits_are_number(RuleId rule, std::string_view digits) {
  // The only place a number can start is the first digit, and it must take the whole run.
  const Run r(digits, {0, digits.size()});
  switch (rule) {
    case RuleId::mobile_phone:
      return phone_at(r, 0) == digits.size();
    case RuleId::id_card:
      return id_card_at(r, 0) == digits.size();
    case RuleId::bank_card:
      return checked_bank_card_at(r, 0) == digits.size();
    case RuleId::credit_code:
      return credit_code_at(r, 0) == digits.size();
    default:
      assert(false && "not a number rule");
      return false;
  }
}

std::string_view without_separators(std::string_view number, std::string& buffer) {
  // Every grouped form has its first separator within its first seven characters (a phone's
  // prefix, a card's or identity number's first group), and the unbroken ones have none there.
  auto is_separator = [](char c) { return c == ' ' || c == '-'; };
  const std::string_view head = number.substr(0, 7);
  if (std::none_of(head.begin(), head.end(), is_separator)) return number;
  buffer.clear();
  for (char c : number) {
    if (!is_separator(c)) buffer += c;
  }
  return buffer;
}

bool keeps_number(RuleId rule, std::string_view text, TextWindow number) {
  if (rule != RuleId::bank_card) return true;
  std::string plain;
  return is_valid_bank_card(
      without_separators(text.substr(number.start, number.end - number.start), plain));
}

void numbers_in_windows(RuleId rule, std::string_view text, const RuleWindows& windows,
                        std::vector<TextWindow>& out) {
  assert(windows.whole_number.size() == windows.runs.size());
  for (std::size_t i = 0; i < windows.runs.size(); ++i) {
    if (windows.whole_number[i]) {
      out.push_back(windows.runs[i]);
    } else {
      find_numbers(rule, text, windows.runs[i], out);
    }
  }
}

void find_numbers(RuleId rule, std::string_view text, TextWindow run,
                  std::vector<TextWindow>& out) {
  const Run r(text, run);
  switch (rule) {
    // Lambdas rather than function pointers, so that each instance inlines its tests.
    case RuleId::mobile_phone:
      return numbers_in(
          r, [](char c) { return is_digit(c); },
          [](const Run& run, std::size_t s) { return number_may_start(run, s, 0); },
          [](const Run& run, std::size_t s) { return phone_at(run, s); }, out);
    case RuleId::id_card:
      return numbers_in(
          r, [](char c) { return is_alnum(c); },
          [](const Run& run, std::size_t s) { return id_card_may_start(run, s, 0); },
          [](const Run& run, std::size_t s) { return id_card_at(run, s); }, out);
    case RuleId::bank_card:
      return numbers_in(
          r, [](char c) { return is_digit(c); },
          [](const Run& run, std::size_t s) { return number_may_start(run, s, 0); },
          [](const Run& run, std::size_t s) { return checked_bank_card_at(run, s); }, out);
    case RuleId::credit_code:
      return credit_codes_in(r, out);
    default:
      assert(false && "not a number rule");
  }
}

bool inside_decimal_number(std::string_view text, std::size_t start, std::size_t end) {
  // A character with an ASCII reading is one byte, or three when full-width.
  auto before = [&](std::size_t pos) {
    return pos - (static_cast<unsigned char>(text[pos - 1]) < 0x80 ? 1 : 3);
  };
  auto after = [&](std::size_t pos) {
    return pos + (static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : 3);
  };
  if (ascii_reading_before(text, start) == '.' &&
      is_digit(ascii_reading_before(text, before(start)))) {
    return true;
  }
  const char c = ascii_reading_at(text, end);
  if (c == '.') return is_digit(ascii_reading_at(text, after(end)));
  if (c != 'E' && c != 'e') return false;
  const std::size_t at = after(end);
  const char next = ascii_reading_at(text, at);
  if (is_digit(next)) return true;
  if (next != '+' && next != '-') return false;
  return is_digit(ascii_reading_at(text, after(at)));
}

std::vector<TextWindow> numbers_by_hand(RuleId rule, std::string_view text) {
  std::vector<TextWindow> out;
  numbers_in_windows(rule, text, *rule_windows(rule, text, scan_anchors(text)), out);
  return out;
}

std::vector<TextWindow> numbers_by_pattern_in(const RE2& re, RuleId rule, std::string_view text,
                                              const std::vector<TextWindow>& windows) {
  std::vector<TextWindow> out;
  for_each_match_in(
      re, text, windows,
      [&](const MatchGroups& m) {
        if (!keeps_number(rule, text, {m[1].start, m[1].end})) return Group{};
        out.push_back({m[1].start, m[1].end});
        return m[1];
      },
      /*anchored=*/false, Resume::after_guarded_group);
  return out;
}

std::vector<TextWindow> numbers_by_pattern(RuleId rule, std::string_view text) {
  return numbers_by_pattern_in(*rules().ascii_digit_patterns[rule_index(rule)], rule, text,
                               {TextWindow{0, text.size()}});
}

}  // namespace qr
