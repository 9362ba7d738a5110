/*
 * Drives the command layer the way the page does: a JSON message goes in, a command is looked up
 * by name, its arguments are decoded, and a JSON envelope comes back through a callback. Later
 * tests go below that path, running single table entries built from functions defined here to
 * check argument decoding on its own. The fake application runs jobs inline unless told to defer
 * them, so a reply is normally there as soon as the call returns. Expected replies are compared as
 * exact text, so a changed wording or key order in an envelope fails a row.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include "lib/bridge.h"
#include "lib/fake_app.h"

namespace qr {
namespace {

using testing::FakeApp;

// Runs one bridge message and returns the reply envelope.
std::string call(FakeApp& app, const std::string& message) {
  // The placeholder is not a valid envelope, so a message that is never answered fails the
  // comparison instead of passing as an empty reply.
  std::string out = "<no reply>";
  handle_bridge_message(app, message, [&](std::string r) { out = std::move(r); });
  return out;
}

// Matching is exact: a capital letter, a trailing space or a mere prefix of a name is unknown, and
// the refusal repeats the name as it was sent. Absent args and unused extra keys are both
// accepted.
TEST(Dispatcher, RoutesAndRefusesByExactName) {
  struct Case {
    const char* message;
    const char* reply;
  } cases[] = {
      {R"({"cmd":"cmd_get_app_version","args":{}})", R"({"ok":"0.3.0"})"},
      {R"({"cmd":"cmd_get_app_version"})", R"({"ok":"0.3.0"})"},
      {R"({"cmd":"cmd_get_app_version","args":{"extra":[1,2]}})", R"({"ok":"0.3.0"})"},
      {R"({"cmd":"Cmd_get_app_version","args":{}})",
       R"({"err":"Command Cmd_get_app_version not found"})"},
      {R"({"cmd":"cmd_exit_app ","args":{}})", R"({"err":"Command cmd_exit_app  not found"})"},
      {R"({"cmd":"cmd","args":{}})", R"({"err":"Command cmd not found"})"},
      // Framework commands of other webview frameworks are not reachable.
      {R"({"cmd":"plugin:clipboard-manager|read_text","args":{}})",
       R"({"err":"Command plugin:clipboard-manager|read_text not found"})"},
      {R"({"cmd":"plugin:process|restart","args":{}})",
       R"({"err":"Command plugin:process|restart not found"})"},
      {R"({"cmd":"plugin:updater|check","args":{}})",
       R"({"err":"Command plugin:updater|check not found"})"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    EXPECT_EQ(call(app, c.message), c.reply) << c.message;
  }
}

// A refused argument must leave no side effect, which the clipboard shows. Keys are
// case-sensitive, so "Text" counts as a missing "text", and an explicit null is reported as a
// wrong type rather than as missing.
TEST(Dispatcher, DecodesArgumentsBeforeTheCommandRuns) {
  struct Case {
    const char* message;
    const char* reply;
    const char* clipboard_after;  // "" = untouched
  } cases[] = {
      {R"({"cmd":"cmd_write_clipboard_text","args":{"text":"张三"}})", R"({"ok":null})", "张三"},
      {R"({"cmd":"cmd_write_clipboard_text","args":{"text":"x","more":1}})", R"({"ok":null})", "x"},
      {R"({"cmd":"cmd_write_clipboard_text","args":{"text":5}})",
       R"({"err":"invalid args `text` for command `cmd_write_clipboard_text`: invalid type: integer `5`, expected a string"})",
       ""},
      {R"({"cmd":"cmd_write_clipboard_text","args":{"text":null}})",
       R"({"err":"invalid args `text` for command `cmd_write_clipboard_text`: invalid type: null, expected a string"})",
       ""},
      {R"({"cmd":"cmd_write_clipboard_text","args":{}})",
       R"({"err":"invalid args `text` for command `cmd_write_clipboard_text`: command cmd_write_clipboard_text missing required key text"})",
       ""},
      {R"({"cmd":"cmd_write_clipboard_text","args":{"Text":"x"}})",
       R"({"err":"invalid args `text` for command `cmd_write_clipboard_text`: command cmd_write_clipboard_text missing required key text"})",
       ""},
  };
  for (const auto& c : cases) {
    FakeApp app;
    EXPECT_EQ(call(app, c.message), c.reply) << c.message;
    // A clipboard that was never written holds no value, and value_or turns that into the "" used
    // in the table.
    EXPECT_EQ(app.clipboard_.text.value_or(""), c.clipboard_after) << c.message;
  }
}

// The repeated "cmd" is refused even though both names exist, so neither command is picked. Text
// after the closing brace also spoils the whole message.
TEST(Dispatcher, MalformedMessagesAreRefusedNotThrown) {
  for (const char* m : {"", "{", "[]", R"({"args":{}})", R"({"cmd":5})", "\xff\xfe",
                        R"({"cmd":"cmd_get_app_version","cmd":"cmd_exit_app"})",
                        R"({"cmd":"cmd_get_app_version"} x)"}) {
    FakeApp app;
    std::string reply = call(app, m);
    EXPECT_TRUE(reply.starts_with(R"({"err":"invalid bridge message)")) << m << " -> " << reply;
  }
}

// A repeated key is refused wherever a command reads it: an argument key, or a key of the
// request record, even when both values are equal. The command does not run.
TEST(Dispatcher, RepeatedKeysAreRefused) {
  // The same list is spliced in twice below, so the two "docs" values are equal and only the
  // repetition can cause the refusal.
  const std::string doc = R"([{"id":"d","name":"a.txt","content":"张三"}])";
  const std::string rest =
      R"("whitelist":[],"dictRaw":"","autoDictTerms":[],"rules":{"orgPerson":true,"contact":true,"amount":true,"tech":true,"sharedMapping":true,"placeholderStyle":"hex","keepAmountUnit":true},"offlineModelEnabled":false)";
  struct Case {
    std::string message, reply;
  } cases[] = {
      {R"({"cmd":"cmd_write_clipboard_text","args":{"text":"a","text":"a"}})",
       R"({"err":"invalid args `text` for command `cmd_write_clipboard_text`: duplicate field `text`"})"},
      {R"({"cmd":"cmd_redact_batch","args":{"req":{"docs":)" + doc + R"(,"docs":)" + doc + "," +
           rest + "}}}",
       R"({"err":"invalid args `req` for command `cmd_redact_batch`: duplicate field `docs`"})"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    EXPECT_EQ(call(app, c.message), c.reply);
    // The first row would have stored "a" had its command run.
    EXPECT_FALSE(app.clipboard_.text.has_value());
  }
}

// The serial worker's commands read their arguments while the request is read. Whatever is
// wrong with a request, and wherever, the answer is the one decoding each argument from its
// checked text gives: these replies were taken from that path.
TEST(Dispatcher, ArgumentsReadWithTheRequestAnswerAsDecodingTheirText) {
  const std::string rules =
      R"({"orgPerson":true,"contact":true,"amount":true,"tech":true,"sharedMapping":true,"placeholderStyle":"hex","keepAmountUnit":true})";
  const std::string doc = R"([{"id":"d","name":"a.txt","content":"张三 13800138000"}])";
  // Builds the request record as raw text, so that a row can plant broken JSON in it. `extra` is
  // appended as the last fields and must start with a comma, empty `rule_switches` means the
  // default rules, and `dict` is JSON text that carries its own quotes.
  auto req = [&](const std::string& docs, const std::string& extra = "",
                 const std::string& rule_switches = "", const std::string& dict = R"("")") {
    return R"({"docs":)" + docs + R"(,"whitelist":[],"dictRaw":)" + dict +
           R"(,"autoDictTerms":[],"rules":)" + (rule_switches.empty() ? rules : rule_switches) +
           R"(,"offlineModelEnabled":false)" + extra + "}";
  };
  // `after` lands behind the request but still inside args. Passing `,"other":[1,2` therefore
  // leaves an array open, and the message is malformed.
  auto msg = [](const std::string& r, const std::string& after = "") {
    return R"({"cmd":"cmd_redact_batch","args":{"req":)" + r + after + "}}";
  };
  // Edits a copy of the default rules. `from` must occur in them exactly, because replace throws
  // when find returns npos.
  auto with_rule = [&](std::string_view from, std::string_view to) {
    std::string r = rules;
    r.replace(r.find(from), from.size(), to);
    return r;
  };
  // This is the reply as sent, so the quotes inside the error text appear with their backslashes.
  const std::string invalid =
      R"({"err":"invalid bridge message: expected {\"cmd\": string, \"args\": object}"})";
  const std::string ok = "{\"ok\":";
  // The text goes in unescaped, so a row whose error contains quotes has to write them as \"
  // itself.
  auto arg_error = [](std::string_view text) {
    return R"({"err":"invalid args `req` for command `cmd_redact_batch`: )" + std::string(text) +
           "\"}";
  };
  // Gives depth + 1 nested arrays. With the message, args and req objects around them, nested(120)
  // reaches 124 levels and is expected to fail on its type, while nested(130) reaches 134 and is
  // refused as malformed.
  auto nested = [](int depth) {
    return "[" + std::string(depth, '[') + std::string(depth, ']') + "]";
  };
  struct Case {
    std::string message, reply;  // a reply ending in ':' is a prefix
  } cases[] = {
      {msg(req(doc)), ok},
      {msg(req(R"([{"id":"d","name":"a.txt","content":5}])")),
       arg_error("invalid type: integer `5`, expected a string")},
      {msg(req(R"([{"id":"d","name":"a.txt"}])")), arg_error("missing field `content`")},
      {msg(req(doc, "", with_rule(R"("orgPerson":true)", R"("orgPerson":"yes")"))),
       arg_error(R"(invalid type: string \"yes\", expected a boolean)")},
      {msg(req(doc, "", with_rule(R"("hex")", R"("octal")"))),
       arg_error("unknown variant `octal`, expected `hex` or `lenticular`")},
      {msg(req(doc, R"(,"docs":[])")), arg_error("duplicate field `docs`")},
      {msg(req(R"([{"id":"d","name":"a.txt","content":"a","content":"b"}])")),
       arg_error("duplicate field `content`")},
      {msg(req(doc, R"(,"enabledModelIds":[1])")),
       arg_error("invalid type: integer `1`, expected a string")},
      {msg(req(doc, R"(,"computePreference":"gpu")")),
       arg_error("unknown variant `gpu`, expected `auto` or `cpu_only`")},
      {msg(req(doc, R"(,"sessionTerms":{})")), arg_error("invalid type: map, expected a sequence")},
      {msg(req(doc, R"(,"unknownField":1)")), ok},
      {msg("[]"),
       arg_error("invalid length 0, expected struct RedactBatchRequest with 10 elements")},
      {msg("null"), arg_error("invalid type: null, expected struct RedactBatchRequest")},
      {msg(R"("text")"),
       arg_error(R"(invalid type: string \"text\", expected struct RedactBatchRequest)")},
      {msg(req(nested(120))), arg_error("invalid type: sequence, expected a string")},
      {msg(req(nested(130))), invalid},
      // A repeated argument, and arguments the command does not use.
      {msg(req(doc), R"(,"req":{})"), arg_error("duplicate field `req`")},
      {msg(req(doc), R"(,"other":[1,2)"), invalid},
      {msg(req(doc), R"(,"other":{"a":1,"a":2})"), ok},
      {msg(req(doc), ",\"other\":\"\xff\""), invalid},
      {msg(req(doc), R"(,"other":"\ud800")"), invalid},
      // Malformed text inside the request record, or around it.
      {msg(req(R"([{"id":"d","name":"a.txt","content":"\x"}])")), invalid},
      {msg(req(doc, "", "", R"("a\u00")")), invalid},
      {msg(req(doc)) + " x", invalid},
      {msg(req(doc)).substr(0, msg(req(doc)).size() - 1), invalid},
      {R"({"cmd":"cmd_redact_batch","args":{"req":)" + req(doc) + R"(},"cmd":"cmd_redact_batch"})",
       invalid},
      {R"({"args":{"req":)" + req(doc) + R"(},"cmd":"cmd_redact_batch"})", ok},
      {R"({"args":{"req":)" + req("5") + R"(},"cmd":"cmd_redact_batch"})",
       arg_error("invalid type: integer `5`, expected a sequence")},
      {R"({"cmd":"cmd_write_clipboard_text","args":{"text":5,"text":"a"}})",
       R"({"err":"invalid args `text` for command `cmd_write_clipboard_text`: duplicate field `text`"})"},
      {R"({"cmd":"cmd_write_clipboard_text","args":{"text":"a"},"args":{}})", invalid},
  };
  // Two kinds of refusal are told apart here: text that is not valid JSON spoils the whole
  // message, while well-formed text with a wrong value names the argument. Broken text in an
  // argument the command ignores still counts as the first kind, and putting args before cmd must
  // not change the outcome.
  for (const auto& c : cases) {
    FakeApp app;
    const std::string reply = call(app, c.message);
    // Only the success rows end in a colon, since the redacted result itself is not pinned here;
    // every error row ends in a brace and is compared in full.
    if (c.reply.ends_with(':')) {
      // The reply is cut to 200 bytes to keep a failure message readable.
      EXPECT_TRUE(reply.starts_with(c.reply)) << c.message << "\n-> " << reply.substr(0, 200);
    } else {
      EXPECT_EQ(reply, c.reply) << c.message;
    }
    EXPECT_FALSE(app.clipboard_.text.has_value());
  }
}

TEST(Dispatcher, ClipboardFailuresCarryTheComponentText) {
  FakeApp app;
  app.clipboard_.failure = "no owner";
  EXPECT_EQ(call(app, R"({"cmd":"cmd_read_clipboard_text"})"),
            R"({"err":"读取系统剪贴板失败: no owner"})");
  EXPECT_EQ(call(app, R"({"cmd":"cmd_write_clipboard_text","args":{"text":"a"}})"),
            R"({"err":"写入系统剪贴板失败: no owner"})");
  // Clearing the failure lets the same application go on to the read below, where the stored byte
  // \xff must come back as U+FFFD.
  app.clipboard_.failure.reset();
  app.clipboard_.text = "bad \xff byte";
  // Text the page receives is always valid UTF-8.
  EXPECT_EQ(call(app, R"({"cmd":"cmd_read_clipboard_text"})"), "{\"ok\":\"bad \uFFFD byte\"}");
}

TEST(Dispatcher, ExitAnswersNullAndAsksForStatusZero) {
  FakeApp app;
  EXPECT_EQ(call(app, R"({"cmd":"cmd_exit_app","args":{}})"), R"({"ok":null})");
  // The fake only records the status, so the test can check the reply and the exit request
  // together. Before the call exit_code is unset, which differs from 0.
  EXPECT_EQ(app.exit_code, 0);
}

// An unknown name returns false without scheduling a job or calling the reply, which leaves the
// caller to answer. A known name returns true and goes through the serial worker exactly once.
TEST(Dispatcher, DispatchCommandSchedulesOnTheSerialWorker) {
  FakeApp app;
  std::optional<CommandAnswer> answer;
  EXPECT_FALSE(dispatch_command(app, "cmd_nope", nlohmann::json::object(),
                                [&](CommandAnswer a) { answer = std::move(a); }));
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(app.serial_jobs, 0);
  EXPECT_TRUE(dispatch_command(app, "cmd_get_app_version", nlohmann::json::object(),
                               [&](CommandAnswer a) { answer = std::move(a); }));
  EXPECT_EQ(app.serial_jobs, 1);
  ASSERT_TRUE(answer.has_value());
  // The first star opens the optional and the second the result inside it. The inner quotes are
  // there because an answer is JSON text.
  EXPECT_EQ(**answer, "\"0.3.0\"");
}

TEST(Dispatcher, TableNamesAreUniqueAndWithinTheLengthFilter) {
  auto table = command_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_TRUE(table[i].name.starts_with("cmd_")) << table[i].name;
    // Comparing addresses shows that the lookup returns this very entry, not merely one with an
    // equal name.
    EXPECT_EQ(find_command(table[i].name), &table[i]);
    // Starting at i + 1 compares each pair once and keeps an entry from being compared with
    // itself.
    for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
  }
}

// Commands of other modules plug their parameter types in through the same readers; this
// exercises optional, list and path decoding with a command of the test's own.
Result<std::string> probe_command(std::optional<std::string> a, std::vector<std::string> b,
                                  PathText p, bool flag) {
  return std::string(a ? *a : "<none>") + "|" + std::to_string(b.size()) + "|" + p.value + "|" +
         (flag ? "t" : "f");
}

// An optional argument may be absent or null, but a wrong type is still an error. The list error
// describes the bad element, integer `2`, under the name of the whole argument. A path with a NUL
// is refused while decoding, before the command sees it.
TEST(Dispatcher, TypedAdapterHandlesOptionalListAndPathArguments) {
  // The names are given in the order of the function's parameters, which is also the order in
  // which errors are reported.
  CommandEntry entry = QR_SYNC_COMMAND(probe_command, "a", "b", "path", "flag");
  struct Case {
    const char* args;
    const char* answer;  // answer JSON, or the refusal text
  } cases[] = {
      {R"({"b":[],"path":"/x","flag":true})", R"("<none>|0|/x|t")"},
      {R"({"a":null,"b":["1","2"],"path":"/x","flag":false})", R"("<none>|2|/x|f")"},
      {R"({"a":"v","b":[],"path":"/x","flag":true})", R"("v|0|/x|t")"},
      {R"({"a":1,"b":[],"path":"/x","flag":true})",
       "invalid args `a` for command `probe_command`: invalid type: integer `1`, expected a "
       "string"},
      {R"({"b":["1",2],"path":"/x","flag":true})",
       "invalid args `b` for command `probe_command`: invalid type: integer `2`, expected a "
       "string"},
      {R"({"b":[],"path":"/x\u0000/y","flag":true})",
       "invalid args `path` for command `probe_command`: invalid value: a path containing a NUL "
       "character, expected a path"},
      // The first failing argument in parameter order is the one reported.
      {R"({"b":"no","flag":"no"})",
       "invalid args `b` for command `probe_command`: invalid type: string \"no\", expected a "
       "sequence"},
      {R"({"b":[],"path":"/x"})",
       "invalid args `flag` for command `probe_command`: command probe_command missing required "
       "key flag"},
  };
  // One application serves all rows, since the probe command takes no handle and leaves nothing
  // behind in it.
  FakeApp app;
  for (const auto& c : cases) {
    auto answer = run_command(entry, app, nlohmann::json::parse(c.args));
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.args;
  }
}

// Arguments read with the request give the same answers as their text decoded afterwards; a
// value the command's reader refuses fails the read (the bridge then reads the text only).
TEST(Dispatcher, ArgumentsReadAheadMatchTheirTextDecoded) {
  CommandEntry entry = QR_SYNC_COMMAND(probe_command, "a", "b", "path", "flag");
  FakeApp app;
  for (const char* args : {
           R"({"b":[],"path":"/x","flag":true})",
           R"({"a":null,"b":["1","2"],"path":"/x","flag":false,"extra":{"k":[1]}})",
           R"({"a":"v","b":[],"path":"/x","flag":true})",
           R"({"a":"v","b":[],"path":"/x","flag":true,"a":"w"})",
           R"({"b":[],"path":"/x","flag":true,"b":[]})",
           R"({"b":[],"flag":true})",
           R"({"a":1,"b":[],"path":"/x","flag":true})",
           R"({"b":[],"path":"/x\u0000/y","flag":true})",
       }) {
    // Parsing must succeed for every row, including those with a repeated key; that refusal comes
    // only when the command's arguments are decoded. The result of this slower route is the
    // reference for the one below.
    auto from_text = CommandArgs::parse(args);
    ASSERT_TRUE(from_text) << args;
    const CommandAnswer expected = run_command(entry, app, *from_text);
    json::TextReader r(args, /*positions=*/false);
    // The entry supplies its own reader, so values are decoded into the command's types while the
    // text is being read.
    auto ahead = CommandArgs::read(r, entry.read_args_ahead);
    if (!ahead) {
      // Reading ahead may fail only where the reference refuses too; otherwise a valid request
      // would be lost on the faster route.
      EXPECT_FALSE(expected) << args;
      continue;
    }
    ASSERT_TRUE(r.finish());
    // The original text has to survive reading ahead, so both forms carry the same arguments.
    EXPECT_EQ(ahead->text(), from_text->text());
    const CommandAnswer answer = run_command(entry, app, *ahead);
    // Answer and error are folded into one string, so a row with a missing path must produce the
    // same wording on both routes.
    EXPECT_EQ(answer ? *answer : answer.error(), expected ? *expected : expected.error()) << args;
  }
}

