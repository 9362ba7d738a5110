/*
 * Rewrites Perl-style patterns into RE2 syntax in one pass from left to right, then compiles them,
 * ending the process when RE2 refuses one. The pass tracks whether it stands inside a bracket
 * expression, because an escape there must add bare members, while outside it needs brackets of
 * its own.
 */
#include "base/pattern.h"

#include <cstdio>
#include <cstdlib>

namespace qr {

namespace {

// Unicode White_Space, as class members (usable inside or outside a bracket expression).
constexpr std::string_view kWhiteSpaceMembers =
    "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}";

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string translate_pattern(std::string_view p, DigitClass digits) {
  std::string out;
  out.reserve(p.size() + 32);
  bool in_class = false;
  std::size_t class_start = 0;  // index just past "[" or "[^"
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      char n = p[i + 1];
      if (n == 'd') {
        // Inside a class the bare range joins the other members: `[\d_]` becomes `[0-9_]`.
        out += digits == DigitClass::ascii ? (in_class ? "0-9" : "[0-9]") : "\\p{Nd}";
        ++i;
        continue;
      }
      if (n == 's') {
        if (in_class) {
          out += kWhiteSpaceMembers;
        } else {
          out += '[';
          out += kWhiteSpaceMembers;
          out += ']';
        }
        ++i;
        continue;
      }
      if (n == 'u') {
        std::size_t j = i + 2;
        std::string hex;
        if (j < p.size() && p[j] == '{') {
          std::size_t close = p.find('}', j);
          if (close != std::string_view::npos) {
            hex = std::string(p.substr(j + 1, close - j - 1));
            i = close;
          }
        } else if (j + 4 <= p.size() && is_hex(p[j]) && is_hex(p[j + 1]) && is_hex(p[j + 2]) &&
                   is_hex(p[j + 3])) {
          hex = std::string(p.substr(j, 4));
          i = j + 3;
        }
        if (!hex.empty()) {
          out += "\\x{" + hex + "}";
          continue;
        }
      }
      // Copying both characters at once keeps `\[` and `\]` from opening or closing a class, and
      // the `d` of `\\d` from being taken for a digit escape.
      out += c;
      out += n;
      ++i;
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      if (i + 1 < p.size() && p[i + 1] == '^') {
        out += '^';
        ++i;
      }
      // For `[^]a]` at 0, `i` is 1 by now and `class_start` is 2, so the `]` at 2 stays a member.
      class_start = i + 1;
      continue;
    }
    // A "]" right after the opening bracket is a member, not the end.
    if (in_class && c == ']' && i != class_start) in_class = false;
    out += c;
  }
  return out;
}

std::unique_ptr<const RE2> compile_fixed_pattern(std::string_view pattern, DigitClass digits) {
  RE2::Options options;
  options.set_log_errors(false);
  // Whole documents run through the DFA; a larger cache keeps it from falling back to the NFA.
  options.set_max_mem(64 << 20);
  auto re = std::make_unique<const RE2>(translate_pattern(pattern, digits), options);
  if (!re->ok()) {
    std::fprintf(stderr, "fixed pattern failed to compile: %s\n", re->error().c_str());
    std::abort();
  }
  return re;
}

}  // namespace qr

namespace qr {

bool has_non_ascii_digit(std::string_view text) {
  // The double negative matches what is in Nd but is not 0-9. The pattern is compiled on the first
  // call and released on purpose, so no destructor runs on it at exit.
  static const RE2* re = compile_fixed_pattern(R"([^\P{Nd}0-9])").release();
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re);
}

}  // namespace qr
