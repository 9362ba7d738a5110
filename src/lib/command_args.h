// How page-command arguments are read from the bridge's JSON value tree and how answers are
// written. A record with the JSON layer's `read_json(json::Reader&, T&)` is read through it,
// and one with `write_json(json::Writer&, const T&)` is answered in its compact form; declare
// both next to the record and include that header in the command table. Other types may
// instead declare, in their own namespace:
//
//   Result<MyType> read_command_arg(const nlohmann::json& v, std::type_identity<MyType>);
//   std::string write_command_answer(const MyType& v);   // compact JSON text
#ifndef QR_LIB_COMMAND_ARGS_H_
#define QR_LIB_COMMAND_ARGS_H_

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"

namespace qr {

// A text argument that names a file or folder. Unlike plain text it refuses a NUL character,
// which would otherwise cut the path short at the system call.
struct PathText {
  std::string value;
};

// serde-style description of a value for "invalid type" messages, e.g. "integer `5`".
std::string describe_json_value(const nlohmann::json& v);
std::string invalid_type(const nlohmann::json& v, std::string_view expected);

Result<std::string> read_command_arg(const nlohmann::json& v, std::type_identity<std::string>);
Result<PathText> read_command_arg(const nlohmann::json& v, std::type_identity<PathText>);
Result<bool> read_command_arg(const nlohmann::json& v, std::type_identity<bool>);
Result<std::int64_t> read_command_arg(const nlohmann::json& v, std::type_identity<std::int64_t>);

// Records of the JSON layer.
template <class T>
requires requires(json::Reader& r, T& t) {
  { read_json(r, t) } -> std::same_as<Status>;
}
Result<T> read_command_arg(const nlohmann::json& v, std::type_identity<T>) {
  return json::from_value<T>(v);
}

template <class T>
Result<std::vector<T>> read_command_arg(const nlohmann::json& v,
                                        std::type_identity<std::vector<T>>) {
  if (!v.is_array()) return Err(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto r = read_command_arg(item, std::type_identity<T>{});
    if (!r) return Err(std::move(r).error());
    out.push_back(std::move(*r));
  }
  return out;
}

template <class T>
Result<std::optional<T>> read_command_arg(const nlohmann::json& v,
                                          std::type_identity<std::optional<T>>) {
  if (v.is_null()) return std::optional<T>();
  auto r = read_command_arg(v, std::type_identity<T>{});
  if (!r) return Err(std::move(r).error());
  return std::optional<T>(std::move(*r));
}

// Answers. Texts are made valid UTF-8 (invalid bytes become U+FFFD), never refused.
std::string write_command_answer(const std::string& text);
std::string write_command_answer(bool value);
std::string write_command_answer(std::int64_t value);
std::string write_command_answer(const nlohmann::json& value);

template <class T>
requires requires(json::Writer& w, const T& t) { write_json(w, t); }
std::string write_command_answer(const T& value) { return json::to_text(value); }

template <class T>
std::string write_command_answer(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += write_command_answer(items[i]);
  }
  return out + "]";
}

template <class T>
std::string write_command_answer(const std::optional<T>& value) {
  return value ? write_command_answer(*value) : std::string("null");
}

}  // namespace qr

#endif  // QR_LIB_COMMAND_ARGS_H_
