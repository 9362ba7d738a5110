// The setup hook that runs once the window exists: leftovers of killed runs removed, the tray
// menu and icon, then the global shortcut named by the preferences; and the routing of tray menu
// events.
#ifndef QR_LIB_APP_SETUP_H_
#define QR_LIB_APP_SETUP_H_

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "base/result.h"
#include "base/stale_files.h"

namespace qr {

inline constexpr std::array<TrayEntry, 5> kTrayMenu = {{
    {"tray_show", "打开主窗口"},
    {"tray_quick_redact", "剪贴板速脱"},
    {"tray_quick_restore", "剪贴板速还"},
    {"", ""},
    {"tray_quit", "退出"},
}};

struct ShortcutPreferences {
  bool enabled = true;
  std::string text = "Alt+Shift+R";
};

// The shortcut keys of the preferences; a missing or damaged file gives the defaults.
ShortcutPreferences load_shortcut_preferences();

// Removes what killed runs left behind: the temporary files of the data folder's writes (they
// may hold dictionary text in clear), the models folder's staging folders and partial downloads
// of models not downloading now, and the staging folders of exports, in the export folder of the
// preferences. Only those last changed at least `min_age` ago: younger ones may belong to a
// second window still writing.
void remove_leftover_temporaries(std::chrono::seconds min_age = kStaleTempAge);

// Fails only when the tray menu cannot be created; a missing tray icon is no failure.
Status setup_app(AppHandle& app, const std::function<ShortcutPreferences()>& load_preferences);

void handle_tray_menu_event(AppHandle& app, std::string_view id);

}  // namespace qr

#endif  // QR_LIB_APP_SETUP_H_
