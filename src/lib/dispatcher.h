// The page-command dispatcher: matches a command name against the command table, decodes the
// command's arguments by key from the one JSON arguments object, runs the command and answers.
#ifndef QR_LIB_DISPATCHER_H_
#define QR_LIB_DISPATCHER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/app_handle.h"
#include "app/command_args.h"
#include "base/message.h"
#include "base/result.h"

namespace qr {

// The answer of one command: the JSON text of its value, or its error text.
using CommandAnswer = Result<std::string>;
using ReplyFn = std::function<void(CommandAnswer)>;

enum class CommandRuns {
  kSync,  // on the serial command worker, in arrival order
  kTask,  // on a thread of its own; answers when it ends
};

// The answer's text starts with `prefix` (the caller's envelope, written into the same
// buffer as the value); an error is the bare error text.
using CommandInvoker = CommandAnswer (*)(AppHandle& app, std::string_view name,
                                         const CommandArgs& args, std::string_view prefix);

// One argument of a command: its JSON key, and whether the page may leave it out.
struct CommandArgKey {
  std::string_view key;
  bool optional;
};

struct CommandEntry {
  std::string_view name;
  CommandRuns runs;
  CommandInvoker invoke;
  std::span<const CommandArgKey> (*arg_keys)();  // in parameter order
  // Reads the command's own arguments while the request is read (see CommandArgs::read).
  ArgReader read_args_ahead = nullptr;
};

std::span<const CommandEntry> command_table();

// Exact, case-sensitive match, refusing any name outside the table's lengths first.
const CommandEntry* find_command(std::string_view name);

// Decodes and runs a matched command on the calling thread; the answer is the value's JSON text.
CommandAnswer run_command(const CommandEntry& entry, AppHandle& app, const CommandArgs& args);
// The same with the arguments as a value (tests and tools build them that way).
CommandAnswer run_command(const CommandEntry& entry, AppHandle& app, const nlohmann::json& args);

// Returns false for a name outside the table (the call is then not answered). Otherwise hands
// the call to the serial worker or to a task, which answers it exactly once through `reply`.
bool dispatch_command(AppHandle& app, std::string_view name, const CommandArgs& args,
                      ReplyFn reply);
bool dispatch_command(AppHandle& app, std::string_view name, const nlohmann::json& args,
                      ReplyFn reply);

std::string command_not_found(std::string_view name);

// ---- the typed adapter behind each table entry ----

template <std::size_t N>
struct ArgKey {
  char text[N];
  constexpr ArgKey(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
std::optional<T> decode_command_arg(const CommandArgs& args, std::string_view command,
                                    std::string_view key, std::optional<std::string>& refusal) {
  if (refusal) return std::nullopt;
  auto value = args.find(key);
  if (!value) {
    refusal = message("invalid args `{}` for command `{}`: {}", key, command, value.error());
    return std::nullopt;
  }
  if (!*value) {
    if constexpr (IsOptional<T>::value) {
      return T{};
    } else {
      refusal = message("invalid args `{}` for command `{}`: command {} missing required key {}",
                        key, command, command, key);
      return std::nullopt;
    }
  }
  if (T* early = args.read_ahead<T>(key)) return std::move(*early);
  auto r = read_command_arg(**value, std::type_identity<T>{});
  if (!r) {
    refusal = message("invalid args `{}` for command `{}`: {}", key, command, r.error());
    return std::nullopt;
  }
  return std::move(*r);
}

// Room to reserve for an answer's text, where its writer can tell (large replies).
template <class V>
std::size_t answer_size_hint(const V& v) {
  if constexpr (requires { json_size_hint(v); }) {
    return json_size_hint(v);
  } else {
    return 0;
  }
}

template <class V>
CommandAnswer answer_text(const V& value, std::string_view prefix) {
  std::string out;
  out.reserve(prefix.size() + answer_size_hint(value) + 1);
  out.append(prefix);
  append_command_answer(out, value);
  return out;
}

template <class R>
CommandAnswer to_command_answer(R&& r, std::string_view prefix) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, Status>) {
    if (!r) return Err(r.error());
    return std::string(prefix) + "null";
  } else if constexpr (requires {
                         typename V::value_type;
                         r.error();
                         r.has_value();
                       }) {
    if (!r) return Err(r.error());
    return answer_text(*r, prefix);
  } else {
    return answer_text(r, prefix);
  }
}

// A parameter's value read from the request's own reader, as read_command_arg reads its text.
template <class T>
Result<ArgReadAhead> read_arg_ahead(json::TextReader& r) {
  ArgReadAhead out;
  QR_TRY(read_json(r, out.value.emplace<T>()));
  return out;
}

// The parameter named `key` read ahead; none when the command has no such parameter.
template <class... P>
Result<ArgReadAhead> read_args_ahead([[maybe_unused]] std::string_view key,
                                     [[maybe_unused]] std::span<const CommandArgKey> keys,
                                     [[maybe_unused]] json::TextReader& r) {
  Result<ArgReadAhead> out = ArgReadAhead{};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((keys[I].key == key && (out = read_arg_ahead<P>(r), true)) || ...);
  }
  (std::index_sequence_for<P...>{});
  return out;
}

