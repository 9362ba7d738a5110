// Turns patterns as written (Perl-style, Unicode-aware classes) into RE2 syntax with the same
// meaning, so the rule table and the restore scanner keep their patterns in readable form:
//   \uXXXX and \u{X..}  ->  \x{X..}
//   \d                  ->  \p{Nd}        (RE2's \d is ASCII only)
//   \s                  ->  the 25 White_Space code points (RE2's \s is ASCII only)
// Everything else is copied unchanged.
#ifndef QR_BASE_PATTERN_H_
#define QR_BASE_PATTERN_H_

#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>

namespace qr {

// `ascii` turns \d into [0-9] instead: the same matches on any text that holds no decimal digit
// outside ASCII, and a much smaller automaton.
enum class DigitClass { unicode, ascii };

std::string translate_pattern(std::string_view pattern, DigitClass digits = DigitClass::unicode);

// True when `text` holds a decimal digit (Unicode Nd) other than 0-9.
bool has_non_ascii_digit(std::string_view text);

// Compiles a translated pattern for a process-wide table; a failure is a programming error and
// ends the process.
std::unique_ptr<const RE2> compile_fixed_pattern(std::string_view pattern,
                                                 DigitClass digits = DigitClass::unicode);

}  // namespace qr

#endif  // QR_BASE_PATTERN_H_
