#include "lib/bridge.h"

#include <glib.h>

#include <memory>

#include "base/text.h"

namespace qr {
namespace {

std::string lossy(std::string_view s) { return is_valid_utf8(s) ? std::string(s) : utf8_lossy(s); }

// The open dialog's options arrive as a small value tree; its messages read as the JSON layer's.
std::string describe_json_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return json::found_null();
    case nlohmann::json::value_t::boolean:
      return json::found_boolean(v.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return json::found_integer(v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return json::found_integer(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return json::found_float(v.get<double>());
    case nlohmann::json::value_t::string:
      return json::found_string(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return json::found_sequence();
    case nlohmann::json::value_t::object:
      return json::found_map();
    default:
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return json::invalid_type(describe_json_value(v), expected);
}

// A value of the tree through the JSON layer's reader for T.
template <class T>
Result<T> read_value(const nlohmann::json& v) {
  return json::from_request_text<T>(
      v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::string bridge_reply(const CommandAnswer& answer) {
  if (answer) return "{\"ok\":" + *answer + "}";
  return "{\"err\":" + write_command_answer(answer.error()) + "}";
}

namespace {

constexpr std::string_view kOkPrefix = "{\"ok\":";

struct BridgeMessage {
  std::string name;
  CommandArgs args;
  std::string_view args_text = "{}";
};

// {"cmd": string, "args": value}, read with the strict text reader: a repeated key, anything
// after the object or malformed JSON is refused. With `read_ahead`, when the name of a command
// of the serial worker comes first (as the page sends it), the command's arguments are read
// into their records in the same walk; that reader's refusal fails the whole read.
Result<BridgeMessage> read_bridge_message(std::string_view text, bool read_ahead) {
  json::TextReader r(text, /*positions=*/false);
  QR_ASSIGN_OR_RETURN(const json::Token t, r.next());
  if (t.type != json::Type::object) return Err("not an object");
  BridgeMessage m;
  bool has_cmd = false, has_args = false;
  std::string_view key;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_key(&key));
    if (!more) break;
    if (key == "cmd") {
      if (has_cmd) return Err("repeated cmd");
      has_cmd = true;
      QR_ASSIGN_OR_RETURN(const json::Token name, r.next());
      if (name.type != json::Type::string) return Err("cmd is not a string");
      m.name.assign(name.text);
    } else if (key == "args") {
      if (has_args) return Err("repeated args");
      has_args = true;
      ArgReader ahead = nullptr;
      if (read_ahead && has_cmd) {
        const CommandEntry* entry = find_command(m.name);
        if (entry != nullptr && entry->runs == CommandRuns::kSync) ahead = entry->read_args_ahead;
      }
      QR_ASSIGN_OR_RETURN(m.args, CommandArgs::read(r, ahead));
      m.args_text = m.args.text();
    } else {
      QR_TRY(r.skip());
    }
  }
  QR_TRY(r.finish());
  if (!has_cmd) return Err("no cmd");
  return m;
}

}  // namespace

void handle_bridge_message(AppHandle& app, std::string_view message,
                           std::function<void(std::string)> reply,
                           const InternalCommandFn& internal) {
  auto parsed = read_bridge_message(message, /*read_ahead=*/true);
  // An argument its command refuses, or a message malformed after it: read again as text only,
  // which answers every such request as the arguments' own decoding always has.
  if (!parsed) parsed = read_bridge_message(message, /*read_ahead=*/false);
  if (!parsed) {
    reply(
        bridge_reply(Err("invalid bridge message: expected {\"cmd\": string, \"args\": object}")));
    return;
  }
  const std::string& name = parsed->name;
  const CommandEntry* entry = find_command(name);
  if (entry != nullptr && entry->runs == CommandRuns::kSync) {
    // The value is written straight after the envelope's start, in one buffer.
    CommandAnswer answer = entry->invoke(app, entry->name, parsed->args, kOkPrefix);
    if (!answer) {
      reply(bridge_reply(answer));
      return;
    }
    answer->push_back('}');
    reply(std::move(*answer));
    return;
  }
  ReplyFn answer = [reply = std::move(reply)](CommandAnswer a) { reply(bridge_reply(a)); };
  if (entry != nullptr) {
    app.run_task([entry, &app, args = parsed->args.owned(), answer = std::move(answer)]() {
      answer(run_command(*entry, app, args));
    });
    return;
  }
  // The shell's own commands (the open dialog) read their few arguments from a value.
  if (internal) {
    auto args = nlohmann::json::parse(parsed->args_text, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) args = nlohmann::json::object();
    if (internal(name, args, answer)) return;
  }
  answer(Err(command_not_found(name)));
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < uri_list.size()) {
    std::size_t end = uri_list.find('\n', start);
    if (end == std::string_view::npos) end = uri_list.size();
    std::string_view line = uri_list.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string uri(line);
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file on another machine is no local path.
    bool local = host == nullptr || std::string_view(host) == "localhost";
    if (path != nullptr && local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

std::string drag_drop_payload(std::string_view type, const std::vector<std::string>& paths) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& p : paths) list.push_back(lossy(p));
  nlohmann::json payload = {{"type", std::string(type)}, {"paths", std::move(list)}};
  return payload.dump();
}

Result<OpenDialogOptions> read_open_dialog_options(const nlohmann::json& args) {
  OpenDialogOptions o;
  if (args.is_null()) return o;
  if (!args.is_object()) return Err(invalid_type(args, "dialog options"));
  auto get = [&](const char* key) -> const nlohmann::json* {
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
  };
  if (const auto* v = get("title")) {
    if (!v->is_string()) return Err(invalid_type(*v, "a string"));
    o.title = v->get<std::string>();
  }
  for (auto [key, field] : {std::pair{"multiple", &o.multiple}, {"directory", &o.directory}}) {
    if (const auto* v = get(key)) {
      if (!v->is_boolean()) return Err(invalid_type(*v, "a boolean"));
      *field = v->get<bool>();
    }
  }
  if (const auto* v = get("defaultPath")) {
    auto p = read_value<PathText>(*v);
    if (!p) return Err(p.error());
    o.default_path = std::move(p->value);
  }
  if (const auto* v = get("filters")) {
    if (!v->is_array()) return Err(invalid_type(*v, "a sequence"));
    for (const auto& f : *v) {
      if (!f.is_object()) return Err(invalid_type(f, "a filter"));
      DialogFilter filter;
      if (auto n = f.find("name"); n != f.end() && n->is_string()) filter.name = *n;
      auto exts = f.find("extensions");
      if (exts == f.end()) return Err("missing field `extensions`");
      auto list = read_value<std::vector<std::string>>(*exts);
      if (!list) return Err(list.error());
      filter.extensions = std::move(*list);
      o.filters.push_back(std::move(filter));
    }
  }
  return o;
}

std::string case_insensitive_glob(std::string_view extension) {
  std::string out = "*.";
  for (char c : extension) {
    bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      char l = lower ? c : static_cast<char>(c - 'A' + 'a');
      char u = static_cast<char>(l - 'a' + 'A');
      out += '[';
      out += l;
      out += u;
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string open_dialog_answer(const std::vector<std::string>& paths, bool multiple) {
  if (paths.empty()) return "null";
  if (!multiple) return nlohmann::json(lossy(paths.front())).dump();
  nlohmann::json list = nlohmann::json::array();
  for (const auto& p : paths) list.push_back(lossy(p));
  return list.dump();
}

}  // namespace qr
