// Turns the rule texts as written (Perl-style, Unicode-aware classes) into RE2 syntax with the
// same meaning, so the sources keep the patterns in their readable form:
//   \uXXXX and \u{X..}  ->  \x{X..}
//   \d                  ->  \p{Nd}        (RE2's \d is ASCII only)
//   \s                  ->  the 25 White_Space code points (RE2's \s is ASCII only)
// Everything else is copied unchanged.
#ifndef QR_REDACTOR_RULES_PATTERN_H_
#define QR_REDACTOR_RULES_PATTERN_H_

#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>

namespace qr {

std::string translate_pattern(std::string_view pattern);

// Compiles a translated pattern for a process-wide table; a failure is a programming error and
// ends the process.
std::unique_ptr<const RE2> compile_fixed_pattern(std::string_view pattern);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_PATTERN_H_
