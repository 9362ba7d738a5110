/*
 * Produces JSON tokens on demand by moving one cursor, pos_, through the input. A caller takes a
 * token with next; after an array or object token it alternates next_element or next_key with
 * reading or skipping the member, until the answer is false and the container is closed. frames_
 * holds the open containers and first_in_frame_ tells whether the innermost still awaits its first
 * member, so separators are checked between members and not by next. Errors carry a count of
 * consumed bytes, from which line and column are worked out only on failure.
 */
#include "domain/json_text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/message.h"
#include "base/text.h"
#include "domain/json_errors.h"
#include "domain/utf8_scan.h"

namespace qr::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Both letter cases count, so 'e' and 'E' give 14; -1 marks a non-digit and must be tested before
// the result is used.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a one-letter escape (\" \\ \/ \b \f \n \r \t) stands for, or 0 for any other letter.
char unescaped(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

}  // namespace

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
  return Err(in_chinese_at(msg, line, consumed - line_start));
}

Unexpected TextReader::error(std::string_view msg) const { return fail(msg, pos_); }

void TextReader::skip_ws() {
  while (pos_ < in_.size()) {
    const char c = in_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
    ++pos_;
  }
}

// pos_ moves only after the whole word has matched. "nul" is an end-of-input error, "nulx" an
// identifier error placed on the x. What follows the word is not looked at: after "nullx" the x is
// left for the following call.
Status TextReader::parse_literal(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos_ + i >= in_.size()) return fail(kEofValue, in_.size());
    if (in_[pos_ + i] != word[i]) return fail(kExpectedIdent, pos_ + i + 1);
  }
  pos_ += word.size();
  return Ok();
}

Status TextReader::open(bool is_object) {
  // Tested before the push, so 127 containers may be open at once and the 128th opening bracket
  // fails.
  if (frames_.size() >= kMaxDepth) return fail(kRecursionLimit, pos_ + 1);
  frames_.push_back(is_object ? 1 : 0);
  first_in_frame_ = true;
  ++pos_;
  return Ok();
}

Result<std::string_view> TextReader::parse_string() {
  const std::size_t start = ++pos_;  // past the opening quote
  // Fast path: plain bytes up to the closing quote, and the text is a slice of the input.
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data());
  const std::size_t i = plain_run_end(p, start, in_.size());
  // The run can stop at invalid UTF-8 or the end of input, which fail, at the closing quote, which
  // ends the slice, or at a backslash or control character, which the slow path takes over.
  if (i < in_.size() && p[i] >= 0x80) return fail(kInvalidCodePoint, i + 1);
  if (i >= in_.size()) return fail(kEofString, in_.size());
  if (p[i] == '"') {
    pos_ = i + 1;
    return in_.substr(start, i - start);
  }
  return parse_escaped_string(start, i);
}

// The rest of a string from `i`, the first byte after `start` that is not plain: escapes are
// decoded into scratch_ (only checked while skipping), plain runs validated as UTF-8.
Result<std::string_view> TextReader::parse_escaped_string(std::size_t start, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data());
  const std::size_t n = in_.size();
  // The prefix is already checked, so it is copied as it is. assign drops the previous string: a
  // view into scratch_ lasts only until the next escaped string is decoded.
  if (decode_) scratch_.assign(in_.data() + start, i - start);
  while (i < n) {
    const unsigned c = p[i];
    if (c == '"') {
      pos_ = i + 1;
      // While skipping, scratch_ still holds older content, so the result then says only that the
      // string is well formed.
      return std::string_view(scratch_);
    }
    if (c < 0x20) return fail(kControlCharacter, i + 1);
    if (c == '\\') {
      QR_TRY(parse_escape(i));
      continue;
    }
    const std::size_t from = i;
    i = plain_run_end(p, i, n);
    if (i < n && p[i] >= 0x80) return fail(kInvalidCodePoint, i + 1);
    if (decode_) scratch_.append(in_.data() + from, i - from);
  }
  return fail(kEofString, n);
}

// One escape whose backslash is at `i`; leaves `i` just past it.
Status TextReader::parse_escape(std::size_t& i) {
  if (++i >= in_.size()) return fail(kEofString, in_.size());
  const char c = in_[i];
  if (c == 'u') {
    QR_ASSIGN_OR_RETURN(const char32_t cp, parse_unicode_escape(i));
    if (decode_) utf8_append(scratch_, cp);
  } else {
    // `u` was handled above, so 0 here means a letter that JSON does not define as an escape.
    const char plain = unescaped(c);
    if (plain == 0) return fail(kInvalidEscape, i + 1);
    if (decode_) scratch_.push_back(plain);
  }
  // Both branches leave i on the escape's last character, so one step clears it.
  ++i;
  return Ok();
}

