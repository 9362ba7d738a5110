// Runs page commands through the real dispatcher without a window: one JSON request
// {"cmd": …, "args": …} per input line, one JSON reply ({"ok": …} or {"err": "…"}) per output
// line, in order. Events the commands send go to standard error as {"event": …, "payload": …}.
// The clipboard is a private in-memory one; there is no window, tray or global shortcut.
// cmd_exit_app ends the harness with its status after its reply.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/app_handle.h"
#include "base/allocator.h"
#include "lib/bridge.h"

namespace {

class HeadlessApp : public qr::AppHandle {
 public:
  struct Clipboard : qr::ClipboardComponent {
    std::optional<std::string> text;
    qr::Result<std::string> read_text() override {
      if (!text) return qr::Err("剪贴板为空或不含文本");
      return *text;
    }
    qr::Status write_text(const std::string& t) override {
      text = t;
      return qr::Ok();
    }
  };
  struct NoShortcuts : qr::ShortcutComponent {
    qr::Status unregister_all() override { return qr::Ok(); }
    qr::Status register_shortcut(const qr::Shortcut&,
                                 std::function<void(qr::ShortcutState)>) override {
      return qr::Err("没有窗口时不注册全局快捷键");
    }
  };
  struct NoTray : qr::TrayComponent {
    qr::Status create_menu(std::span<const qr::TrayEntry>) override { return qr::Ok(); }
    qr::Status build_icon(std::string_view, std::span<const unsigned char>,
                          std::function<void(std::string_view)>) override {
      return qr::Err("没有托盘");
    }
  };

  explicit HeadlessApp(qr::AppContext ctx) : context_(std::move(ctx)) {}
  const qr::AppContext& context() const override { return context_; }
  qr::WindowHandle* window(std::string_view) override { return nullptr; }
  qr::Status emit(std::string_view event, std::string payload) override {
    std::cerr << "{\"event\":" << qr::write_command_answer(std::string(event))
              << ",\"payload\":" << payload << "}\n";
    return qr::Ok();
  }
  void exit(int code) override { exit_code = code; }
  // Nothing to start again: the harness ends as after an exit.
  void restart() override { exit_code = 0; }
  qr::ClipboardComponent& clipboard() override { return clipboard_; }
  qr::ShortcutComponent& shortcuts() override { return shortcuts_; }
  qr::TrayComponent& tray() override { return tray_; }
  // One request at a time, so replies come out in request order.
  void run_serial(std::function<void()> job) override { job(); }
  void run_task(std::function<void()> job) override { job(); }

  std::optional<int> exit_code;

 private:
  qr::AppContext context_;
  Clipboard clipboard_;
  NoShortcuts shortcuts_;
  NoTray tray_;
};

}  // namespace

int main() {
  qr::keep_freed_memory();  // as the application does: the harness stands for it at the boundary
  auto ctx = qr::build_app_context(qr::EmbeddedAssets{});
  if (!ctx) {
    std::cerr << ctx.error() << "\n";
    return 101;
  }
  HeadlessApp app(std::move(*ctx));
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    qr::handle_bridge_message(app, line, [](std::string reply) {
      std::cout << reply << '\n' << std::flush;
    });
    if (app.exit_code) return *app.exit_code;
  }
  return 0;
}
