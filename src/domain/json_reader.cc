#include "domain/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/message.h"
#include "base/text.h"
#include "domain/utf8_scan.h"

namespace qr::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class U>
Status read_unsigned(Reader& r, U& out, std::string_view wanted) {
  auto t = r.next();
  if (!t) return Err(std::move(t).error());
  switch (t->type) {
    case Type::uint:
      if (t->uint > std::numeric_limits<U>::max()) {
        return r.error(invalid_value(found_integer(t->uint), wanted));
      }
      out = static_cast<U>(t->uint);
      return Ok();
    case Type::negative_int:
      return r.error(invalid_value(found_integer(t->negative_int), wanted));
    default:
      return invalid_type_error(r, *t, wanted);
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

Unexpected invalid_type_error(const Reader& r, const Token& found, std::string_view wanted) {
  return r.error(invalid_type(describe(found), wanted));
}

Status read_json(Reader& r, bool& out) {
  auto t = r.next();
  if (!t) return Err(std::move(t).error());
  if (t->type != Type::boolean) return invalid_type_error(r, *t, kWantBoolean);
  out = t->boolean;
  return Ok();
}

Status read_json(Reader& r, std::string& out) {
  auto t = r.next();
  if (!t) return Err(std::move(t).error());
  if (t->type != Type::string) return invalid_type_error(r, *t, kWantString);
  out.assign(t->text);
  return Ok();
}

Status read_json(Reader& r, std::uint8_t& out) { return read_unsigned(r, out, kWantU8); }
Status read_json(Reader& r, std::uint32_t& out) { return read_unsigned(r, out, kWantU32); }
Status read_json(Reader& r, std::uint64_t& out) { return read_unsigned(r, out, kWantU64); }

Status read_json(Reader& r, float& out) {
  auto t = r.next();
  if (!t) return Err(std::move(t).error());
  switch (t->type) {
    case Type::uint:
      out = static_cast<float>(t->uint);
      return Ok();
    case Type::negative_int:
      out = static_cast<float>(t->negative_int);
      return Ok();
    case Type::floating: {
      // Straight from the decimal text to f32, so no double rounding happens on the way.
      if (!t->text.empty()) {
        float f = 0;
        auto res = std::from_chars(t->text.data(), t->text.data() + t->text.size(), f);
        if (res.ec == std::errc() && res.ptr == t->text.data() + t->text.size()) {
          out = f;
          return Ok();
        }
      }
      out = static_cast<float>(t->floating);
      return Ok();
    }
    default:
      return invalid_type_error(r, *t, kWantF32);
  }
}

Status read_record(Reader& r, std::string_view name, std::initializer_list<Field> fields) {
  auto t = r.next();
  if (!t) return Err(std::move(t).error());
  const Field* f = fields.begin();
  const std::size_t n = fields.size();
  if (n > 64) return r.error("record has more than 64 keys");
  if (t->type == Type::object) {
    std::uint64_t seen = 0;  // records have well under 64 keys
    std::string_view key;
    for (;;) {
      auto more = r.next_key(&key);
      if (!more) return Err(std::move(more).error());
      if (!*more) break;
      std::size_t i = 0;
      while (i < n && f[i].key != key) ++i;
      if (i == n) {
        QR_TRY(r.skip());
        continue;
      }
      if (seen & (std::uint64_t{1} << i)) return r.error(duplicate_field(key));
      seen |= std::uint64_t{1} << i;
      QR_TRY(f[i].read(r, f[i].target));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (f[i].presence == Field::Presence::required && !(seen & (std::uint64_t{1} << i))) {
        return r.error(missing_field(f[i].key));
      }
    }
    return Ok();
  }
  if (t->type == Type::array) {
    for (std::size_t i = 0; i < n; ++i) {
      auto more = r.next_element();
      if (!more) return Err(std::move(more).error());
      if (!*more) {
        for (std::size_t j = i; j < n; ++j) {
          if (f[j].presence == Field::Presence::required) {
            return r.error(invalid_length(i, struct_with_elements(name, n)));
          }
        }
        return Ok();
      }
      QR_TRY(f[i].read(r, f[i].target));
    }
    std::size_t count = n;
    for (;;) {
      auto more = r.next_element();
      if (!more) return Err(std::move(more).error());
      if (!*more) break;
      QR_TRY(r.skip());
      ++count;
    }
    if (count != n) return r.error(invalid_length(count, struct_with_elements(name, n)));
    return Ok();
  }
  return invalid_type_error(r, *t, struct_wanted(name));
}

Result<std::size_t> read_enum_index(Reader& r, std::string_view name, const std::string_view* names,
                                    std::size_t count) {
  auto t = r.next();
  if (!t) return Err(std::move(t).error());
  auto find = [&](std::string_view s) -> Result<std::size_t> {
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i] == s) return i;
    }
    return r.error(unknown_variant(s, names, count));
  };
  if (t->type == Type::string) return find(t->text);
  if (t->type != Type::object) return invalid_type_error(r, *t, enum_wanted(name));
  std::string_view key;
  auto more = r.next_key(&key);
  if (!more) return Err(std::move(more).error());
  if (!*more) return r.error(invalid_length(0, kWantSingleKeyMap));
  auto index = find(key);
  if (!index) return index;
  auto is_null = r.next_is_null();
  if (!is_null) return Err(std::move(is_null).error());
  if (!*is_null) {
    auto v = r.next();
    if (!v) return Err(std::move(v).error());
    return invalid_type_error(r, *v, kWantUnit);
  }
  more = r.next_key(&key);
  if (!more) return Err(std::move(more).error());
  if (*more) return r.error(invalid_length(2, kWantSingleKeyMap));
  return index;
}

