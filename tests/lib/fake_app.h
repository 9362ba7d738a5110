// An in-memory application for headless tests of the command layer: records every window
// request, event, exit and shortcut registration, and runs jobs inline.
#ifndef QR_TESTS_LIB_FAKE_APP_H_
#define QR_TESTS_LIB_FAKE_APP_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_handle.h"

namespace qr::testing {

// Members are public so that tests can set failures beforehand and read the logs afterwards. The
// window keeps a pointer into this object, so an instance must stay where it was built.
class FakeApp : public AppHandle {
 public:
  struct Window : WindowHandle {
    // Points to the application's window_log and is not owned. The FakeApp constructor sets it,
    // and step() needs it set.
    std::vector<std::string>* log;
    bool fail = false;
    Status step(const char* what) {
      // The request is logged before the outcome is decided, so refused requests show up as well.
      log->push_back(what);
      return fail ? Status(Err("refused")) : Ok();
    }
    Status show() override { return step("show"); }
    Status unminimize() override { return step("unminimize"); }
    Status set_focus() override { return step("focus"); }
  };
  struct Clipboard : ClipboardComponent {
    std::optional<std::string> text;
    std::optional<std::string> failure;
    Result<std::string> read_text() override {
      if (failure) return Err(*failure);
      // No text is an error, not an empty string, so a test can tell an untouched clipboard from
      // one holding "".
      if (!text) return Err("剪贴板中没有文本");
      return *text;
    }
    Status write_text(const std::string& t) override {
      // A failing write returns before the assignment and leaves the old text in place.
      if (failure) return Err(*failure);
      text = t;
      return Ok();
    }
  };
  struct Shortcuts : ShortcutComponent {
    std::vector<std::string> log;
    std::function<void(ShortcutState)> handler;
    bool refuse = false;
    Status unregister_all() override {
      log.push_back("unregister_all");
      // Dropping the callback keeps a test from firing a shortcut that is no longer registered.
      handler = nullptr;
      return Ok();
    }
    Status register_shortcut(const Shortcut& s, std::function<void(ShortcutState)> h) override {
      log.push_back("register " + gtk_accelerator(s));
      // The attempt is already in the log at this point, but the handler is not stored, so a
      // refusal leaves it empty.
      if (refuse) return Err("held by another application");
      handler = std::move(h);
      return Ok();
    }
  };
  struct Tray : TrayComponent {
    std::vector<std::string> menu;
    bool fail_menu = false, fail_icon = false;
    std::string tooltip;
    std::function<void(std::string_view)> on_event;
    Status create_menu(std::span<const TrayEntry> entries) override {
      if (fail_menu) return Err("menu refused");
      // An empty id, not an empty text, marks a separator, which is recorded as "-".
      for (const auto& e : entries) menu.emplace_back(e.id.empty() ? "-" : std::string(e.text));
      return Ok();
    }
    Status build_icon(std::string_view tip, std::span<const unsigned char>,
                      std::function<void(std::string_view)> handler) override {
      // Failing first leaves the tooltip and the click handler unset. The icon bytes are ignored
      // in either case.
      if (fail_icon) return Err("no tray host");
      tooltip = tip;
      on_event = std::move(handler);
      return Ok();
    }
  };

  FakeApp() : context_(*build_app_context(EmbeddedAssets{})) { main_window_.log = &window_log; }

  const AppContext& context() const override { return context_; }
  WindowHandle* window(std::string_view label) override {
    // Null stands for a closed window, and any label other than "main" gets null too. The caller
    // does not own the result.
    return has_window && label == "main" ? &main_window_ : nullptr;
  }
  Status emit(std::string_view event, std::string payload) override {
    events.push_back(std::string(event) + " " + payload);
    // Noting the event among the window requests makes their relative order visible.
    window_log.push_back("emit");
    return Ok();
  }
  void exit(int code) override { exit_code = code; }
  void restart() override { restarted = true; }
  ClipboardComponent& clipboard() override { return clipboard_; }
  ShortcutComponent& shortcuts() override { return shortcuts_; }
  TrayComponent& tray() override { return tray_; }
  // Runs the job before returning, so its effects can be checked at once; the counter shows that
  // it came through the worker.
  void run_serial(std::function<void()> job) override {
    ++serial_jobs;
    job();
  }
  void run_task(std::function<void()> job) override {
    ++task_jobs;
    // A deferred job stays in the queue until a test calls it, since nothing in this class runs or
    // removes it.
    if (defer_tasks) {
      deferred.push_back(std::move(job));
    } else {
      job();
    }
  }

  bool has_window = true;
  bool defer_tasks = false;
  std::vector<std::function<void()>> deferred;
  int serial_jobs = 0, task_jobs = 0;
  // Stays unset until exit() is called, which keeps "never asked to exit" apart from status 0.
  std::optional<int> exit_code;
  bool restarted = false;
  std::vector<std::string> events;
  std::vector<std::string> window_log;
  Window& main_window() { return main_window_; }
  Clipboard clipboard_;
  Shortcuts shortcuts_;
  Tray tray_;

 private:
  AppContext context_;
  Window main_window_;
};

}  // namespace qr::testing

#endif  // QR_TESTS_LIB_FAKE_APP_H_
