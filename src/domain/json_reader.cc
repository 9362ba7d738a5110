/*
 * Decodes typed values by pulling tokens from a Reader, whether it stands on text or on a value
 * tree. A scalar reader takes one token, checks its type and writes `out` only on success. A
 * record is driven by its table of fields: each entry's function pointer calls the read_json for
 * its target, which is how nested records and lists recurse. Errors are made through the reader,
 * which knows the current place. A record that fails midway leaves the fields already read in
 * place, so its target should be used only after success.
 */
#include "domain/json_reader.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>

namespace qr::json {
namespace {

// A number of the right kind but outside the range is an invalid value, while any other token,
// including a floating 5.0, is an invalid type. Reading 300 into a u8 gives "invalid value:
// integer `300`, expected u8".
template <class U>
Status read_unsigned(Reader& r, U& out, std::string_view wanted) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  switch (t.type) {
    case Type::uint:
      if (t.uint > std::numeric_limits<U>::max()) {
        return r.error(invalid_value(found_integer(t.uint), wanted));
      }
      out = static_cast<U>(t.uint);
      return Ok();
    case Type::negative_int:
      return r.error(invalid_value(found_integer(t.negative_int), wanted));
    default:
      return invalid_type_error(r, t, wanted);
  }
}

}  // namespace

std::string describe(const Token& t) {
  switch (t.type) {
    case Type::null:
      return found_null();
    case Type::boolean:
      return found_boolean(t.boolean);
    case Type::uint:
      return found_integer(t.uint);
    case Type::negative_int:
      return found_integer(t.negative_int);
    case Type::floating:
      return found_float(t.floating);
    case Type::string:
      return found_string(t.text);
    case Type::array:
      return found_sequence();
    case Type::object:
      return found_map();
  }
  return found_null();
}

// Call it before pulling anything more: a string token's text is a view that ends with the
// reader's next call.
Unexpected invalid_type_error(const Reader& r, const Token& found, std::string_view wanted) {
  return r.error(invalid_type(describe(found), wanted));
}

Status read_json(Reader& r, bool& out) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  if (t.type != Type::boolean) return invalid_type_error(r, t, kWantBoolean);
  out = t.boolean;
  return Ok();
}

Status read_json(Reader& r, std::string& out) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  if (t.type != Type::string) return invalid_type_error(r, t, kWantString);
  out.assign(t.text);
  return Ok();
}

Status read_json(Reader& r, std::uint8_t& out) { return read_unsigned(r, out, kWantU8); }
Status read_json(Reader& r, std::uint32_t& out) { return read_unsigned(r, out, kWantU32); }
Status read_json(Reader& r, std::uint64_t& out) { return read_unsigned(r, out, kWantU64); }

Status read_json(Reader& r, float& out) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  switch (t.type) {
    case Type::uint:
      out = static_cast<float>(t.uint);
      return Ok();
    case Type::negative_int:
      out = static_cast<float>(t.negative_int);
      return Ok();
    case Type::floating: {
      // Straight from the decimal text to f32, so no double rounding happens on the way.
      if (!t.text.empty()) {
        float f = 0;
        auto res = std::from_chars(t.text.data(), t.text.data() + t.text.size(), f);
        // Both tests are needed, because from_chars also succeeds when it has read only a leading
        // part of the text. If either fails, or the token came from a value tree and has no text,
        // the double is narrowed below.
        if (res.ec == std::errc() && res.ptr == t.text.data() + t.text.size()) {
          out = f;
          return Ok();
        }
      }
      out = static_cast<float>(t.floating);
      return Ok();
    }
    default:
      return invalid_type_error(r, t, kWantF32);
  }
}

