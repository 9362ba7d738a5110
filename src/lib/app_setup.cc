#include "lib/app_setup.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/app_commands.h"
#include "lib/app_context.h"

namespace qr {

ShortcutPreferences load_shortcut_preferences() {
  ShortcutPreferences prefs;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return prefs;
  std::ifstream in(std::string(home) + "/.qredaction/settings.json", std::ios::binary);
  if (!in) return prefs;
  std::stringstream buf;
  buf << in.rdbuf();
  auto doc = nlohmann::json::parse(buf.str(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return prefs;
  auto enabled = doc.find("globalShortcutEnabled");
  auto text = doc.find("globalShortcut");
  if ((enabled != doc.end() && !enabled->is_boolean()) ||
      (text != doc.end() && !text->is_string())) {
    return prefs;
  }
  if (enabled != doc.end()) prefs.enabled = enabled->get<bool>();
  if (text != doc.end()) prefs.text = text->get<std::string>();
  return prefs;
}

Status setup_app(AppHandle& app, const std::function<ShortcutPreferences()>& load_preferences) {
  if (auto made = app.tray().create_menu(kTrayMenu); !made) return made;
  AppHandle* handle = &app;
  (void)app.tray().build_icon(
      app.context().config.product_title, app.context().assets.window_icon_png,
      [handle](std::string_view id) { handle_tray_menu_event(*handle, id); });
  ShortcutPreferences prefs = load_preferences();
  sync_global_shortcut(app, prefs.enabled, prefs.text);
  return Ok();
}

void handle_tray_menu_event(AppHandle& app, std::string_view id) {
  if (id == "tray_show") {
    present_main_window(app);
  } else if (id == "tray_quick_redact") {
    trigger_quick_clipboard_action(app, "redact");
  } else if (id == "tray_quick_restore") {
    trigger_quick_clipboard_action(app, "restore");
  } else if (id == "tray_quit") {
    app.exit(0);
  }
}

}  // namespace qr
