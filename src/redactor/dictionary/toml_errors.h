// What a user reads when a department lexicon (TOML) does not parse: the TOML reader's own
// syntax messages, which are English, as Chinese sentences with their place.
//
// Pure functions; any thread.
#ifndef QR_REDACTOR_DICTIONARY_TOML_ERRORS_H_
#define QR_REDACTOR_DICTIONARY_TOML_ERRORS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qr {

// "TOML 语法错误：{what went wrong}（第 {line} 行第 {column} 列）" for a syntax message of the
// form "Error while parsing {part}: {reason}". A reason without a Chinese form is told by the
// part alone ("数组有误"): the place is what the user needs to find it.
std::string toml_syntax_error(std::string_view description, std::size_t line, std::size_t column);

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_TOML_ERRORS_H_
