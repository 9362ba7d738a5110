// The application as the command layer sees it. The GTK shell implements these interfaces; the
// tests and the command-line harness use plain in-memory ones, so every command and the
// start-up logic run without a display.
#ifndef QR_APP_APP_HANDLE_H_
#define QR_APP_APP_HANDLE_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/shortcut.h"
#include "base/result.h"

namespace qr {

struct AppContext;

class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
};

class ClipboardComponent {
 public:
  virtual ~ClipboardComponent() = default;
  // Both fail with a description of their own (no prefix).
  virtual Result<std::string> read_text() = 0;
  virtual Status write_text(const std::string& text) = 0;
};

enum class ShortcutState { kPressed, kReleased };

class ShortcutComponent {
 public:
  virtual ~ShortcutComponent() = default;
  virtual Status unregister_all() = 0;
  virtual Status register_shortcut(const Shortcut& shortcut,
                                   std::function<void(ShortcutState)> handler) = 0;
};

struct TrayEntry {
  std::string_view id;  // empty for the separator
  std::string_view text;
};

class TrayComponent {
 public:
  virtual ~TrayComponent() = default;
  // Creating the menu may fail; that failure ends start-up.
  virtual Status create_menu(std::span<const TrayEntry> entries) = 0;
  // Building the icon may fail; the application then runs without it.
  virtual Status build_icon(std::string_view tooltip, std::span<const unsigned char> icon_png,
                            std::function<void(std::string_view id)> on_menu_event) = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual const AppContext& context() const = 0;
  // The window with this label, or null when it does not exist (any more). Main thread only.
  virtual WindowHandle* window(std::string_view label) = 0;
  // Sends an event with a JSON payload to every listener of the page. Any thread.
  virtual Status emit(std::string_view event, std::string payload_json) = 0;
  // Ends the event loop; the process then ends with `code`. Any thread.
  virtual void exit(int code) = 0;
  // Ends the event loop as `exit` does, releases the shortcut grab, tray and window, then starts
  // the application again (after an update replaced it). Any thread.
  virtual void restart() = 0;

  virtual ClipboardComponent& clipboard() = 0;
  virtual ShortcutComponent& shortcuts() = 0;
  virtual TrayComponent& tray() = 0;

  // Page commands run on one serial worker in arrival order; task commands each on a thread
  // of their own. The harness and the tests run both inline.
  virtual void run_serial(std::function<void()> job) = 0;
  virtual void run_task(std::function<void()> job) = 0;
};

}  // namespace qr

#endif  // QR_APP_APP_HANDLE_H_
