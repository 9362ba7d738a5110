/*
 * Looks a command up by name in the static table and runs it, either directly on the calling
 * thread or as a job queued on the application handle. The overloads taking a JSON value turn it
 * into text, parse that into CommandArgs and join the same path.
 */
#include "lib/dispatcher.h"

#include <memory>

namespace qr {

std::string command_not_found(std::string_view name) {
  return message("Command {} not found", name);
}

const CommandEntry* find_command(std::string_view name) {
  // Computed on the first call and kept; an empty table leaves lo above hi, so every name is
  // refused.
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

CommandAnswer run_command(const CommandEntry& entry, AppHandle& app, const CommandArgs& args) {
  // The empty prefix leaves the bare value text, with no envelope.
  return entry.invoke(app, entry.name, args, "");
}

CommandAnswer run_command(const CommandEntry& entry, AppHandle& app, const nlohmann::json& args) {
  const std::string text = args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  QR_ASSIGN_OR_RETURN(const CommandArgs parsed, CommandArgs::parse(text));
  return run_command(entry, app, parsed);
}

bool dispatch_command(AppHandle& app, std::string_view name, const CommandArgs& args,
                      ReplyFn reply) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return false;
  // The job may run after this call returns, so it holds its own arguments and reply; `app` is
  // held by reference and must outlive it.
  auto job = [entry, &app, args = args.owned(), reply = std::move(reply)]() {
    reply(run_command(*entry, app, args));
  };
  if (entry->runs == CommandRuns::kTask) {
    app.run_task(std::move(job));
  } else {
    app.run_serial(std::move(job));
  }
  return true;
}

bool dispatch_command(AppHandle& app, std::string_view name, const nlohmann::json& args,
                      ReplyFn reply) {
  const std::string text = args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto parsed = CommandArgs::parse(text);
  // Unparsable arguments become default ones, so a known command is still queued and answers
  // through `reply`.
  if (!parsed) parsed = CommandArgs();
  return dispatch_command(app, name, *parsed, std::move(reply));
}

}  // namespace qr
