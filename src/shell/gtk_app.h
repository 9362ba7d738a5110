// The application handle over GTK: windows by label, events into the page, exit, the
// clipboard, the keybinder shortcut, the tray indicator and the command threads.
#ifndef QR_SHELL_GTK_APP_H_
#define QR_SHELL_GTK_APP_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/app_handle.h"
#include "lib/serial_worker.h"

namespace qr::shell {

class GtkWindowHandle : public WindowHandle {
 public:
  explicit GtkWindowHandle(GtkWindow* w) : window_(w) {}
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  // Shows, un-minimises and raises the window for a second launch of the application, with that
  // launch's startup id (X11 startup notification, Wayland activation token) and the time in it,
  // so the window manager sees the user's own launch rather than a program taking the focus, and
  // the launcher's busy cursor ends. A launch without one (from a terminal) is dated by the X
  // server's clock when the request arrives.
  void present_for_launch(const std::string& startup_id);

 private:
  GtkWindow* window_;
};

class GtkClipboardComponent : public ClipboardComponent {
 public:
  Result<std::string> read_text() override;
  Status write_text(const std::string& text) override;
};

class KeybinderShortcuts : public ShortcutComponent {
 public:
  Status unregister_all() override;
  Status register_shortcut(const Shortcut& shortcut,
                           std::function<void(ShortcutState)> handler) override;

 private:
  static void on_key(const char* keystring, void* self);
  std::optional<std::string> bound_;
  std::function<void(ShortcutState)> handler_;
};

class IndicatorTray : public TrayComponent {
 public:
  Status create_menu(std::span<const TrayEntry> entries) override;
  Status build_icon(std::string_view tooltip, std::span<const unsigned char> icon_png,
                    std::function<void(std::string_view id)> on_menu_event) override;
  // Takes the icon off the panel (before the application starts again).
  void release();

 private:
  static void on_activate(GtkMenuItem* item, gpointer self);
  GtkWidget* menu_ = nullptr;
  std::function<void(std::string_view)> on_event_;
  void* indicator_ = nullptr;
};

class GtkApp : public AppHandle {
 public:
  explicit GtkApp(AppContext context) : context_(std::move(context)) {}

  const AppContext& context() const override { return context_; }
  WindowHandle* window(std::string_view label) override;
  Status emit(std::string_view event, std::string payload_json) override;
  void exit(int code) override;
  void restart() override;
  ClipboardComponent& clipboard() override { return clipboard_; }
  ShortcutComponent& shortcuts() override { return shortcuts_; }
  TrayComponent& tray() override { return tray_; }
  void run_serial(std::function<void()> job) override { worker_.post(std::move(job)); }
  void run_task(std::function<void()> job) override;

  // Registers a window under its label; the entry goes when the window is destroyed, and the
  // event loop ends with status 0 once no window is left.
  void add_window(std::string label, GtkWindow* window, WebKitWebView* view);
  WebKitWebView* web_view() const { return view_; }
  int exit_code() const { return exit_code_; }
  bool restart_requested() const { return restart_; }
  IndicatorTray& indicator_tray() { return tray_; }
  // GtkWindowHandle::present_for_launch of the window "main", when it exists.
  void present_for_launch(const std::string& startup_id);
  // Takes every window off the screen (the process ends right after).
  void hide_windows();

 private:
  static void on_window_destroy(GtkWidget* widget, gpointer self);

  AppContext context_;
  std::map<std::string, std::unique_ptr<GtkWindowHandle>, std::less<>> windows_;
  std::map<GtkWidget*, std::string> labels_;
  WebKitWebView* view_ = nullptr;
  int exit_code_ = 0;
  bool restart_ = false;
  GtkClipboardComponent clipboard_;
  KeybinderShortcuts shortcuts_;
  IndicatorTray tray_;
  SerialWorker worker_;
};

}  // namespace qr::shell

#endif  // QR_SHELL_GTK_APP_H_
