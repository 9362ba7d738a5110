// The strict pull reader over JSON text (files, mapping-file plaintext, the page's requests):
// positions in errors, nesting deeper than 127 fails, a leading byte-order mark fails, nothing
// but white space may follow the value (finish). Strings without escapes are handed over as
// slices of the text; escaped ones are decoded into a scratch buffer, and while a value is being
// skipped only checked.
#ifndef QR_DOMAIN_JSON_TEXT_READER_H_
#define QR_DOMAIN_JSON_TEXT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/json_pull.h"

namespace qr::json {

// Pull reader over JSON text. The text must outlive the reader.
class TextReader final : public Reader {
 public:
  // Errors are Chinese with their place (json_errors.h's in_chinese_at), for the files a user
  // reads them about; `positions` false gives the English form without a place instead, for
  // texts whose errors read as the value tree's do (the page's bridge requests).
  explicit TextReader(std::string_view text, bool positions = true)
      : in_(text), positions_(positions) {}

  Result<Token> next() override;
  Result<bool> next_is_null() override;
  Result<bool> next_key(std::string_view* key) override;
  Result<bool> next_element() override;
  Status skip() override;
  Unexpected error(std::string_view message) const override;
  // After the one value: only white space may follow.
  Status finish();
  // Consumes the next value whole, checking it as skip() does, and returns its exact text.
  Result<std::string_view> next_raw();
  // Where the next value's text starts (white space before it is consumed).
  std::size_t next_value_offset() {
    skip_ws();
    return pos_;
  }
  // The whole text, and how much of it is consumed (after next_is_null answers false, white
  // space included: the next value starts there).
  std::string_view text() const { return in_; }
  std::size_t offset() const { return pos_; }

 private:
  static constexpr int kMaxDepth = 127;
  Unexpected fail(std::string_view message, std::size_t consumed) const;
  void skip_ws();
  Status parse_literal(std::string_view word);
  Result<std::string_view> parse_string();
  Result<std::string_view> parse_escaped_string(std::size_t start, std::size_t i);
  Status parse_escape(std::size_t& i);
  Result<char32_t> parse_unicode_escape(std::size_t& i) const;
  Result<char32_t> parse_hex4(std::size_t at) const;
  Status parse_number(Token& t);
  Status open(bool is_object);

  std::string_view in_;
  bool positions_ = true;
  std::size_t pos_ = 0;
  std::vector<std::uint8_t> frames_;  // 1 for an object, 0 for an array
  bool first_in_frame_ = false;
  std::string scratch_;
  bool decode_ = true;  // false while skipping: escaped strings are checked, not unescaped
};

}  // namespace qr::json

#endif  // QR_DOMAIN_JSON_TEXT_READER_H_