// The code point of the \u escape whose `u` is at `i`, a surrogate pair read as one; leaves `i`
// on the escape's last hex digit. A low surrogate alone, or a high one not followed by a low one,
// is refused: neither can be written as UTF-8.
Result<char32_t> TextReader::parse_unicode_escape(std::size_t& i) const {
  auto cp = parse_hex4(i + 1);
  if (!cp) return cp;
  // i now rests on the last hex digit. A second escape would have its backslash at i + 1, `u` at i
  // + 2 and digits from i + 3, which is why 6 more reach its last digit.
  i += 4;
  if (*cp >= 0xDC00 && *cp <= 0xDFFF) return fail(kInvalidCodePoint, i + 1);
  if (*cp < 0xD800 || *cp > 0xDBFF) return cp;
  if (i + 2 >= in_.size()) return fail(kEofString, in_.size());
  if (in_[i + 1] != '\\' || in_[i + 2] != 'u') return fail(kLoneSurrogate, i + 2);
  auto low = parse_hex4(i + 3);
  if (!low) return low;
  i += 6;
  if (*low < 0xDC00 || *low > 0xDFFF) return fail(kLoneSurrogate, i + 1);
  // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
}

// The four hex digits from `at`.
Result<char32_t> TextReader::parse_hex4(std::size_t at) const {
  // Four digits cannot exceed 0xFFFF, so nothing overflows; "00e9" builds up as 0, 0, 14, 233.
  char32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (at + k >= in_.size()) return fail(kEofString, in_.size());
    const int h = hex_value(in_[at + k]);
    if (h < 0) return fail(kInvalidEscape, at + k + 1);
    v = v * 16 + static_cast<char32_t>(h);
  }
  return v;
}

// Walks the JSON grammar first and converts afterwards, because from_chars alone accepts forms
// JSON forbids, such as leading zeros. next calls this with pos_ on a minus sign or a digit. For
// "12x" the token is 12 and the x is left for the following call.
Status TextReader::parse_number(Token& t) {
  const std::size_t start = pos_;
  const std::size_t n = in_.size();
  std::size_t i = pos_;
  const bool negative = in_[i] == '-';
  if (negative) ++i;
  if (i >= n) return fail(kEofValue, n);
  if (in_[i] == '0') {
    ++i;
    // A leading zero stands alone: "0" and "0.5" pass, "01" fails at the 1.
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
  // Moved before the conversion, so an out-of-range error is placed on the number's last
  // character.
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
      // Zero is kept out of the integers here, since an integer would lose the minus sign of "-0".
      if (t.negative_int != 0) {
        t.type = Type::negative_int;
        return Ok();
      }
    }
  }
  // Floats, integers beyond 64 bits and "-0" read as doubles.
  t.type = Type::floating;
  auto res = std::from_chars(b, e, t.floating);
  // from_chars reports overflow and underflow alike; strtod tells them apart: 1e400 becomes
  // infinity and fails, 1e-400 becomes a tiny value or zero and is accepted. The copy supplies the
  // terminating null that the slice lacks.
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
      QR_ASSIGN_OR_RETURN(t.text, parse_string());
      t.type = Type::string;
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

// On false nothing but white space is consumed and next can read the value. An `n` that does not
// begin null is an error, not false; at the end of input the answer is false and next reports the
// end.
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
    // The closed container was itself a member of its parent, so the parent, if there is one,
    // expects a comma or its closing bracket.
    first_in_frame_ = false;
    return false;
  }
  // Nothing is consumed before the first element: in "[,1]" the comma is left for next to refuse.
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

// On true pos_ is past the colon, and the value must be consumed before the next call. Repeated
// keys are handed out each time. A key with escapes lies in scratch_, so decoding a later escaped
// string overwrites it, while skipping leaves it intact.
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
  QR_ASSIGN_OR_RETURN(*key, parse_string());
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
  // The former mode comes back on every return, early error returns included.
  decode_ = false;
  QR_ASSIGN_OR_RETURN(const Token t, next());
  if (t.type != Type::array && t.type != Type::object) return Ok();
  // The depth outside the container just opened. For "[[1],2]" at top level base is 0; the depth
  // goes 1, 2, 1, 0 and the loop ends. A nested container only adds a frame, so no recursion is
  // needed.
  const std::size_t base = frames_.size() - 1;
  std::string_view key;
  while (frames_.size() > base) {
    QR_ASSIGN_OR_RETURN(const bool more, frames_.back() ? next_key(&key) : next_element());
    if (more) QR_TRY(next());
  }
  return Ok();
}

// White space goes first so that the slice starts on the value; inside the value it is kept as
// written.
Result<std::string_view> TextReader::next_raw() {
  skip_ws();
  const std::size_t start = pos_;
  QR_TRY(skip());
  return in_.substr(start, pos_ - start);
}

// Call it once the value is complete: "1 2" gets through next and is refused only here, at the 2.
Status TextReader::finish() {
  skip_ws();
  if (pos_ < in_.size()) return fail(kTrailingCharacters, pos_ + 1);
  return Ok();
}

}  // namespace qr::json