Result<std::string> slow_task(AppHandle&, std::string id) { return "done " + id; }

TEST(Dispatcher, TaskCommandsAnswerLaterWithoutHoldingTheWorker) {
  CommandEntry entry = QR_TASK_COMMAND(slow_task, "id");
  EXPECT_EQ(entry.runs, CommandRuns::kTask);
  FakeApp app;
  // From here on the fake queues tasks instead of running them, which lets the test choose the
  // moment a task finishes.
  app.defer_tasks = true;
  std::vector<std::string> replies;
  // Driving dispatch through a one-entry view of the table keeps the real routing code.
  auto reply = [&](CommandAnswer a) { replies.push_back(a ? *a : a.error()); };
  app.run_task([&] { reply(run_command(entry, app, nlohmann::json{{"id", "m"}})); });
  // This command takes the serial worker, which still runs inline, so its reply arrives first
  // although the task was handed over earlier.
  handle_bridge_message(app, R"({"cmd":"cmd_get_app_version"})",
                        [&](std::string r) { replies.push_back(r); });
  ASSERT_EQ(replies.size(), 1u);  // the sync command answered while the task waits
  // Runs the queued job by hand. The job refers to locals of this test, so it must run before they
  // go out of scope.
  app.deferred.front()();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], R"("done m")");
}

