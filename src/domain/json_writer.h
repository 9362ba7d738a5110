// JSON writing in two layouts: compact (no white space; replies to the page, mapping-file
// plaintext) and pretty (two blanks per level, "key": value, "{}"/"[]" when empty, no final
// line break; stored files). Keys come out in the order written. Only `"`, `\` and characters
// below U+0020 are escaped; everything else, non-ASCII included, is written raw. A float is
// written as the shortest text that reads back to the same f32 (0.85 -> 0.85, 1 -> 1.0); a
// non-finite one as null.
//
// Declaring a writer for a record of your own: write `write_json` next to the record, in its
// namespace, writing its keys in field order.
//
//   void write_json(json::Writer& w, const MappingEntry& e) {
//     w.begin_object();
//     w.field("token", e.token);
//     w.field("orig", e.orig);
//     w.field("category", e.category);   // finds write_json(Writer&, EntityCategory)
//     w.field("source", e.source);
//     if (e.confidence) w.field("confidence", *e.confidence);
//     w.end_object();
//   }
//
//   std::string reply = json::to_text(output);                       // compact
//   std::string file = json::to_text(settings, json::Layout::pretty);
//
// Built-in writers: bool, text, u8/u32/u64, i64, f32, std::optional<T> (null when absent),
// std::vector<T> (an array). Enumerations: `json::write_enum(w, v)` writes json_name(v).
#ifndef QR_DOMAIN_JSON_WRITER_H_
#define QR_DOMAIN_JSON_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr::json {

enum class Layout : std::uint8_t { compact, pretty };

class Writer {
 public:
  explicit Writer(Layout layout = Layout::compact) : layout_(layout) {}
  // Writes on after `start` (kept as it is, with its reserved capacity): one buffer for an
  // envelope and the value inside it.
  explicit Writer(std::string start, Layout layout = Layout::compact)
      : out_(std::move(start)), layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the open object.
  void key(std::string_view k);

  void null_value();
  void bool_value(bool v);
  void uint_value(std::uint64_t v);
  void int_value(std::int64_t v);
  void float_value(float v);
  void string_value(std::string_view v);

  template <class T>
  void field(std::string_view k, const T& v) {
    key(k);
    write_json(*this, v);
  }

  // Starts the next value and hands out the buffer for its text: for records a reply holds by
  // the ten thousand (segments), written as compact literal pieces around strings escaped with
  // append_escaped. The caller appends exactly one well-formed value. Compact layout only.
  std::string& raw_value() {
    before_value();
    return out_;
  }
  bool compact() const { return layout_ == Layout::compact; }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  // Reserves room for large replies.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_indent();

  std::string out_;
  Layout layout_;
  std::vector<bool> has_members_;  // per open container
  bool after_key_ = false;
};

// Appends the escaped body of a JSON string (without quotes). Invalid UTF-8 is replaced with
// U+FFFD so the output is always valid JSON. The first `plain` bytes, when given, are known to
// need no escape (valid UTF-8 and ending at a character boundary), as a scan has found.
void append_escaped(std::string& out, std::string_view text, std::size_t plain = 0);
// Appends the shortest text that reads back to `v` as an f32 ("null" if not finite).
void append_float(std::string& out, float v);

inline void write_json(Writer& w, bool v) { w.bool_value(v); }
inline void write_json(Writer& w, std::string_view v) { w.string_value(v); }
inline void write_json(Writer& w, const std::string& v) { w.string_value(v); }
inline void write_json(Writer& w, const char* v) { w.string_value(v); }
inline void write_json(Writer& w, std::uint8_t v) { w.uint_value(v); }
inline void write_json(Writer& w, std::uint32_t v) { w.uint_value(v); }
inline void write_json(Writer& w, std::uint64_t v) { w.uint_value(v); }
inline void write_json(Writer& w, std::int64_t v) { w.int_value(v); }
inline void write_json(Writer& w, float v) { w.float_value(v); }

template <class T>
void write_json(Writer& w, const std::optional<T>& v) {
  if (v) {
    write_json(w, *v);
  } else {
    w.null_value();
  }
}

template <class T>
void write_json(Writer& w, const std::vector<T>& v) {
  w.begin_array();
  for (const auto& item : v) write_json(w, item);
  w.end_array();
}

template <class E>
void write_enum(Writer& w, E v) {
  w.string_value(json_name(v));
}

template <class T>
std::string to_text(const T& value, Layout layout = Layout::compact) {
  Writer w(layout);
  write_json(w, value);
  return w.take();
}

}  // namespace qr::json

#endif  // QR_DOMAIN_JSON_WRITER_H_
