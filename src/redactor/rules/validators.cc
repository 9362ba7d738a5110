/*
 * Decides whether a string carries the check character its number scheme calls for. Each validator
 * tests the length first, then builds a sum over the bytes and gives up at the first one outside
 * its alphabet, so spaces and full-width digits fail. They share no mutable state and can be
 * called in any order.
 */
#include "redactor/rules/validators.h"

#include <array>

namespace qr {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// I, O, S, V and Z are absent, which leaves 31 characters; a character's index here is its value
// in the modulo 31 sum.
constexpr std::string_view kUsccAlphabet = "0123456789ABCDEFGHJKLMNPQRTUWXY";

// Each byte's place in kUsccAlphabet, read without regard to case, -1 for bytes outside it.
constexpr std::array<signed char, 256> kUsccValue = [] {
  std::array<signed char, 256> v{};
  v.fill(-1);
  for (std::size_t i = 0; i < kUsccAlphabet.size(); ++i) {
    const char c = kUsccAlphabet[i];
    v[static_cast<unsigned char>(c)] = static_cast<signed char>(i);
    if (c >= 'A' && c <= 'Z')
      v[static_cast<unsigned char>(c - 'A' + 'a')] = static_cast<signed char>(i);
  }
  return v;
}();

}  // namespace

bool is_valid_id_card(std::string_view text) {
  static constexpr std::array<int, 17> kWeights = {7, 9, 10, 5,  8, 4, 2, 1, 6,
                                                   3, 7, 9,  10, 5, 8, 4, 2};
  static constexpr std::string_view kCheck = "10X98765432";
  if (text.size() != 18) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    if (!is_ascii_digit(text[i])) return false;
    sum += (text[i] - '0') * kWeights[i];
  }
  char last = text[17];
  if (last >= 'a' && last <= 'z') last = static_cast<char>(last - 'a' + 'A');
  // The remainder indexes kCheck: 0 expects 1, and 2 expects X, hence the raising of a small x
  // above.
  return last == kCheck[sum % 11];
}

bool is_valid_bank_card(std::string_view text) {
  if (text.size() < 16 || text.size() > 19) return false;
  // Every second digit from the right counts doubled, less nine when that passes nine.
  static constexpr std::array<int, 10> kDoubled = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
  int sum = 0;
  const std::size_t n = text.size();
  for (std::size_t k = 0; k < n; ++k) {  // k digits from the right
    // A byte below '0' wraps to a huge unsigned value, so the single test d > 9 refuses bytes on
    // both sides of the digits.
    const unsigned d = static_cast<unsigned char>(text[n - 1 - k]) - unsigned{'0'};
    if (d > 9) return false;
    sum += (k & 1) ? kDoubled[d] : static_cast<int>(d);
  }
  return sum % 10 == 0;
}

bool is_valid_uscc(std::string_view text) {
  static constexpr std::array<int, 17> kWeights = {1,  3,  9,  27, 19, 26, 16, 17, 20,
                                                   29, 25, 13, 8,  24, 10, 30, 28};
  if (text.size() != 18) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    const int v = kUsccValue[static_cast<unsigned char>(text[i])];
    if (v < 0) return false;
    sum += v * kWeights[i];
  }
  // The outer modulo turns 31 into 0: a sum of 62 expects 0, a sum of 64 expects 29, which is X. A
  // last character outside the alphabet reads as -1 and never matches.
  const int expected = (31 - sum % 31) % 31;
  return kUsccValue[static_cast<unsigned char>(text[17])] == expected;
}

}  // namespace qr