// ---- JSON text ----

Unexpected TextReader::fail(std::string_view msg, std::size_t consumed) const {
  if (!positions_) return Err(std::string(msg));
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < consumed && i < in_.size(); ++i) {
    if (in_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Err(message("{} at line {} column {}", msg, line, consumed - line_start));
}

Unexpected TextReader::error(std::string_view msg) const { return fail(msg, pos_); }

void TextReader::skip_ws() {
  while (pos_ < in_.size()) {
    const char c = in_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
    ++pos_;
  }
}

Status TextReader::parse_literal(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos_ + i >= in_.size()) return fail(kEofValue, in_.size());
    if (in_[pos_ + i] != word[i]) return fail(kExpectedIdent, pos_ + i + 1);
  }
  pos_ += word.size();
  return Ok();
}

Status TextReader::open(bool is_object) {
  if (frames_.size() >= kMaxDepth) return fail(kRecursionLimit, pos_ + 1);
  frames_.push_back(is_object ? 1 : 0);
  first_in_frame_ = true;
  ++pos_;
  return Ok();
}

Result<std::string_view> TextReader::parse_string() {
  const std::size_t start = ++pos_;  // past the opening quote
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data());
  const std::size_t n = in_.size();
  std::size_t i = start;
  // Plain bytes up to the next quote, backslash or control character, validating UTF-8 on the
  // way; returns false at invalid UTF-8.
  auto scan_plain = [&]() {
    i = plain_run_end(p, i, n);
    return i >= n || p[i] < 0x80;
  };
  // Fast path: no escapes, the text is a slice of the input.
  if (!scan_plain()) return fail(kInvalidCodePoint, i + 1);
  if (i >= n) return fail(kEofString, n);
  if (p[i] == '"') {
    pos_ = i + 1;
    return in_.substr(start, i - start);
  }
  // Skipping only checks the text: nothing is unescaped.
  auto put = [this](char c) {
    if (decode_) scratch_.push_back(c);
  };
  if (decode_) scratch_.assign(in_.data() + start, i - start);
  while (i < n) {
    const unsigned c = p[i];
    if (c == '"') {
      pos_ = i + 1;
      return std::string_view(scratch_);
    }
    if (c < 0x20) return fail(kControlCharacter, i + 1);
    if (c != '\\') {
      const std::size_t from = i;
      if (!scan_plain()) return fail(kInvalidCodePoint, i + 1);
      if (decode_) scratch_.append(in_.data() + from, i - from);
      continue;
    }
    if (++i >= n) return fail(kEofString, n);
    switch (in_[i]) {
      case '"':
        put('"');
        break;
      case '\\':
        put('\\');
        break;
      case '/':
        put('/');
        break;
      case 'b':
        put('\b');
        break;
      case 'f':
        put('\f');
        break;
      case 'n':
        put('\n');
        break;
      case 'r':
        put('\r');
        break;
      case 't':
        put('\t');
        break;
      case 'u': {
        auto hex4 = [&](std::size_t at, char32_t* out) -> Status {
          char32_t v = 0;
          for (std::size_t k = 0; k < 4; ++k) {
            if (at + k >= in_.size()) return fail(kEofString, in_.size());
            const int h = hex_value(in_[at + k]);
            if (h < 0) return fail(kInvalidEscape, at + k + 1);
            v = v * 16 + static_cast<char32_t>(h);
          }
          *out = v;
          return Ok();
        };
        char32_t cp = 0;
        QR_TRY(hex4(i + 1, &cp));
        i += 4;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(kInvalidCodePoint, i + 1);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (i + 2 >= in_.size()) return fail(kEofString, in_.size());
          if (in_[i + 1] != '\\' || in_[i + 2] != 'u') return fail(kLoneSurrogate, i + 2);
          char32_t low = 0;
          QR_TRY(hex4(i + 3, &low));
          i += 6;
          if (low < 0xDC00 || low > 0xDFFF) return fail(kLoneSurrogate, i + 1);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (decode_) utf8_append(scratch_, cp);
        break;
      }
      default:
        return fail(kInvalidEscape, i + 1);
    }
    ++i;
  }
  return fail(kEofString, in_.size());
}