// A command function's parameters, and those read from the JSON arguments: all of them but a
// leading application handle, which the dispatcher passes itself.
template <class F>
struct CommandParams;
template <class R, class... A>
struct CommandParams<R (*)(A...)> {
  using json = std::tuple<A...>;
  static constexpr bool kTakesApp = false;
};
template <class R, class... A>
struct CommandParams<R (*)(AppHandle&, A...)> {
  using json = std::tuple<A...>;
  static constexpr bool kTakesApp = true;
};

template <auto Fn, class JsonParams, ArgKey... Keys>
struct CommandAdapter;

template <auto Fn, class... P, ArgKey... Keys>
struct CommandAdapter<Fn, std::tuple<P...>, Keys...> {
  static_assert(sizeof...(P) == sizeof...(Keys), "one JSON key per command parameter");
  static Result<ArgReadAhead> read_ahead(std::string_view key, json::TextReader& r) {
    return read_args_ahead<std::remove_cvref_t<P>...>(key, keys(), r);
  }
  static std::span<const CommandArgKey> keys() {
    static constexpr std::array<CommandArgKey, sizeof...(Keys)> kKeys{
        CommandArgKey{Keys.view(), IsOptional<std::remove_cvref_t<P>>::value}...};
    return kKeys;
  }
  static CommandAnswer call(AppHandle& app, std::string_view name, const CommandArgs& args,
                            std::string_view prefix) {
    [[maybe_unused]] std::string_view command = name;
    [[maybe_unused]] const CommandArgs& arguments = args;
    std::optional<std::string> refusal;
    std::tuple<std::optional<std::remove_cvref_t<P>>...> values{
        decode_command_arg<std::remove_cvref_t<P>>(arguments, command, Keys.view(), refusal)...};
    if (refusal) return Err(std::move(*refusal));
    return std::apply(
        [&](auto&... v) {
          if constexpr (CommandParams<decltype(Fn)>::kTakesApp) {
            return to_command_answer(Fn(app, std::move(*v)...), prefix);
          } else {
            return to_command_answer(Fn(std::move(*v)...), prefix);
          }
        },
        values);
  }
};

template <auto Fn, ArgKey... Keys>
using CommandAdapterOf = CommandAdapter<Fn, typename CommandParams<decltype(Fn)>::json, Keys...>;

template <auto Fn, ArgKey... Keys>
CommandAnswer invoke_command(AppHandle& app, std::string_view name, const CommandArgs& args,
                             std::string_view prefix) {
  return CommandAdapterOf<Fn, Keys...>::call(app, name, args, prefix);
}

template <auto Fn, ArgKey... Keys>
std::span<const CommandArgKey> command_arg_keys() {
  return CommandAdapterOf<Fn, Keys...>::keys();
}

template <auto Fn, ArgKey... Keys>
Result<ArgReadAhead> command_read_ahead(std::string_view key, json::TextReader& r) {
  return CommandAdapterOf<Fn, Keys...>::read_ahead(key, r);
}

}  // namespace qr

// One table line per command: the function, then the JSON key of each parameter after the
// optional application handle, in parameter order.
#define QR_SYNC_COMMAND(fn, ...)                                                            \
  ::qr::CommandEntry {                                                                      \
#fn, ::qr::CommandRuns::kSync, &::qr::invoke_command < &fn __VA_OPT__(, ) __VA_ARGS__>, \
        &::qr::command_arg_keys < &fn __VA_OPT__(, ) __VA_ARGS__>,                          \
        &::qr::command_read_ahead < &fn __VA_OPT__(, ) __VA_ARGS__>                         \
  }
#define QR_TASK_COMMAND(fn, ...)                                                            \
  ::qr::CommandEntry {                                                                      \
#fn, ::qr::CommandRuns::kTask, &::qr::invoke_command < &fn __VA_OPT__(, ) __VA_ARGS__>, \
        &::qr::command_arg_keys < &fn __VA_OPT__(, ) __VA_ARGS__>                           \
  }

#endif  // QR_LIB_DISPATCHER_H_