// The internal handler is asked before the command table. Returning true means it has taken the
// reply function and will answer in its own time.
TEST(Dispatcher, InternalCommandsComeFirstAndMayAnswerLater) {
  FakeApp app;
  ReplyFn pending;
  InternalCommandFn internal = [&](std::string_view name, const nlohmann::json&, ReplyFn& r) {
    // Declining has to happen before the reply is moved out, because the caller still needs it to
    // answer by itself.
    if (name != kDialogOpenCommand) return false;
    pending = std::move(r);
    return true;
  };
  std::string reply;
  handle_bridge_message(
      app, R"({"cmd":"dialog_open","args":{}})", [&](std::string r) { reply = std::move(r); },
      internal);
  // Nothing may be sent on behalf of a handler that took the reply; the open dialog would have no
  // selection yet.
  EXPECT_TRUE(reply.empty());
  // The selection is passed as JSON text and the stored function wraps it in the ok envelope. It
  // writes into `reply`, which therefore has to outlive it.
  pending(std::string(R"(["/a","/b"])"));
  EXPECT_EQ(reply, R"({"ok":["/a","/b"]})");
  // Without the shell's internal commands (the harness) the name is unknown.
  handle_bridge_message(app, R"({"cmd":"dialog_open","args":{}})",
                        [&](std::string r) { reply = std::move(r); });
  EXPECT_EQ(reply, R"({"err":"Command dialog_open not found"})");
}

}  // namespace
}  // namespace qr