Status TextReader::parse_number(Token& t) {
  const std::size_t start = pos_;
  const std::size_t n = in_.size();
  std::size_t i = pos_;
  const bool negative = in_[i] == '-';
  if (negative) ++i;
  if (i >= n) return fail(kEofValue, n);
  if (in_[i] == '0') {
    ++i;
    if (i < n && is_digit(in_[i])) return fail(kInvalidNumber, i + 1);
  } else if (is_digit(in_[i])) {
    while (i < n && is_digit(in_[i])) ++i;
  } else {
    return fail(kInvalidNumber, i + 1);
  }
  bool is_float = false;
  if (i < n && in_[i] == '.') {
    is_float = true;
    ++i;
    if (i >= n) return fail(kEofValue, n);
    if (!is_digit(in_[i])) return fail(kInvalidNumber, i + 1);
    while (i < n && is_digit(in_[i])) ++i;
  }
  if (i < n && (in_[i] == 'e' || in_[i] == 'E')) {
    is_float = true;
    ++i;
    if (i < n && (in_[i] == '+' || in_[i] == '-')) ++i;
    if (i >= n) return fail(kEofValue, n);
    if (!is_digit(in_[i])) return fail(kInvalidNumber, i + 1);
    while (i < n && is_digit(in_[i])) ++i;
  }
  pos_ = i;
  t.text = in_.substr(start, i - start);
  const char* b = t.text.data();
  const char* e = b + t.text.size();
  if (!is_float) {
    if (!negative) {
      if (std::from_chars(b, e, t.uint).ec == std::errc()) {
        t.type = Type::uint;
        return Ok();
      }
    } else if (std::from_chars(b, e, t.negative_int).ec == std::errc()) {
      if (t.negative_int != 0) {
        t.type = Type::negative_int;
        return Ok();
      }
    }
  }
  // Floats, integers beyond 64 bits and "-0" read as doubles.
  t.type = Type::floating;
  auto res = std::from_chars(b, e, t.floating);
  if (res.ec == std::errc::result_out_of_range) {
    t.floating = std::strtod(std::string(t.text).c_str(), nullptr);
    if (std::isinf(t.floating)) return fail(kNumberOutOfRange, pos_);
  }
  return Ok();
}

