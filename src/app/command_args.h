// How page-command arguments are read from the bridge request's JSON text and how answers are
// written. A record with the JSON layer's `read_json(json::Reader&, T&)` is read through it,
// and one with `write_json(json::Writer&, const T&)` is answered in its compact form; declare
// both next to the record and include that header in the command table.
//
// The arguments object is kept as text: each member's key and the exact text of its value.
// A command's arguments are then decoded by key, in parameter order, with the strict text
// reader, so the request is never built into a value tree and a repeated key is refused.
#ifndef QR_APP_COMMAND_ARGS_H_
#define QR_APP_COMMAND_ARGS_H_

#include <any>
#include <concepts>
#include <memory>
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

Status read_json(json::Reader& r, PathText& out);

// One argument's value read straight from the request by the command's own reader, so a large
// argument is read once instead of checked as text and then read from that text again.
struct ArgReadAhead {
  std::any value;  // none: the command leaves this key to be read from its text
};
// Reads the value of the member `key` that `r` stands before, when the command takes that key.
using ArgReader = Result<ArgReadAhead> (*)(std::string_view key, json::TextReader& r);

class CommandArgs {
 public:
  CommandArgs() = default;  // no arguments

  // Reads the next value of `r` as the arguments: an object gives its members, any other
  // value none (every argument is then absent). Views into the reader's text. With
  // `read_ahead`, members it takes are read by it in the same walk; its error is returned
  // as it is.
  static Result<CommandArgs> read(json::TextReader& r, ArgReader read_ahead = nullptr);
  // A whole text holding one value.
  static Result<CommandArgs> parse(std::string_view text);

  // The text of the value under `key`: none when absent, an error when the key stands twice.
  Result<std::optional<std::string_view>> find(std::string_view key) const;

  // The value under `key` as read ahead with the request, if it was and is a T; the caller
  // moves it out, once. Only for a key that stands once (`find` answered a value).
  template <class T>
  T* read_ahead(std::string_view key) const {
    for (const Member& m : members_) {
      if (m.key == key) {
        return std::any_cast<T>(&m.early.value);
      }
    }
    return nullptr;
  }

  // A copy that keeps its own text (not what was read ahead), for a call answered on another
  // thread.
  CommandArgs owned() const;

  // The arguments' whole JSON text as read ("{}" when there were none).
  std::string_view text() const { return text_; }

 private:
  struct Member {
    std::string key;
    std::string_view value;
    mutable ArgReadAhead early;  // moved out by the command, through read_ahead
  };
  std::shared_ptr<const std::string> storage_;
  std::string_view text_ = "{}";
  std::vector<Member> members_;
};

// One argument's value from its JSON text; errors carry no position.
template <class T>
requires requires(json::Reader& r, T& t) {
  { read_json(r, t) } -> std::same_as<Status>;
}
Result<T> read_command_arg(std::string_view value_text, std::type_identity<T>) {
  return json::from_request_text<T>(value_text);
}

// Answers, written after `prefix` into one buffer (the bridge's envelope, or nothing). Texts are
// made valid UTF-8 (invalid bytes become U+FFFD), never refused.
void write_command_answer(std::string& out, const std::string& text);
void write_command_answer(std::string& out, bool value);

template <class T>
requires requires(json::Writer& w, const T& t) { write_json(w, t); }
void write_command_answer(std::string& out, const T& value) {
  json::Writer w(std::move(out));
  write_json(w, value);
  out = w.take();
}

template <class T>
void write_command_answer(std::string& out, const std::optional<T>& value) {
  if (value) {
    write_command_answer(out, *value);
  } else {
    out += "null";
  }
}

// The compact JSON text of an answer on its own. A type may instead declare its own
//   std::string write_command_answer(const MyType& v);   // compact JSON text
// in its namespace; append_command_answer then appends that text.
template <class T>
std::string write_command_answer(const T& value) {
  std::string out;
  write_command_answer(out, value);
  return out;
}

template <class T>
void append_command_answer(std::string& out, const T& value) {
  if constexpr (requires { write_command_answer(out, value); }) {
    write_command_answer(out, value);
  } else {
    out += write_command_answer(value);
  }
}

}  // namespace qr

#endif  // QR_APP_COMMAND_ARGS_H_
