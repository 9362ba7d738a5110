/*
 * Converts between the page's JSON values and C++ types: the readers check a value's JSON type
 * before extracting it, and the writers produce compact JSON text. A type mismatch comes back as
 * an error worded by invalid_type, not as an exception. The vector and optional templates in the
 * header call these overloads for their contents.
 */
#include "lib/command_args.h"

#include "base/message.h"
#include "base/text.h"

namespace qr {

std::string describe_json_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return message("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return message("integer `{}`", v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return message("integer `{}`", v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return message("floating point `{}`", v.dump());
    case nlohmann::json::value_t::string:
      // The answer writer quotes and escapes the text and repairs its UTF-8, so ab becomes string
      // "ab".
      return message("string {}", write_command_answer(v.get_ref<const std::string&>()));
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return message("invalid type: {}, expected {}", describe_json_value(v), expected);
}

Result<std::string> read_command_arg(const nlohmann::json& v, std::type_identity<std::string>) {
  if (!v.is_string()) return Err(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<PathText> read_command_arg(const nlohmann::json& v, std::type_identity<PathText>) {
  if (!v.is_string()) return Err(invalid_type(v, "a path"));
  const auto& s = v.get_ref<const std::string&>();
  if (s.find('\0') != std::string::npos) {
    return Err("invalid value: a path containing a NUL character, expected a path");
  }
  return PathText{s};
}

Result<bool> read_command_arg(const nlohmann::json& v, std::type_identity<bool>) {
  if (!v.is_boolean()) return Err(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::int64_t> read_command_arg(const nlohmann::json& v, std::type_identity<std::int64_t>) {
  // is_number_integer() also holds for unsigned values, so those are left to the range check
  // below. A parsed -5 returns here and a parsed 5 there; 9223372036854775808, one past INT64_MAX,
  // is refused, and so is 5.0.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  return Err(invalid_type(v, "i64"));
}

std::string write_command_answer(const std::string& text) {
  // dump() throws on invalid UTF-8 by default, so such text is repaired first.
  return nlohmann::json(is_valid_utf8(text) ? text : utf8_lossy(text)).dump();
}

std::string write_command_answer(bool value) { return value ? "true" : "false"; }

std::string write_command_answer(std::int64_t value) { return std::to_string(value); }

std::string write_command_answer(const nlohmann::json& value) {
  // The replace handler keeps invalid UTF-8 in nested strings from throwing; -1 means no line
  // breaks.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qr