Result<Token> TextReader::next() {
  skip_ws();
  if (pos_ >= in_.size()) return fail(kEofValue, in_.size());
  Token t;
  switch (in_[pos_]) {
    case 'n':
      QR_TRY(parse_literal("null"));
      t.type = Type::null;
      return t;
    case 't':
      QR_TRY(parse_literal("true"));
      t.type = Type::boolean;
      t.boolean = true;
      return t;
    case 'f':
      QR_TRY(parse_literal("false"));
      t.type = Type::boolean;
      return t;
    case '"': {
      auto s = parse_string();
      if (!s) return Err(std::move(s).error());
      t.type = Type::string;
      t.text = *s;
      return t;
    }
    case '[':
      QR_TRY(open(false));
      t.type = Type::array;
      return t;
    case '{':
      QR_TRY(open(true));
      t.type = Type::object;
      return t;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      QR_TRY(parse_number(t));
      return t;
    default:
      return fail(kExpectedValue, pos_ + 1);
  }
}

Result<bool> TextReader::next_is_null() {
  skip_ws();
  if (pos_ >= in_.size() || in_[pos_] != 'n') return false;
  QR_TRY(parse_literal("null"));
  return true;
}

Result<bool> TextReader::next_element() {
  skip_ws();
  if (pos_ >= in_.size()) return fail(kEofList, in_.size());
  const char c = in_[pos_];
  if (c == ']') {
    ++pos_;
    frames_.pop_back();
    first_in_frame_ = false;
    return false;
  }
  if (first_in_frame_) {
    first_in_frame_ = false;
    return true;
  }
  if (c != ',') return fail(kExpectedListComma, pos_ + 1);
  ++pos_;
  skip_ws();
  if (pos_ < in_.size() && in_[pos_] == ']') return fail(kTrailingComma, pos_ + 1);
  return true;
}

Result<bool> TextReader::next_key(std::string_view* key) {
  skip_ws();
  if (pos_ >= in_.size()) return fail(kEofObject, in_.size());
  char c = in_[pos_];
  if (c == '}') {
    ++pos_;
    frames_.pop_back();
    first_in_frame_ = false;
    return false;
  }
  if (!first_in_frame_) {
    if (c != ',') return fail(kExpectedObjectComma, pos_ + 1);
    ++pos_;
    skip_ws();
    if (pos_ >= in_.size()) return fail(kEofValue, in_.size());
    c = in_[pos_];
    if (c == '}') return fail(kTrailingComma, pos_ + 1);
  }
  first_in_frame_ = false;
  if (c != '"') return fail(kKeyMustBeString, pos_ + 1);
  auto k = parse_string();
  if (!k) return Err(std::move(k).error());
  *key = *k;
  skip_ws();
  if (pos_ >= in_.size()) return fail(kEofObject, in_.size());
  if (in_[pos_] != ':') return fail(kExpectedColon, pos_ + 1);
  ++pos_;
  return true;
}

Status TextReader::skip() {
  // Nothing skipped is looked at, so strings are checked but not unescaped.
  struct Restore {
    TextReader* r;
    bool decode;
    ~Restore() { r->decode_ = decode; }
  } restore{this, decode_};
  decode_ = false;
  auto t = next();
  if (!t) return Err(std::move(t).error());
  if (t->type != Type::array && t->type != Type::object) return Ok();
  const std::size_t base = frames_.size() - 1;
  std::string_view key;
  while (frames_.size() > base) {
    auto more = frames_.back() ? next_key(&key) : next_element();
    if (!more) return Err(std::move(more).error());
    if (*more) {
      auto v = next();
      if (!v) return Err(std::move(v).error());
    }
  }
  return Ok();
}

Result<std::string_view> TextReader::next_raw() {
  skip_ws();
  const std::size_t start = pos_;
  QR_TRY(skip());
  return in_.substr(start, pos_ - start);
}

Status TextReader::finish() {
  skip_ws();
  if (pos_ < in_.size()) return fail(kTrailingCharacters, pos_ + 1);
  return Ok();
}

// ---- value tree ----

struct ValueReader::Frame {
  const nlohmann::json* container;
  nlohmann::json::const_iterator it;
  std::size_t index;
};

ValueReader::ValueReader(const nlohmann::json& root) : current_(&root) {}
ValueReader::~ValueReader() = default;

Unexpected ValueReader::error(std::string_view msg) const { return Err(std::string(msg)); }

Result<Token> ValueReader::next() {
  if (current_ == nullptr) return error(kExpectedValue);
  const nlohmann::json& v = *current_;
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

Status ValueReader::skip() {
  current_ = nullptr;
  return Ok();
}

}  // namespace qr::json