namespace {

// `i` must be below 64, and the one is 64 bits wide because shifting a plain int that far is
// undefined.
bool has_bit(std::uint64_t bits, std::size_t i) { return (bits & (std::uint64_t{1} << i)) != 0; }

// The object form: keys in any order, unknown ones skipped.
Status read_record_object(Reader& r, std::span<const Field> f) {
  // read_record refuses longer tables before it comes here.
  assert(f.size() <= 64);  // one bit per key in `seen`
  std::uint64_t seen = 0;
  std::string_view key;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_key(&key));
    if (!more) break;
    std::size_t i = 0;
    while (i < f.size() && f[i].key != key) ++i;
    if (i == f.size()) {
      // After next_key returns true exactly one value must be consumed, so an unknown key's value
      // is skipped whole. Unknown keys are not recorded in `seen` and may repeat.
      QR_TRY(r.skip());
      continue;
    }
    // Tested before the value is read, so the first value is not overwritten and `key` is still a
    // valid view.
    if (has_bit(seen, i)) return r.error(duplicate_field(key));
    seen |= std::uint64_t{1} << i;
    QR_TRY(f[i].read(r, f[i].target));
  }
  // Runs in table order, so the key reported does not depend on the document's order. Absent
  // defaulted and optional fields keep what their targets held.
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i].presence == Field::Presence::required && !has_bit(seen, i)) {
      return r.error(missing_field(f[i].key));
    }
  }
  return Ok();
}

// The array form: values in field order; the list may stop after the last required field.
Status read_record_array(Reader& r, std::string_view name, std::span<const Field> f) {
  const std::size_t n = f.size();
  for (std::size_t i = 0; i < n; ++i) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_element());
    if (!more) {
      // The list ended after `i` values, which is fine only if nothing from field `i` on is
      // required. With five fields of which only the last is optional, four values pass and three
      // give "invalid length 3".
      for (std::size_t j = i; j < n; ++j) {
        if (f[j].presence == Field::Presence::required) {
          return r.error(invalid_length(i, struct_with_elements(name, n)));
        }
      }
      return Ok();
    }
    QR_TRY(f[i].read(r, f[i].target));
  }
  // Surplus values are skipped and counted up to the closing bracket, so that the error can give
  // the real length: seven values for five fields report 7.
  std::size_t count = n;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_element());
    if (!more) break;
    QR_TRY(r.skip());
    ++count;
  }
  if (count != n) return r.error(invalid_length(count, struct_with_elements(name, n)));
  return Ok();
}

}  // namespace

Status read_record(Reader& r, std::string_view name, std::initializer_list<Field> fields) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  // Applies to both forms, though only the object form needs a bit per key.
  if (fields.size() > 64) return r.error(kManyKeys);
  const std::span<const Field> f(fields.begin(), fields.size());
  if (t.type == Type::object) return read_record_object(r, f);
  if (t.type == Type::array) return read_record_array(r, name, f);
  return invalid_type_error(r, t, struct_wanted(name));
}

Result<std::size_t> read_enum_index(Reader& r, std::string_view name, const std::string_view* names,
                                    std::size_t count) {
  QR_ASSIGN_OR_RETURN(const Token t, r.next());
  auto find = [&](std::string_view s) -> Result<std::size_t> {
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i] == s) return i;
    }
    return r.error(unknown_variant(s, names, count));
  };
  if (t.type == Type::string) return find(t.text);
  if (t.type != Type::object) return invalid_type_error(r, t, enum_wanted(name));
  std::string_view key;
  QR_ASSIGN_OR_RETURN(const bool has_key, r.next_key(&key));
  if (!has_key) return r.error(invalid_length(0, kWantSingleKeyMap));
  // The key is looked up at once, since its view ends with the next reader call.
  QR_ASSIGN_OR_RETURN(const std::size_t index, find(key));
  QR_ASSIGN_OR_RETURN(const bool is_null, r.next_is_null());
  // next_is_null consumed nothing in this case, so the value is pulled here to describe it in the
  // error.
  if (!is_null) {
    QR_ASSIGN_OR_RETURN(const Token v, r.next());
    return invalid_type_error(r, v, kWantUnit);
  }
  // This call also consumes the closing brace when the object ends. Reading stops at a second key,
  // so the error says 2 however many follow.
  QR_ASSIGN_OR_RETURN(const bool another_key, r.next_key(&key));
  if (another_key) return r.error(invalid_length(2, kWantSingleKeyMap));
  return index;
}

}  // namespace qr::json
