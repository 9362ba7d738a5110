#include "lib/app_setup.h"

#include "app/app_context.h"
#include "commands/app_commands.h"
#include "settings/app_data_dir.h"
#include "settings/settings_store.h"

namespace qr {

ShortcutPreferences load_shortcut_preferences() {
  LoadedSettings loaded = load_settings_or_defaults();
  return ShortcutPreferences{loaded.settings.globalShortcutEnabled, loaded.settings.globalShortcut};
}

Status setup_app(AppHandle& app, const std::function<ShortcutPreferences()>& load_preferences) {
  tighten_app_data_dir(default_app_data_dir());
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
