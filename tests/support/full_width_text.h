// A text with some of its ASCII digits and letters written full-width, as Chinese input methods
// type them, and where each byte of the ASCII text went. Shared by the rule tests and the rule fuzz
// target, which hold the number rules to reading full-width characters as ASCII.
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

// Writes full-width every ASCII digit or letter at whose index `widen(index)` is true.
template <class Pick>
WidenedText widen(std::string_view ascii, Pick widen_at) {
  WidenedText out;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    out.offset.push_back(out.text.size());
    const char c = ascii[i];
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum || !widen_at(i)) {
      out.text += c;
      continue;
    }
    const char32_t cp = static_cast<unsigned char>(c) + 0xFEE0;  // U+FF10..FF5A
    out.text += static_cast<char>(0xE0 | (cp >> 12));
    out.text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out.text += static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.offset.push_back(out.text.size());
  return out;
}

using NumberSpanKeys = std::vector<std::tuple<std::size_t, std::size_t, EntityCategory>>;

// The number rules' spans among `spans` (e-mail addresses left out) as places and categories,
// carried through `offset` when given (from an ASCII text to its widened form).
inline NumberSpanKeys number_span_keys(const std::vector<Span>& spans,
                                       const std::vector<std::size_t>* offset = nullptr) {
  NumberSpanKeys out;
  for (const Span& s : spans) {
    if (s.category == EntityCategory::email) continue;
    out.emplace_back(offset ? (*offset)[s.start] : s.start, offset ? (*offset)[s.end] : s.end,
                     s.category);
  }
  return out;
}

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_FULL_WIDTH_TEXT_H_
