#include "domain/json_errors.h"

#include <charconv>
#include <cstdint>

#include "base/message.h"

namespace qr::json {
namespace {

// The text between the backquotes of a float: shortest round trip, with ".0" when it would
// otherwise read as an integer.
std::string float_text(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string found_null() { return "null"; }
std::string found_boolean(bool v) { return v ? "boolean `true`" : "boolean `false`"; }
std::string found_integer(std::uint64_t v) { return message("integer `{}`", v); }
std::string found_integer(std::int64_t v) { return message("integer `{}`", v); }
std::string found_float(double v) { return message("floating point `{}`", float_text(v)); }

std::string found_string(std::string_view v) {
  std::string out = "string \"";
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += message("\\u{{{:x}}}", static_cast<unsigned>(u));
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string invalid_type(std::string_view found, std::string_view wanted) {
  return message("invalid type: {}, expected {}", found, wanted);
}

std::string invalid_value(std::string_view found, std::string_view wanted) {
  return message("invalid value: {}, expected {}", found, wanted);
}

std::string invalid_length(std::size_t n, std::string_view wanted) {
  return message("invalid length {}, expected {}", n, wanted);
}

std::string missing_field(std::string_view key) { return message("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return message("duplicate field `{}`", key); }

std::string unknown_variant(std::string_view found, const std::string_view* names, std::size_t n) {
  std::string wanted;
  if (n == 0) {
    wanted = "there are no variants";
  } else if (n == 1) {
    wanted = message("`{}`", names[0]);
  } else if (n == 2) {
    wanted = message("`{}` or `{}`", names[0], names[1]);
  } else {
    wanted = "one of ";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) wanted += ", ";
      wanted += message("`{}`", names[i]);
    }
  }
  return message("unknown variant `{}`, expected {}", found, wanted);
}

std::string struct_wanted(std::string_view name) { return message("struct {}", name); }
std::string struct_with_elements(std::string_view name, std::size_t n) {
  return message("struct {} with {} elements", name, n);
}
std::string enum_wanted(std::string_view name) { return message("enum {}", name); }

}  // namespace qr::json
