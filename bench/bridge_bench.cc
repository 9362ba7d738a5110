// The bridge's own cost per page call: parsing the posted text, matching the command, decoding
// the arguments by key and building the reply envelope. The page re-sends whole documents on
// every keystroke, so this is paid per key press.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app_context.h"
#include "app/app_handle.h"
#include "lib/bridge.h"
#include "lib/held_values.h"

namespace {

class BenchApp : public qr::AppHandle {
 public:
  struct Clipboard : qr::ClipboardComponent {
    std::string text;
    qr::Result<std::string> read_text() override { return text; }
    qr::Status write_text(const std::string& t) override {
      text = t;
      return qr::Ok();
    }
  };
  struct NoShortcuts : qr::ShortcutComponent {
    qr::Status unregister_all() override { return qr::Ok(); }
    qr::Status register_shortcut(const qr::Shortcut&,
                                 std::function<void(qr::ShortcutState)>) override {
      return qr::Ok();
    }
  };
  struct NoTray : qr::TrayComponent {
    qr::Status create_menu(std::span<const qr::TrayEntry>) override { return qr::Ok(); }
    qr::Status build_icon(std::string_view, std::span<const unsigned char>,
                          std::function<void(std::string_view)>) override {
      return qr::Ok();
    }
  };
  BenchApp() : context_(*qr::build_app_context(qr::EmbeddedAssets{})) {}
  const qr::AppContext& context() const override { return context_; }
  qr::WindowHandle* window(std::string_view) override { return nullptr; }
  qr::Status emit(std::string_view, std::string) override { return qr::Ok(); }
  void exit(int) override {}
  void restart() override {}
  qr::ClipboardComponent& clipboard() override { return clipboard_; }
  qr::ShortcutComponent& shortcuts() override { return shortcuts_; }
  qr::TrayComponent& tray() override { return tray_; }
  void run_serial(std::function<void()> job) override { job(); }
  void run_task(std::function<void()> job) override { job(); }
  Clipboard clipboard_;

 private:
  qr::AppContext context_;
  NoShortcuts shortcuts_;
  NoTray tray_;
};

std::string chinese_text(std::size_t bytes) {
  const std::string line =
      "甲方张三与乙方某某科技有限公司于2024年签订合同，联系电话13800138000。\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

// Round trip of a text argument in and a text answer out (write, then read the clipboard).
void BM_BridgeTextRoundTrip(benchmark::State& state) {
  BenchApp app;
  std::string text = chinese_text(static_cast<std::size_t>(state.range(0)));
  std::string write = R"({"cmd":"cmd_write_clipboard_text","args":{"text":)" +
                      qr::write_command_answer(text) + "}}";
  std::string read = R"({"cmd":"cmd_read_clipboard_text","args":{}})";
  std::size_t replied = 0;
  for (auto _ : state) {
    qr::handle_bridge_message(app, write, [&](std::string r) { replied += r.size(); });
    qr::handle_bridge_message(app, read, [&](std::string r) { replied += r.size(); });
  }
  benchmark::DoNotOptimize(replied);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BridgeTextRoundTrip)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The smallest call: name match, no arguments, a short answer.
void BM_BridgeSmallCall(benchmark::State& state) {
  BenchApp app;
  std::string msg = R"({"cmd":"cmd_get_app_version","args":{}})";
  for (auto _ : state) {
    qr::handle_bridge_message(app, msg, [](std::string r) { benchmark::DoNotOptimize(r); });
  }
}
BENCHMARK(BM_BridgeSmallCall);

// What keeping the ledger costs the shell on a keystroke: a 20,000-character document's request
// whose ledger (range(0) entries) the shell already holds, put back in its place.
void BM_HeldLedgerExpand(benchmark::State& state) {
  std::string ledger = "[";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    if (i > 0) ledger += ',';
    ledger += R"({"token":"〔人)" + std::to_string(i) +
              R"(〕","orig":"张三丰","category":"PERSON","source":"dict"})";
  }
  ledger += ']';
  const std::string text = qr::write_command_answer(chinese_text(60'000));
  auto message = [&](std::string_view held) {
    return R"({"cmd":"cmd_redact_batch","args":{"req":{"docs":[{"id":"a","name":"a.txt","content":)" +
           text +
           R"(}],"whitelist":[],"priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":1)" +
           std::string(held) + "}]}";
  };
  qr::HeldValues held;
  if (!held.expand(message(",\"value\":" + ledger))) state.SkipWithError("not kept");
  const std::string keystroke = message("");
  std::size_t size = 0;
  for (auto _ : state) {
    qr::Result<std::string> r = held.expand(keystroke);
    size += r ? r->size() : 0;
  }
  benchmark::DoNotOptimize(size);
  state.counters["ledger_chars"] = static_cast<double>(ledger.size());
}
BENCHMARK(BM_HeldLedgerExpand)->Arg(700)->Arg(7000)->Unit(benchmark::kMicrosecond);

}  // namespace
