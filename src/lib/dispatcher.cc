#include "lib/dispatcher.h"

#include <memory>

namespace qr {

std::string command_not_found(std::string_view name) {
  return message("Command {} not found", name);
}

const CommandEntry* find_command(std::string_view name) {
  static const auto bounds = [] {
    std::size_t lo = SIZE_MAX, hi = 0;
    for (const auto& e : command_table()) {
      lo = std::min(lo, e.name.size());
      hi = std::max(hi, e.name.size());
    }
    return std::pair(lo, hi);
  }();
  if (name.size() < bounds.first || name.size() > bounds.second) return nullptr;
  for (const auto& e : command_table()) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

CommandAnswer run_command(const CommandEntry& entry, AppHandle& app, const nlohmann::json& args) {
  return entry.invoke(app, entry.name, args);
}

bool dispatch_command(AppHandle& app, std::string_view name, nlohmann::json args, ReplyFn reply) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return false;
  auto job = [entry, &app, args = std::move(args), reply = std::move(reply)]() {
    reply(run_command(*entry, app, args));
  };
  if (entry->runs == CommandRuns::kTask) {
    app.run_task(std::move(job));
  } else {
    app.run_serial(std::move(job));
  }
  return true;
}

}  // namespace qr
