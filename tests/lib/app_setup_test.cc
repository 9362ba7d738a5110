/*
 * Exercises the start-up code against an in-memory application: shortcut parsing and registration,
 * tray menu ids, and the set-up that joins them. Apart from the pure parsing test, a test builds a
 * FakeApp, calls one function and compares what the fake recorded with the expected logs.
 * Callbacks handed over during registration stay in the fake, so a test fires a key press or a
 * menu click by calling them.
 */
#include "lib/app_setup.h"

#include <gtest/gtest.h>

#include "commands/app_commands.h"
#include "lib/fake_app.h"

namespace qr {
namespace {

using testing::FakeApp;

// Modifiers come out in a fixed order whatever order they were typed in: Super+Shift+PageDown
// becomes <Shift><Super>Page_Down. One key must follow them, so modifiers alone, an empty part or
// two letters are refused.
TEST(Shortcut, ParsesTheCombinationGrammar) {
  struct Case {
    const char* text;
    const char* accelerator;  // nullptr: does not parse
  } cases[] = {
      {"Alt+Shift+R", "<Alt><Shift>r"},
      {"alt+shift+r", "<Alt><Shift>r"},
      {"Ctrl+K", "<Control>k"},
      {"Control+Alt+F12", "<Control><Alt>F12"},
      {"Option+Space", "<Alt>space"},
      {"Super+Shift+PageDown", "<Shift><Super>Page_Down"},
      {"Cmd+1", "<Super>1"},
      {"Alt+/", "<Alt>slash"},
      {"Alt+KeyQ", "<Alt>q"},
      {"R", "r"},
      {"", nullptr},
      {"Alt+", nullptr},
      {"Foo+Bar", nullptr},
      {"Alt+Shift", nullptr},
      {"Alt++R", nullptr},
      {"Alt+F25", nullptr},
      {"Alt+F0", nullptr},
      {"Alt+RR", nullptr},
      {"Alt+中", nullptr},
  };
  for (const auto& c : cases) {
    auto s = parse_shortcut(c.text);
    if (c.accelerator == nullptr) {
      EXPECT_FALSE(s.has_value()) << c.text;
    } else {
      // ASSERT ends the test on a failed parse, because the next line dereferences the optional.
      ASSERT_TRUE(s.has_value()) << c.text;
      EXPECT_EQ(gtk_accelerator(*s), c.accelerator) << c.text;
    }
  }
}

// The old registration is dropped in every row, so disabled, blank and unparsable texts leave no
// shortcut behind. Trimming covers the ideographic space U+3000 as well as ASCII blanks.
TEST(SyncGlobalShortcut, RegistersAtMostOneTrimmedCombination) {
  struct Case {
    bool enabled;
    const char* text;
    std::vector<std::string> log;
  } cases[] = {
      {true, "Alt+Shift+R", {"unregister_all", "register <Alt><Shift>r"}},
      {true, "  Alt+Shift+R \u3000", {"unregister_all", "register <Alt><Shift>r"}},
      {false, "Alt+Shift+R", {"unregister_all"}},
      {true, "   ", {"unregister_all"}},
      {true, "", {"unregister_all"}},
      {true, "Foo+Bar", {"unregister_all"}},
      {true, "Ctrl+K", {"unregister_all", "register <Control>k"}},
  };
  for (const auto& c : cases) {
    FakeApp app;
    sync_global_shortcut(app, c.enabled, c.text);
    EXPECT_EQ(app.shortcuts_.log, c.log) << c.text;
  }
}

TEST(SyncGlobalShortcut, ARefusedRegistrationIsIgnored) {
  FakeApp app;
  app.shortcuts_.refuse = true;
  sync_global_shortcut(app, true, "Alt+Shift+R");
  EXPECT_EQ(app.events.size(), 0u);
  // The fake stores a handler only after accepting the registration, so it stays empty here.
  EXPECT_FALSE(app.shortcuts_.handler);
}

TEST(QuickRedactShortcut, OnePressReleasePairSendsOneEvent) {
  FakeApp app;
  sync_global_shortcut(app, true, "Alt+Shift+R");
  ASSERT_TRUE(app.shortcuts_.handler);
  app.shortcuts_.handler(ShortcutState::kPressed);
  app.shortcuts_.handler(ShortcutState::kReleased);
  // Only the press sends; an event on release would make this list two long. The quotes belong to
  // the payload, which is JSON text.
  EXPECT_EQ(app.events, std::vector<std::string>{"quick-clipboard-action \"redact\""});
}

TEST(TrayMenu, RoutesTheFourIdsAndIgnoresOthers) {
  struct Case {
    const char* id;
    bool has_window;
    std::vector<std::string> window_log;  // show/unminimize/focus, then "emit"
    std::vector<std::string> events;
    std::optional<int> exit_code;
  } cases[] = {
      {"tray_show", true, {"show", "unminimize", "focus"}, {}, {}},
      {"tray_show", false, {}, {}, {}},
      {"tray_quick_redact",
       true,
       {"show", "unminimize", "focus", "emit"},
       {"quick-clipboard-action \"redact\""},
       {}},
      {"tray_quick_restore",
       true,
       {"show", "unminimize", "focus", "emit"},
       {"quick-clipboard-action \"restore\""},
       {}},
      // The event is sent even when the window no longer exists.
      {"tray_quick_restore", false, {"emit"}, {"quick-clipboard-action \"restore\""}, {}},
      {"tray_quit", true, {}, {}, 0},
      {"tray_other", true, {}, {}, {}},
      {"TRAY_QUIT", true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    FakeApp app;
    app.has_window = c.has_window;
    handle_tray_menu_event(app, c.id);
    // The fake also writes "emit" into the window log, so this one comparison proves the window is
    // raised before the event goes out.
    EXPECT_EQ(app.window_log, c.window_log) << c.id;
    EXPECT_EQ(app.events, c.events) << c.id;
    EXPECT_EQ(app.exit_code, c.exit_code) << c.id;
  }
}

TEST(TrayMenu, FailedWindowRequestsDoNotStopTheNextOnes) {
  FakeApp app;
  app.main_window().fail = true;
  handle_tray_menu_event(app, "tray_quick_redact");
  EXPECT_EQ(app.window_log, (std::vector<std::string>{"show", "unminimize", "focus", "emit"}));
}

TEST(SetupApp, BuildsTheMenuThenTheIconThenTheShortcut) {
  FakeApp app;
  ASSERT_TRUE(setup_app(app, [] { return ShortcutPreferences{}; }));
  EXPECT_EQ(app.tray_.menu,
            (std::vector<std::string>{"打开主窗口", "剪贴板速脱", "剪贴板速还", "-", "退出"}));
  EXPECT_EQ(app.tray_.tooltip, "栖砚文档脱敏专家");
  EXPECT_EQ(app.shortcuts_.log,
            (std::vector<std::string>{"unregister_all", "register <Alt><Shift>r"}));
  // Calling the stored callback stands for a click and shows that set-up connected the icon to the
  // menu routing.
  app.tray_.on_event("tray_quit");
  EXPECT_EQ(app.exit_code, 0);
}

TEST(SetupApp, MenuFailureEndsStartUpButAMissingTrayIconDoesNot) {
  FakeApp broken_menu;
  broken_menu.tray_.fail_menu = true;
  auto r = setup_app(broken_menu, [] { return ShortcutPreferences{}; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "menu refused");

  FakeApp no_icon;
  no_icon.tray_.fail_icon = true;
  // Success is not enough here: the log below shows that set-up still reached the shortcut step
  // after the icon failed. With the shortcut disabled, that step only unregisters.
  ASSERT_TRUE(setup_app(no_icon, [] { return ShortcutPreferences{false, "Alt+Shift+R"}; }));
  EXPECT_EQ(no_icon.shortcuts_.log, std::vector<std::string>{"unregister_all"});
}

}  // namespace
}  // namespace qr
