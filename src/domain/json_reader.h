// Typed JSON reading, the same rules for two sources behind one pull interface (json_pull.h):
//   - JSON text (files, mapping-file plaintext; json_text_reader.h): positions in errors, a known
//     key given twice fails, nesting deeper than 127 fails, a leading byte-order mark fails,
//     nothing but white space may follow the value;
//   - a value tree (nlohmann::json) that the webview bridge parsed (json_value_reader.h): a
//     repeated key has already become its last value, and errors carry no place.
//
// Declaring a reader for a record of your own: write `read_json` next to the record, in its
// namespace, listing its keys in field order. `out` arrives default-constructed, so defaulted
// fields already hold their defaults.
//
//   Status read_json(json::Reader& r, MappingEntry& out) {
//     return json::read_record(r, "MappingEntry",
//                              {json::required("token", out.token),
//                               json::required("orig", out.orig),
//                               json::required("category", out.category),
//                               json::required("source", out.source),
//                               json::optional("confidence", out.confidence)});
//   }
//
//   Status read_json(json::Reader& r, ThemeMode& out) {  // needs json_name(ThemeMode)
//     return json::read_enum(r, "ThemeMode", kAllThemeModes, out);
//   }
//
//   Result<MappingEntry> a = json::from_text<MappingEntry>(file_text);
//   Result<std::vector<DocInput>> b = json::from_value<std::vector<DocInput>>(args.at("docs"));
//
// `read_record` accepts the object form and the array form (values in field order), skips
// unknown keys, refuses a repeated known key with "duplicate field", and reports the first
// missing required key in field order as "missing field". `defaulted` keys keep the value
// already in `out` when absent (null is a type error); `optional` keys read null as absent.
// Built-in readers exist for bool, std::string, u8, u32, u64, f32 (any number, nearest f32),
// std::vector<T> (the first bad element fails the list) and std::optional<T> (null is absent).
// For anything else, use the Reader primitives (json_pull.h) and json::invalid_type_error.
#ifndef QR_DOMAIN_JSON_READER_H_
#define QR_DOMAIN_JSON_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/json_errors.h"
#include "domain/json_pull.h"
#include "domain/json_text_reader.h"
#include "domain/json_value_reader.h"

namespace qr::json {

// "invalid type: {found}, expected {wanted}" for a token that has just been consumed.
Unexpected invalid_type_error(const Reader& r, const Token& found, std::string_view wanted);
std::string describe(const Token& t);

// Built-in readers.
Status read_json(Reader& r, bool& out);
Status read_json(Reader& r, std::string& out);
Status read_json(Reader& r, std::uint8_t& out);
Status read_json(Reader& r, std::uint32_t& out);
Status read_json(Reader& r, std::uint64_t& out);
Status read_json(Reader& r, float& out);

template <class T>
Status read_json(Reader& r, std::optional<T>& out) {
  QR_ASSIGN_OR_RETURN(const bool is_null, r.next_is_null());
  if (is_null) {
    out.reset();
    return Ok();
  }
  T value{};
  QR_TRY(read_json(r, value));
  out = std::move(value);
  return Ok();
}

template <class T>
Status read_json(Reader& r, std::vector<T>& out) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  if (t.type != Type::array) return invalid_type_error(r, t, kWantSequence);
  out.clear();
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_element());
    if (!more) return Ok();
    T value{};
    QR_TRY(read_json(r, value));
    out.push_back(std::move(value));
  }
}

// One key of a record, made by required / defaulted / optional.
struct Field {
  enum class Presence : std::uint8_t { required, defaulted, optional };
  std::string_view key;
  Presence presence;
  void* target;
  Status (*read)(Reader&, void*);
};

template <class T>
Field required(std::string_view key, T& out) {
  return {key, Field::Presence::required, &out,
          [](Reader& r, void* p) { return read_json(r, *static_cast<T*>(p)); }};
}
template <class T>
Field defaulted(std::string_view key, T& out) {
  return {key, Field::Presence::defaulted, &out,
          [](Reader& r, void* p) { return read_json(r, *static_cast<T*>(p)); }};
}
template <class T>
Field optional(std::string_view key, std::optional<T>& out) {
  return {key, Field::Presence::optional, &out,
          [](Reader& r, void* p) { return read_json(r, *static_cast<std::optional<T>*>(p)); }};
}

// Reads an object whose keys are data (ids, label indices) rather than field names: each member
// goes to `on_member(key, value)` in document order, a repeated key as often as it stands.
template <class V, class F>
Status read_map(Reader& r, F&& on_member) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  if (t.type != Type::object) return invalid_type_error(r, t, kWantMap);
  for (;;) {
    std::string_view key;
    QR_ASSIGN_OR_RETURN(const bool more, r.next_key(&key));
    if (!more) return Ok();
    std::string owned_key(key);  // the view ends with the reader's next call
    V value{};
    QR_TRY(read_json(r, value));
    on_member(std::move(owned_key), std::move(value));
  }
}

// Reads a record (object or array form) named `name` in messages ("struct {name}").
Status read_record(Reader& r, std::string_view name, std::initializer_list<Field> fields);

// Reads an enumeration value given as a string or as a one-member object {"name": null}.
// Returns the index of the matching name.
Result<std::size_t> read_enum_index(Reader& r, std::string_view name, const std::string_view* names,
                                    std::size_t count);

// Reads an enumeration value; `values` lists the accepted values in order and json_name(E)
// gives each one's name.
template <class E, std::size_t N>
Status read_enum(Reader& r, std::string_view name, const std::array<E, N>& values, E& out) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = json_name(values[i]);
  QR_ASSIGN_OR_RETURN(const std::size_t index, read_enum_index(r, name, names.data(), N));
  out = values[index];
  return Ok();
}

// Whole-document entry points.
template <class T>
Result<T> from_text(std::string_view text) {
  TextReader r(text);
  T out{};
  QR_TRY(read_json(r, out));
  QR_TRY(r.finish());
  return out;
}

// One value from the text of a page request: errors without positions, as from a value tree.
template <class T>
Result<T> from_request_text(std::string_view text) {
  TextReader r(text, /*positions=*/false);
  T out{};
  QR_TRY(read_json(r, out));
  QR_TRY(r.finish());
  return out;
}

template <class T>
Result<T> from_value(const nlohmann::json& value) {
  ValueReader r(value);
  T out{};
  QR_TRY(read_json(r, out));
  return out;
}

}  // namespace qr::json

#endif  // QR_DOMAIN_JSON_READER_H_
