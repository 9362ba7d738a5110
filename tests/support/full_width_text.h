// A text with some of its ASCII digits and letters written full-width, as Chinese input methods
// type them, and where each byte of the ASCII text went. Shared by the rule tests and the rule fuzz
// target, which hold the number and amount rules to reading full-width characters as ASCII.
#ifndef QR_TESTS_SUPPORT_FULL_WIDTH_TEXT_H_
#define QR_TESTS_SUPPORT_FULL_WIDTH_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/mapping.h"

namespace qr::testing {

struct WidenedText {
  std::string text;
  std::vector<std::size_t> offset;  // per byte of the ASCII text, and its end: its place in `text`
};

inline void append_full_width(std::string& out, char c) {
  const char32_t cp = static_cast<unsigned char>(c) + 0xFEE0;  // U+FF0C..FF5A
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Writes full-width every ASCII digit or letter at whose index `widen(index)` is true (asked in
// order, for those characters only), then every comma or point between two digits written
// full-width at whose index `widen(index)` is also true: the rules read ，and ．there as ASCII. A
// digit right after a full-width comma or point of `ascii` stays ASCII, so that no ，or ．the
// rules read as punctuation ends up between full-width digits.
template <class Pick>
WidenedText widen(std::string_view ascii, Pick widen_at) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto is_alnum = [&](char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  auto after_wide_punctuation = [&](std::size_t i) {
    return i >= 3 && ascii.substr(i - 3, 2) == "\xEF\xBC" &&
           (ascii[i - 1] == '\x8C' || ascii[i - 1] == '\x8E');
  };
  std::vector<bool> wide(ascii.size(), false);
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (is_alnum(ascii[i])) wide[i] = widen_at(i) && !after_wide_punctuation(i);
  }
  for (std::size_t i = 1; i + 1 < ascii.size(); ++i) {
    if ((ascii[i] == ',' || ascii[i] == '.') && is_digit(ascii[i - 1]) && wide[i - 1] &&
        is_digit(ascii[i + 1]) && wide[i + 1]) {
      wide[i] = widen_at(i);
    }
  }
  WidenedText out;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    out.offset.push_back(out.text.size());
    if (wide[i]) {
      append_full_width(out.text, ascii[i]);
    } else {
      out.text += ascii[i];
    }
  }
  out.offset.push_back(out.text.size());
  return out;
}

using SpanKeys = std::vector<std::tuple<std::size_t, std::size_t, EntityCategory>>;

// The spans among `spans` of the rules that read full-width digits and letters as ASCII (the
// number and amount rules), as places and categories, carried through `offset` when given (from an
// ASCII text to its widened form).
inline SpanKeys ascii_read_span_keys(const std::vector<Span>& spans,
                                     const std::vector<std::size_t>* offset = nullptr) {
  SpanKeys out;
  for (const Span& s : spans) {
    switch (s.category) {
      case EntityCategory::phone:
      case EntityCategory::id_card:
      case EntityCategory::bank_card:
      case EntityCategory::credit_code:
      case EntityCategory::amount:
        out.emplace_back(offset ? (*offset)[s.start] : s.start, offset ? (*offset)[s.end] : s.end,
                         s.category);
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_FULL_WIDTH_TEXT_H_
