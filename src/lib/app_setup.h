// The setup hook that runs once the window exists: the tray menu and icon, then the global
// shortcut named by the preferences; and the routing of tray menu events.
#ifndef QR_LIB_APP_SETUP_H_
#define QR_LIB_APP_SETUP_H_

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "base/result.h"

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

// Fails only when the tray menu cannot be created; a missing tray icon is no failure.
Status setup_app(AppHandle& app, const std::function<ShortcutPreferences()>& load_preferences);

void handle_tray_menu_event(AppHandle& app, std::string_view id);

}  // namespace qr

#endif  // QR_LIB_APP_SETUP_H_
