// The protocol between the page and the shell, without any GUI: the page posts
// JSON.stringify({cmd, args}) and gets back {"ok": value} or {"err": "text"}; events reach
// window.__appEvent(name, payload); window file drops arrive as the event "app-drag-drop"; the
// open dialog is the internal command "dialog_open".
#ifndef QR_LIB_BRIDGE_H_
#define QR_LIB_BRIDGE_H_

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "base/result.h"
#include "lib/dispatcher.h"

namespace qr {

inline constexpr std::string_view kDragDropEvent = "app-drag-drop";
inline constexpr std::string_view kDialogOpenCommand = "dialog_open";

// The reply text for the page: {"ok":<value>} or {"err":"<text>"}, always valid UTF-8.
std::string bridge_reply(const CommandAnswer& answer);

// Commands of the shell itself that the page may use (only the open dialog). Returns false
// when `name` is not one of them; otherwise it answers through `reply`, possibly later.
using InternalCommandFn =
    std::function<bool(std::string_view name, const nlohmann::json& args, ReplyFn& reply)>;

// Handles one posted message on the serial command worker: parses it with the strict text
// reader, runs a command of the table (a task command on a thread of its own), offers any other
// name to the internal commands, and answers the rest with "Command {} not found". `reply` gets
// the envelope.
void handle_bridge_message(AppHandle& app, std::string_view message,
                           std::function<void(std::string)> reply,
                           const InternalCommandFn& internal = {});

// Local paths of the file:// URIs of a text/uri-list; other schemes and comments are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// The payload of "app-drag-drop": {"type": …, "paths": […]}, paths as lossy UTF-8.
std::string drag_drop_payload(std::string_view type, const std::vector<std::string>& paths);

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialogOptions {
  std::string title;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

Result<OpenDialogOptions> read_open_dialog_options(const nlohmann::json& args);

// A GTK glob pattern that matches the extension in any case: "docx" -> "*.[dD][oO][cC][xX]".
std::string case_insensitive_glob(std::string_view extension);

// null when nothing was chosen, the path for a single choice, the list for `multiple`.
std::string open_dialog_answer(const std::vector<std::string>& paths, bool multiple);

}  // namespace qr

#endif  // QR_LIB_BRIDGE_H_
