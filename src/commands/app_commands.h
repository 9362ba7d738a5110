// The clipboard quick actions, the global shortcut and the four small page commands of the
// application itself (exit, version, clipboard read and write).
#ifndef QR_COMMANDS_APP_COMMANDS_H_
#define QR_COMMANDS_APP_COMMANDS_H_

#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "base/result.h"

namespace qr {

inline constexpr std::string_view kQuickClipboardEvent = "quick-clipboard-action";
inline constexpr std::string_view kMainWindow = "main";

// Shows, un-minimises and focuses the window "main" when it exists (each failure ignored).
void present_main_window(AppHandle& app);

// Brings "main" to the front and sends "quick-clipboard-action" with `action` ("redact" or
// "restore"), also when the window no longer exists.
void trigger_quick_clipboard_action(AppHandle& app, std::string_view action);

// Starts the quick action "redact" on a press; a release does nothing.
void handle_quick_redact_shortcut(AppHandle& app, ShortcutState state);

// Unregisters every shortcut, then registers the trimmed `text` when `enabled` and it parses.
// Reports nothing: a text that does not register stays as the user typed it.
void sync_global_shortcut(AppHandle& app, bool enabled, std::string_view text);

Status cmd_exit_app(AppHandle& app);
std::string cmd_get_app_version(AppHandle& app);
Result<std::string> cmd_read_clipboard_text(AppHandle& app);
Status cmd_write_clipboard_text(AppHandle& app, std::string text);

}  // namespace qr

#endif  // QR_COMMANDS_APP_COMMANDS_H_
