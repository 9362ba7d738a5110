/*
 * Splits the arguments object into members in one pass and leaves decoding to whoever looks up a
 * key. read fills members_ with views into the reader's text, so that text must outlive the result
 * unless owned copies the values into storage_. A repeated key is kept in members_ and refused by
 * find, when that key is asked for. Answers are appended to a buffer that may already hold a
 * prefix.
 */
#include "app/command_args.h"

#include "base/text.h"

namespace qr {

Status read_json(json::Reader& r, PathText& out) {
  QR_ASSIGN_OR_RETURN(const json::Token t, r.next());
  if (t.type != json::Type::string) return json::invalid_type_error(r, t, "a path");
  if (t.text.find('\0') != std::string_view::npos) {
    return r.error("invalid value: a path containing a NUL character, expected a path");
  }
  out.value.assign(t.text);
  return Ok();
}

Result<CommandArgs> CommandArgs::read(json::TextReader& r, ArgReader read_ahead) {
  CommandArgs args;
  QR_ASSIGN_OR_RETURN(const bool is_null, r.next_is_null());
  if (is_null) return args;
  const std::size_t start = r.offset();
  if (start >= r.text().size() || r.text()[start] != '{') {
    // text_ keeps the value as written while members_ stays empty, so find answers none for every
    // key.
    QR_ASSIGN_OR_RETURN(args.text_, r.next_raw());
    return args;
  }
  // One walk over the object keeps each member's key and the exact text of its value.
  QR_TRY(r.next());
  std::string_view key;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_key(&key));
    if (!more) break;
    Member m{std::string(key), {}, {}};
    if (read_ahead != nullptr) {
      const std::size_t value_start = r.next_value_offset();
      // A reader that declines the key must leave r before the value, because next_raw below then
      // reads it from there.
      QR_ASSIGN_OR_RETURN(m.early, read_ahead(m.key, r));
      if (m.early.value.has_value()) {
        m.value = r.text().substr(value_start, r.offset() - value_start);
        args.members_.push_back(std::move(m));
        continue;
      }
    }
    QR_ASSIGN_OR_RETURN(m.value, r.next_raw());
    args.members_.push_back(std::move(m));
  }
  args.text_ = r.text().substr(start, r.offset() - start);
  return args;
}

Result<CommandArgs> CommandArgs::parse(std::string_view text) {
  json::TextReader r(text, /*positions=*/false);
  auto args = read(r);
  if (!args) return args;
  QR_TRY(r.finish());
  return args;
}

Result<std::optional<std::string_view>> CommandArgs::find(std::string_view key) const {
  std::optional<std::string_view> found;
  for (const Member& m : members_) {
    if (m.key != key) continue;
    if (found) return Err(json::duplicate_field(key));
    found = m.value;
  }
  return found;
}

CommandArgs CommandArgs::owned() const {
  CommandArgs copy;
  std::size_t bytes = 0;
  for (const Member& m : members_) bytes += m.value.size();
  // The views are taken after the last append, so growth cannot move the bytes beneath them.
  // Behind a shared_ptr the string also stays put when the CommandArgs is moved or copied. Values
  // of 3 and 5 bytes become the ranges starting at 0 and 3.
  auto storage = std::make_shared<std::string>();
  storage->reserve(bytes);
  for (const Member& m : members_) storage->append(m.value);
  std::size_t at = 0;
  for (const Member& m : members_) {
    copy.members_.push_back(
        Member{m.key, std::string_view(*storage).substr(at, m.value.size()), {}});
    at += m.value.size();
  }
  copy.storage_ = std::move(storage);
  return copy;
}

void write_command_answer(std::string& out, const std::string& text) {
  // The writer takes over the buffer with its prefix, and take hands it back.
  json::Writer w(std::move(out));
  w.string_value(text);  // the writer replaces invalid UTF-8
  out = w.take();
}

void write_command_answer(std::string& out, bool value) { out += value ? "true" : "false"; }

}  // namespace qr
