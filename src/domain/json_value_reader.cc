/*
 * Walks an already parsed tree and hands out the same kind of tokens as a text reader would.
 * current_ points to the one value ready to be read and is null once that value is consumed;
 * next_key and next_element set it again from the innermost frame. Strings and keys are views into
 * the tree, so nothing is copied.
 */
#include "domain/json_value_reader.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "domain/json_errors.h"

namespace qr::json {

// Objects advance `it` and arrays advance `index`; the other field is unused for that kind.
struct ValueReader::Frame {
  const nlohmann::json* container;
  nlohmann::json::const_iterator it;
  std::size_t index;
};

ValueReader::ValueReader(const nlohmann::json& root) : current_(&root) {}
// Defined here because destroying the vector needs the complete Frame, which the header only
// declares.
ValueReader::~ValueReader() = default;

Unexpected ValueReader::error(std::string_view msg) const { return Err(std::string(msg)); }

Result<Token> ValueReader::next() {
  if (current_ == nullptr) return error(kExpectedValue);
  const nlohmann::json& v = *current_;
  // Cleared before the value is examined, so a second next without a new member in between fails
  // instead of repeating the value.
  current_ = nullptr;
  Token t;
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      t.type = Type::null;
      return t;
    case nlohmann::json::value_t::boolean:
      t.type = Type::boolean;
      t.boolean = v.get<bool>();
      return t;
    case nlohmann::json::value_t::number_unsigned:
      t.type = Type::uint;
      t.uint = v.get<std::uint64_t>();
      return t;
    case nlohmann::json::value_t::number_integer: {
      const auto i = v.get<std::int64_t>();
      // A tree may store 7 as a signed integer; it is handed out as uint, as the text reader does,
      // so negative_int holds only values below zero.
      if (i >= 0) {
        t.type = Type::uint;
        t.uint = static_cast<std::uint64_t>(i);
      } else {
        t.type = Type::negative_int;
        t.negative_int = i;
      }
      return t;
    }
    case nlohmann::json::value_t::number_float:
      t.type = Type::floating;
      t.floating = v.get<double>();
      return t;
    case nlohmann::json::value_t::string:
      t.type = Type::string;
      t.text = v.get_ref<const std::string&>();
      return t;
    case nlohmann::json::value_t::array:
      t.type = Type::array;
      frames_.push_back(Frame{&v, v.cend(), 0});
      return t;
    case nlohmann::json::value_t::object:
      t.type = Type::object;
      frames_.push_back(Frame{&v, v.cbegin(), 0});
      return t;
    default:
      return error(kExpectedValue);
  }
}

Result<bool> ValueReader::next_is_null() {
  if (current_ != nullptr && current_->is_null()) {
    current_ = nullptr;
    return true;
  }
  return false;
}

// Needs an open object as the innermost frame. Keys come in the order of the tree's iteration, not
// necessarily that of the source text.
Result<bool> ValueReader::next_key(std::string_view* key) {
  Frame& f = frames_.back();
  if (f.it == f.container->cend()) {
    frames_.pop_back();
    return false;
  }
  *key = f.it.key();
  current_ = &f.it.value();
  ++f.it;
  return true;
}

Result<bool> ValueReader::next_element() {
  Frame& f = frames_.back();
  if (f.index >= f.container->size()) {
    frames_.pop_back();
    return false;
  }
  current_ = &(*f.container)[f.index++];
  return true;
}

// The tree is already parsed, so there is nothing to check; a container passed over here was never
// opened and has no frame to remove.
Status ValueReader::skip() {
  current_ = nullptr;
  return Ok();
}

}  // namespace qr::json
