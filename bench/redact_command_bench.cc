// What one redact-batch call costs the page, end to end through the dispatcher: reading the
// preferences, the hardware probe, the model layer and catalogue, the engine and the reply.
// The page calls it on every edit, so the fixed part matters as much as the per-byte part.
// Likewise the restore-batch call the restore workspace makes on every keystroke in a reply.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "../tests/support/sample_text.h"
#include "app/app_context.h"
#include "app/app_handle.h"
#include "lib/bridge.h"
#include "lib/dispatcher.h"

namespace {

class BenchApp : public qr::AppHandle {
 public:
  struct NoClipboard : qr::ClipboardComponent {
    qr::Result<std::string> read_text() override { return std::string(); }
    qr::Status write_text(const std::string&) override { return qr::Ok(); }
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

 private:
  qr::AppContext context_;
  NoClipboard clipboard_;
  NoShortcuts shortcuts_;
  NoTray tray_;
};

// A private, empty home: default preferences, no models installed (the baseline runs).
class PrivateHome {
 public:
  PrivateHome()
      : dir_(std::filesystem::temp_directory_path() /
             ("qr_redact_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    if (const char* home = std::getenv("HOME")) old_ = home;
    ::setenv("HOME", dir_.c_str(), 1);
  }
  ~PrivateHome() {
    ::setenv("HOME", old_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
  std::string old_;
};

std::string document(std::size_t bytes) {
  const std::string line =
      "甲方张三与乙方星河科技有限公司于2024年签订合同，金额人民币120万元，联系电话13800138000，"
      "邮箱 zhangsan@example.com。\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

nlohmann::json rules() {
  return {{"orgPerson", true},     {"contact", true},       {"amount", true},
          {"tech", true},          {"sharedMapping", true}, {"placeholderStyle", "hex"},
          {"keepAmountUnit", true}};
}

// The bridge message of one call, as the page posts it (JSON.stringify({cmd, args}): the
// command's name first).
std::string request(const std::string& content, const std::string& dict_raw) {
  const nlohmann::ordered_json message = {
      {"cmd", "cmd_redact_batch"},
      {"args",
       {{"req",
         {{"docs", {{{"id", "d1"}, {"name", "合同.txt"}, {"content", content}}}},
          {"whitelist", nlohmann::json::array()},
          {"dictRaw", dict_raw},
          {"autoDictTerms", nlohmann::json::array()},
          {"rules", rules()},
          {"offlineModelEnabled", true}}}}}};
  return message.dump();
}

// Request text in, reply text out, through the bridge and the dispatcher.
void run_requests(benchmark::State& state, const std::string& message, std::size_t content_bytes) {
  PrivateHome home;
  BenchApp app;
  std::string reply;
  qr::handle_bridge_message(app, message, [&](std::string r) { reply = std::move(r); });  // warm
  if (reply.compare(0, 6, "{\"ok\":") != 0) state.SkipWithError(reply.substr(0, 200).c_str());
  std::size_t replied = 0;
  for (auto _ : state) {
    qr::handle_bridge_message(app, message, [&](std::string r) { replied += r.size(); });
  }
  benchmark::DoNotOptimize(replied);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(content_bytes));
}

void BM_RedactBatchCommand(benchmark::State& state) {
  const std::string content =
      state.range(0) == 0 ? "联系人：张三，电话 13800138000" : document(state.range(0));
  run_requests(state, request(content, "张三 => 人\n星河科技有限公司 => 企"), content.size());
}
BENCHMARK(BM_RedactBatchCommand)
    ->Arg(0)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// Generated contract text (names, organisations, numbers on many lines) with a 5,000-term
// dictionary, called again with the same dictionary as the page does on every edit.
void BM_RedactBatchCommandDictionary(benchmark::State& state) {
  qr::testing::SampleText gen(42);
  const auto groups = gen.dictionary(5000);
  std::string dict_raw;
  std::vector<std::string> orgs;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    dict_raw += groups[i].primary + " => 企\n";
    if (i % 25 == 0) orgs.push_back(groups[i].primary);
  }
  const std::string content = gen.document(static_cast<std::size_t>(state.range(0)), orgs);
  run_requests(state, request(content, dict_raw), content.size());
}
BENCHMARK(BM_RedactBatchCommandDictionary)->Arg(100 << 10)->Unit(benchmark::kMillisecond);

// A returned text of about `chars` characters: contract prose with ten tokens per line, one of
// them with loosened brackets, restored with a table of 60 entries.
void BM_RestoreBatchCommand(benchmark::State& state) {
  BenchApp app;
  nlohmann::json mappings = nlohmann::json::array();
  for (int i = 1; i <= 60; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    mappings.push_back({{"token", "〔人" + n + "〕"},
                        {"orig", "人员" + n},
                        {"category", "person"},
                        {"source", "dict"}});
  }
  std::string reply;
  std::size_t chars = 0;
  for (int line = 0; chars < static_cast<std::size_t>(state.range(0)); ++line) {
    for (int k = 0; k < 10; ++k) {
      const int t = (line * 10 + k) % 60 + 1;
      const std::string n = (t < 10 ? "0" : "") + std::to_string(t);
      reply += k == 3 ? "与[人" + n + "]确认了合同条款，" : "由〔人" + n + "〕负责付款事宜，";
      chars += 14;
    }
    reply += "\n";
    ++chars;
  }
  const nlohmann::json args = {
      {"docs",
       {{{"docId", "r1"}, {"aiText", reply}, {"mappings", mappings}, {"fuzzyConfirmed", false}}}}};
  const qr::CommandEntry& entry = *qr::find_command("cmd_restore_batch");
  std::size_t replied = 0;
  for (auto _ : state) {
    auto answer = qr::run_command(entry, app, args);
    if (!answer) state.SkipWithError(answer.error().c_str());
    replied += answer ? answer->size() : 0;
  }
  benchmark::DoNotOptimize(replied);
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["reply_bytes"] =
      static_cast<double>(replied) /
      static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_RestoreBatchCommand)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
