#include "redactor/rules/amount_rules.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"

namespace qr {

namespace {

bool is_digit(std::string_view t, std::size_t i) {
  return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

bool is_blank(std::string_view t, std::size_t i) {
  return i < t.size() && (t[i] == ' ' || t[i] == '\t');
}

bool word_at(std::string_view t, std::size_t i, std::string_view word) {
  return t.compare(i, word.size(), word) == 0;
}

std::size_t digits_end(std::string_view t, std::size_t i) {
  while (is_digit(t, i)) ++i;
  return i;
}

// The end of (?:元|人民币|美元|美金|欧元|港元|港币|英镑|日元) at `i`, or none. No two
// alternatives match at one place, so their order does not matter.
std::optional<std::size_t> unit_end(std::string_view t, std::size_t i) {
  static constexpr std::array<std::string_view, 9> kUnits = {
      "元", "人民币", "美元", "美金", "欧元", "港元", "港币", "英镑", "日元"};
  for (std::string_view u : kUnits) {
    if (word_at(t, i, u)) return i + u.size();
  }
  return std::nullopt;
}

// Where \d+(?:,\d{3})*(?:\.\d+)? can end after the digits from `start`, best first as the
// pattern tries them: the most ",ddd" groups first, and for each, with the decimal part before
// without it. (A shorter run of leading digits, or of decimals, leaves a digit next, which
// nothing after the number accepts.)
template <class F>
bool for_each_number_end(std::string_view t, std::size_t start, F&& rest) {
  const std::size_t first = digits_end(t, start);
  std::size_t last = first;  // after the most ",ddd" groups, each four bytes
  while (t.size() > last && t[last] == ',' && is_digit(t, last + 1) && is_digit(t, last + 2) &&
         is_digit(t, last + 3)) {
    last += 4;
  }
  for (std::size_t e = last;; e -= 4) {
    if (t.size() > e && t[e] == '.' && is_digit(t, e + 1)) {
      if (rest(digits_end(t, e + 1))) return true;
    }
    if (rest(e)) return true;
    if (e == first) return false;
  }
}

std::size_t blanks_end(std::string_view t, std::size_t i) {
  while (is_blank(t, i)) ++i;
  return i;
}

// The number before a unit at `s`: (\d+(?:,\d{3})*(?:\.\d+)?)[ \t]*(?:万|亿)?(?:unit)
bool amount_before_unit_at(std::string_view t, std::size_t s, MatchGroups& m) {
  if (!is_digit(t, s)) return false;
  return for_each_number_end(t, s, [&](std::size_t number_end) {
    const std::size_t b = blanks_end(t, number_end);
    std::optional<std::size_t> end;
    if (word_at(t, b, "万") || word_at(t, b, "亿")) end = unit_end(t, b + 3);
    if (!end) end = unit_end(t, b);
    if (!end) return false;
    m[0] = {true, s, *end};
    m[1] = {true, s, number_end};
    return true;
  });
}

// The length of the currency symbol (¥ ￥ $ € £) at `i`, or 0.
std::size_t symbol_at(std::string_view t, std::size_t i) {
  for (std::string_view sym : {"¥", "￥", "$", "€", "£"}) {
    if (word_at(t, i, sym)) return sym.size();
  }
  return 0;
}

// The symbol and number at `s`, as
//   ((?:symbol)[ \t]*(number)(?:[ \t]*(?:(?:万|亿|千|百)?(?:unit)|万|亿))?)
// The suffix is optional, so the first number end always stands.
bool amount_after_symbol_at(std::string_view t, std::size_t s, MatchGroups& m) {
  const std::size_t sym = symbol_at(t, s);
  if (sym == 0) return false;
  const std::size_t number = blanks_end(t, s + sym);
  if (!is_digit(t, number)) return false;
  return for_each_number_end(t, number, [&](std::size_t number_end) {
    const std::size_t b = blanks_end(t, number_end);
    std::optional<std::size_t> end;
    for (std::string_view scale : {"万", "亿", "千", "百"}) {
      if (!end && word_at(t, b, scale)) end = unit_end(t, b + scale.size());
    }
    if (!end) end = unit_end(t, b);
    if (!end && (word_at(t, b, "万") || word_at(t, b, "亿"))) end = b + 3;
    m[0] = {true, s, end.value_or(number_end)};
    m[1] = m[0];
    m[2] = {true, number, number_end};
    return true;
  });
}

// What a character is to the written-out amounts, looked up by code point: a capital digit
// (壹 to 玖), one of the numerals (the digits with 零 拾 佰 仟 万 亿), one of the fractions'
// characters (零 to 玖, 角, 分).
enum : std::uint8_t { kCapitalDigit = 1, kNumeral = 2, kFraction = 4 };

const std::vector<std::uint8_t>& written_roles() {
  static const auto* roles = new std::vector<std::uint8_t>(three_byte_roles({
      {"壹贰叁肆伍陆柒捌玖", kCapitalDigit | kNumeral | kFraction},
      {"零拾佰仟万亿", kNumeral},
      {"零角分", kFraction},
  }));
  return *roles;
}

// The roles of the character at `i` (0 when none stands there).
std::uint8_t written_role(std::string_view t, std::size_t i) {
  if (i + 3 > t.size()) return 0;
  return written_roles()[three_byte_code_point(reinterpret_cast<const unsigned char*>(t.data()) +
                                               i)];
}

bool one_of_at(std::string_view t, std::size_t i, std::uint8_t role) {
  return (written_role(t, i) & role) != 0;
}

std::size_t numerals_end(std::string_view t, std::size_t i, bool* capital) {
  for (std::uint8_t role; (role = written_role(t, i)) & kNumeral; i += 3) {
    if (capital != nullptr && (role & kCapitalDigit)) *capital = true;
  }
  return i;
}

// The capital digits and 元 at `s`, as
//   (?:人民币[ \t]*)?([numerals]*[capital][numerals]*(?:元|圆)(?:[fractions]*[整正]?)?)
// Only 元 or 圆 may follow the numerals, so they are taken whole and must hold a capital digit;
// the tail is optional and greedy. Without the currency word a match would start with 人.
bool capital_amount_with_yuan_at(std::string_view t, std::size_t s, MatchGroups& m) {
  const std::size_t body = word_at(t, s, "人民币") ? blanks_end(t, s + 9) : s;
  bool capital = false;
  std::size_t e = numerals_end(t, body, &capital);
  if (!capital || !(word_at(t, e, "元") || word_at(t, e, "圆"))) return false;
  e += 3;
  while (one_of_at(t, e, kFraction)) e += 3;
  if (word_at(t, e, "整") || word_at(t, e, "正")) e += 3;
  m[0] = {true, s, e};
  m[1] = {true, body, e};
  return true;
}

// 人民币 and capital digits at `s`: 人民币[ \t]*([numerals]{2,}[整正]?)
bool capital_amount_after_rmb_at(std::string_view t, std::size_t s, MatchGroups& m) {
  if (!word_at(t, s, "人民币")) return false;
  const std::size_t body = blanks_end(t, s + 9);
  std::size_t e = numerals_end(t, body, nullptr);
  if (e - body < 6) return false;
  if (word_at(t, e, "整") || word_at(t, e, "正")) e += 3;
  m[0] = {true, s, e};
  m[1] = {true, body, e};
  return true;
}

bool match_at(RuleId rule, std::string_view t, std::size_t s, MatchGroups& m) {
  switch (rule) {
    case RuleId::amount_after_symbol:
      return amount_after_symbol_at(t, s, m);
    case RuleId::amount_before_unit:
      return amount_before_unit_at(t, s, m);
    case RuleId::capital_amount_with_yuan:
      return capital_amount_with_yuan_at(t, s, m);
    default:
      return capital_amount_after_rmb_at(t, s, m);
  }
}

}  // namespace

bool has_amount_matcher(RuleId rule) {
  switch (rule) {
    case RuleId::amount_after_symbol:
    case RuleId::amount_before_unit:
    case RuleId::capital_amount_with_yuan:
    case RuleId::capital_amount_after_rmb:
      return true;
    default:
      return false;
  }
}

std::vector<MatchGroups> amount_matches(RuleId rule, std::string_view text,
                                        const std::vector<TextWindow>& windows) {
  std::vector<MatchGroups> out;
  std::size_t pos = 0;  // where the previous match ended
  // A rule sets the same groups on every match, so one record serves all the tries.
  MatchGroups m;
  for (const TextWindow& w : windows) {
    std::size_t s = std::max(pos, w.start);
    while (s < w.end) {
      const bool found = match_at(rule, text, s, m);
      if (found && m[0].end <= w.end) {
        out.push_back(m);
        pos = s = m[0].end;
        continue;
      }
      // The number-before-unit rule fails alike at every digit of one run (what follows the run
      // decides), so it goes on after the run; the others go on at the next character (their
      // matches start with a symbol, a currency word or a numeral, never inside a character).
      if (rule == RuleId::amount_before_unit && is_digit(text, s)) {
        s = digits_end(text, s);
      } else {
        s = chars_forward(text.substr(0, w.end), s, 1);
      }
    }
  }
  return out;
}

}  // namespace qr
