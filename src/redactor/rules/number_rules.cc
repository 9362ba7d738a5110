#include "redactor/rules/number_rules.h"

namespace qr {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// 1[3-9]\d{9}; the run is one of digits.
bool is_phone(std::string_view r) {
  return r.size() == 11 && r[0] == '1' && r[1] >= '3' && r[1] <= '9';
}

// [1-9]\d{5}(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])\d{3}[\dXx]
bool is_id_card(std::string_view r) {
  if (r.size() != 18 || !all_digits(r.substr(0, 17)) || r[0] == '0') return false;
  const std::string_view century = r.substr(6, 2);
  if (century != "19" && century != "20") return false;
  const char m0 = r[10], m1 = r[11], d0 = r[12], d1 = r[13];
  const bool month = (m0 == '0' && m1 != '0') || (m0 == '1' && m1 <= '2');
  const bool day = (d0 == '0' && d1 != '0') || d0 == '1' || d0 == '2' || (d0 == '3' && d1 <= '1');
  const char last = r[17];
  return month && day && (is_digit(last) || last == 'X' || last == 'x');
}

// \d{16,19}; the run is one of digits.
bool is_bank_card(std::string_view r) { return r.size() >= 16 && r.size() <= 19; }

// [0-9A-HJ-NPQRTUWXY]: digits and capitals but I, O, S, V and Z.
bool is_code_char(char c) {
  if (is_digit(c)) return true;
  return c >= 'A' && c <= 'Y' && c != 'I' && c != 'O' && c != 'S' && c != 'V';
}

// [0-9A-HJ-NPQRTUWXY]{2}\d{6}[0-9A-HJ-NPQRTUWXY]{10}
bool is_credit_code(std::string_view r) {
  if (r.size() != 18 || !all_digits(r.substr(2, 6))) return false;
  for (std::size_t i : {0, 1, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) {
    if (!is_code_char(r[i])) return false;
  }
  return true;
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

bool number_run_matches(RuleId rule, std::string_view run) {
  switch (rule) {
    case RuleId::mobile_phone:
      return is_phone(run);
    case RuleId::id_card:
      return is_id_card(run);
    case RuleId::bank_card:
      return is_bank_card(run);
    case RuleId::credit_code:
      return is_credit_code(run);
    default:
      return false;
  }
}

}  // namespace qr
