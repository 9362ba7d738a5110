#include "lib/bridge.h"

#include <glib.h>

#include <memory>

#include "base/text.h"

namespace qr {
namespace {

std::string lossy(std::string_view s) { return is_valid_utf8(s) ? std::string(s) : utf8_lossy(s); }

}  // namespace

std::string bridge_reply(const CommandAnswer& answer) {
  if (answer) return "{\"ok\":" + *answer + "}";
  return "{\"err\":" + write_command_answer(answer.error()) + "}";
}

void handle_bridge_message(AppHandle& app, std::string_view message,
                           std::function<void(std::string)> reply,
                           const InternalCommandFn& internal) {
  auto doc = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("cmd") || !doc["cmd"].is_string()) {
    reply(
        bridge_reply(Err("invalid bridge message: expected {\"cmd\": string, \"args\": object}")));
    return;
  }
  std::string name = doc["cmd"].get<std::string>();
  nlohmann::json args = doc.contains("args") ? std::move(doc["args"]) : nlohmann::json::object();
  ReplyFn answer = [reply = std::move(reply)](CommandAnswer a) { reply(bridge_reply(a)); };
  if (internal && internal(name, args, answer)) return;
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) {
    answer(Err(command_not_found(name)));
    return;
  }
  if (entry->runs == CommandRuns::kTask) {
    auto shared_args = std::make_shared<nlohmann::json>(std::move(args));
    app.run_task([entry, &app, shared_args, answer = std::move(answer)]() {
      answer(run_command(*entry, app, *shared_args));
    });
    return;
  }
  answer(run_command(*entry, app, args));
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
    auto p = read_command_arg(*v, std::type_identity<PathText>{});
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
      auto list = read_command_arg(*exts, std::type_identity<std::vector<std::string>>{});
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
