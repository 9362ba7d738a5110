// The pull interface of JSON reading: one value at a time, from JSON text (TextReader,
// json_text_reader.h) or from a value tree the webview bridge parsed (ValueReader,
// json_value_reader.h). The typed readers of json_reader.h are written once against it.
#ifndef QR_DOMAIN_JSON_PULL_H_
#define QR_DOMAIN_JSON_PULL_H_

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace qr::json {

enum class Type : std::uint8_t {
  null,
  boolean,
  uint,
  negative_int,
  floating,
  string,
  array,
  object
};

// One value as a reader hands it over. Scalars are complete; for `array` and `object` only the
// opening bracket has been consumed and the members follow through next_element / next_key.
struct Token {
  Type type = Type::null;
  bool boolean = false;
  std::uint64_t uint = 0;         // Type::uint
  std::int64_t negative_int = 0;  // Type::negative_int
  double floating = 0;            // Type::floating (also integers beyond 64 bits)
  // Type::string: the decoded text. Numbers read from JSON text: the number as written (empty
  // from a value tree). Valid until the reader's next call.
  std::string_view text;
};

class Reader {
 public:
  virtual ~Reader() = default;

  // Consumes the next value (a container only up to its opening bracket).
  virtual Result<Token> next() = 0;
  // Consumes the next value and returns true if it is null; otherwise consumes nothing.
  virtual Result<bool> next_is_null() = 0;
  // In an object just opened by next(): the next key (followed by its value), or false once the
  // object is closed. After true, exactly one value must be consumed (next, skip or a reader).
  virtual Result<bool> next_key(std::string_view* key) = 0;
  // In an array just opened by next(): true if an element follows, false once it is closed.
  virtual Result<bool> next_element() = 0;
  // Consumes the next value whole, whatever it is.
  virtual Status skip() = 0;
  // An error at the current place (JSON text of a file gives the Chinese form with its place).
  virtual Unexpected error(std::string_view message) const = 0;
};

}  // namespace qr::json

#endif  // QR_DOMAIN_JSON_PULL_H_
