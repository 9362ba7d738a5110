#include "commands/app_commands.h"

#include "app/app_context.h"
#include "app/shortcut.h"
#include "base/message.h"
#include "base/text.h"

namespace qr {

void present_main_window(AppHandle& app) {
  WindowHandle* w = app.window(kMainWindow);
  if (w == nullptr) return;
  // A window manager may refuse to raise or focus a window; it is shown either way, and there is
  // nothing better to do about a refusal.
  (void)w->show();
  (void)w->unminimize();
  (void)w->set_focus();
}

void trigger_quick_clipboard_action(AppHandle& app, std::string_view action) {
  present_main_window(app);
  // Only a page that is gone fails to take it, and then no one is left to tell.
  (void)app.emit(kQuickClipboardEvent, "\"" + std::string(action) + "\"");
}

void handle_quick_redact_shortcut(AppHandle& app, ShortcutState state) {
  if (state == ShortcutState::kPressed) trigger_quick_clipboard_action(app, "redact");
}

void sync_global_shortcut(AppHandle& app, bool enabled, std::string_view text) {
  // A key that will not release or register (another program holds it) leaves the preference
  // saved as it is; the next start tries again.
  (void)app.shortcuts().unregister_all();
  if (!enabled) return;
  std::string_view trimmed = trim(text);
  if (trimmed.empty()) return;
  auto shortcut = parse_shortcut(trimmed);
  if (!shortcut) return;
  AppHandle* handle = &app;
  (void)app.shortcuts().register_shortcut(
      *shortcut, [handle](ShortcutState s) { handle_quick_redact_shortcut(*handle, s); });
}

Status cmd_exit_app(AppHandle& app) {
  app.exit(0);
  return Ok();
}

std::string cmd_get_app_version(AppHandle& app) {
  return semver_text(app.context().config.version);
}

Result<std::string> cmd_read_clipboard_text(AppHandle& app) {
  auto text = app.clipboard().read_text();
  if (!text) return Err(message("读取系统剪贴板失败: {}", text.error()));
  return text;
}

Status cmd_write_clipboard_text(AppHandle& app, std::string text) {
  auto done = app.clipboard().write_text(text);
  if (!done) return Err(message("写入系统剪贴板失败: {}", done.error()));
  return Ok();
}

}  // namespace qr
