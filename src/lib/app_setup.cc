#include "lib/app_setup.h"

#include "app/app_context.h"
#include "commands/app_commands.h"
#include "commands/export_dirs.h"
#include "commands/export_file.h"
#include "models/model_downloader.h"
#include "models/model_leftovers.h"
#include "settings/app_data_dir.h"
#include "settings/atomic_write.h"
#include "settings/settings_store.h"

namespace qr {

ShortcutPreferences load_shortcut_preferences() {
  LoadedSettings loaded = load_settings_or_defaults();
  return ShortcutPreferences{loaded.settings.globalShortcutEnabled, loaded.settings.globalShortcut};
}

void remove_leftover_temporaries(std::chrono::seconds min_age) {
  const auto data_dir = default_app_data_dir();
  for (const auto& dir : {data_dir, data_dir / "profiles"}) {
    remove_stale_temporaries(dir, is_atomic_write_temp_name, min_age);
  }
  // How many went is of no use here: what stays is left for the next start.
  (void)remove_model_leftovers(data_dir / "models", global_download_manager(), min_age);
  for (const auto& dir : export_subdirs(resolve_export_root_dir())) {
    remove_stale_temporaries(dir, is_export_staging_name, min_age);
  }
}

Status setup_app(AppHandle& app, const std::function<ShortcutPreferences()>& load_preferences) {
  tighten_app_data_dir(default_app_data_dir());
  // Off the main thread: a custom export folder on a network share that does not answer must
  // not hold up the window.
  app.run_task([] { remove_leftover_temporaries(); });
  if (auto made = app.tray().create_menu(kTrayMenu); !made) return made;
  AppHandle* handle = &app;
  // A desktop without a tray shows no icon; the window and its menu still do everything.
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
