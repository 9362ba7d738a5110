// The fixed wording of JSON read errors, shared by every reader in the project, in two forms.
// The English form is what a page request that does not decode is refused with, as the bridge's
// protocol gives it; its texts never change casually. A user reads the Chinese form: reading a
// file (json::from_text) gives it with its place, "缺少字段 name（第 1 行第 16 列）".
//
// Errors from JSON text carry their place: the line is 1-based and the column counts the bytes
// of that line up to and including the offending one (so empty input gives line 1 column 0).
// Errors from a value tree carry no place.
#ifndef QR_DOMAIN_JSON_ERRORS_H_
#define QR_DOMAIN_JSON_ERRORS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qr::json {

// Syntax.
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListComma = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectComma = "expected `,` or `}`";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
inline constexpr std::string_view kManyKeys = "record has more than 64 keys";

// Wanted parts of "invalid type: {found}, expected {wanted}".
inline constexpr std::string_view kWantBoolean = "a boolean";
inline constexpr std::string_view kWantString = "a string";
inline constexpr std::string_view kWantSequence = "a sequence";
inline constexpr std::string_view kWantU8 = "u8";
inline constexpr std::string_view kWantU32 = "u32";
inline constexpr std::string_view kWantU64 = "u64";
inline constexpr std::string_view kWantF32 = "f32";
inline constexpr std::string_view kWantUnit = "unit variant";
inline constexpr std::string_view kWantSingleKeyMap = "map with a single key";
inline constexpr std::string_view kWantMap = "a map";

// Found parts: "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"abc\"", "sequence", "map".
std::string found_null();
std::string found_boolean(bool v);
std::string found_integer(std::uint64_t v);
std::string found_integer(std::int64_t v);
std::string found_float(double v);
std::string found_string(std::string_view v);
inline std::string found_sequence() { return "sequence"; }
inline std::string found_map() { return "map"; }

// "invalid type: {found}, expected {wanted}"
std::string invalid_type(std::string_view found, std::string_view wanted);
// "invalid value: {found}, expected {wanted}" (e.g. "invalid value: integer `-1`, expected u32")
std::string invalid_value(std::string_view found, std::string_view wanted);
// "invalid length {n}, expected {wanted}" (e.g. "... expected struct MappingEntry with 5 elements")
std::string invalid_length(std::size_t n, std::string_view wanted);
// "missing field `{}`" and "duplicate field `{}`"
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `{}`, expected {}": `a` or `b` for two names, one of `a`, `b`, `c` for more.
std::string unknown_variant(std::string_view found, const std::string_view* names, std::size_t n);
// "struct {Name}" and "struct {Name} with {n} elements"
std::string struct_wanted(std::string_view name);
std::string struct_with_elements(std::string_view name, std::size_t n);
// "enum {Name}"
std::string enum_wanted(std::string_view name);

// The Chinese form of a message built by the functions and texts above: "类型不符：应为字符串，
// 实为整数 5", "缺少字段 name", "未知的取值 Hex，应为 hex 或 lenticular 之一"... A text of
// another origin comes back unchanged.
std::string in_chinese(std::string_view english);
// "{in_chinese(english)}（第 {line} 行第 {column} 列）"
std::string in_chinese_at(std::string_view english, std::size_t line, std::size_t column);

}  // namespace qr::json

#endif  // QR_DOMAIN_JSON_ERRORS_H_
