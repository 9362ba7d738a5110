#include "shell/run.h"

#include <gtk/gtk.h>
#include <keybinder.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_setup.h"
#include "lib/single_instance.h"
#include "settings/app_data_dir.h"
#include "shell/embedded_assets.h"
#include "shell/gtk_app.h"
#include "shell/js_heaps.h"
#include "shell/launch_server.h"
#include "shell/main_thread.h"
#include "shell/main_window.h"
#include "shell/webkit_heap.h"

extern char** environ;

namespace qr::shell {
namespace {

constexpr const char* kWindowClass = "orvane-redaction";

// How long a second launch waits for the running window to answer: long enough for one that is
// still starting (its context and page load first) or ending (and about to free the folder).
constexpr std::chrono::milliseconds kLaunchPatience{15000};

[[noreturn]] void fatal(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fatal: %s: %s\n", what, detail.c_str());
  std::fflush(stderr);
  _exit(101);
}

// The program as it was started. After an update has replaced the file, /proc/self/exe names the
// deleted one, so the path is taken before anything can replace it.
std::string own_executable() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void start_in_new_session(gpointer) { setsid(); }

// Starts the (updated) application again with the original arguments, detached from this one.
void start_again(const std::string& executable, int argc, char** argv) {
  if (executable.empty()) return;
  std::vector<char*> args;
  args.push_back(const_cast<char*>(executable.c_str()));
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, start_in_new_session, nullptr,
                     nullptr, &error)) {
    std::fprintf(stderr, "restart failed: %s\n", error->message);
    g_error_free(error);
  }
}

// A WebDriver session starts the program with --automation and tells it where to connect in
// WEBKIT_INSPECTOR_SERVER; only a test build listens to that.
bool automation_requested(int argc, char** argv) {
#ifdef QR_TEST_HOOKS
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    }
  }
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

// WebKit opens a remote inspector when a WEBKIT_INSPECTOR_* variable asks for one, developer
// extras or not, and lists the page there: any local process could then call the page commands
// through it. The variables are removed before WebKit or any thread starts, so neither this
// process nor its WebKit processes see them; a test build under WebDriver keeps the one its
// driver connects through.
void drop_inspector_variables(bool automation) {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (!text.starts_with("WEBKIT_INSPECTOR")) continue;
    std::string name(text.substr(0, text.find('=')));
    if (automation && name == "WEBKIT_INSPECTOR_SERVER") continue;
    names.push_back(std::move(name));
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

}  // namespace

int run(int argc, char** argv) {
  const std::string executable = own_executable();
  bool automation = automation_requested(argc, argv);
  drop_inspector_variables(automation);
  // One window per data folder: a second launch hands its request to the running window and ends
  // here, before it opens the display or starts a thread.
  InstanceClaim instance =
      claim_instance(default_app_data_dir(), launch_request_from_environment(), kLaunchPatience);
  if (instance.kind == InstanceClaim::Kind::handed_over) return 0;
  if (instance.kind == InstanceClaim::Kind::alone) {
    std::fprintf(stderr, "opening a window of its own: %s\n", instance.why.c_str());
  }
  // The framework's defaults: GTK on the main thread, named after the package. The name is also
  // the window class (WM_CLASS on X11, the app id on Wayland) that the desktop entry's
  // StartupWMClass names, so the desktop shell ties the window to the entry and its icon.
  g_set_prgname(kWindowClass);
  // A download whose server hangs up must end in an error, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  collect_js_heaps_on_one_thread();  // before WebKit starts here or in the page (js_heaps.h)
  gtk_init(&argc, &argv);
  keep_webkit_freed_memory();  // this process's share of the page's replies (webkit_heap.h)
  gdk_set_program_class(kWindowClass);  // after gtk_init, which derives a capitalised one
  remember_main_thread();
  g_set_application_name("栖砚文档脱敏专家");

  // The plug-ins, in their order: the open dialog (GtkFileChooserNative, nothing to set up),
  // the updater (configured from the context when it is built), process control, the
  // clipboard (GTK), and the global shortcuts with nothing registered yet.
  keybinder_init();
  // Raw matching: the key's code and the exact modifier set. keybinder's default "cooked"
  // matching lets the layout consume Shift, so no Shift+letter combination (the default
  // Alt+Shift+R among them) would ever reach the handler although its keys stay grabbed.
  keybinder_set_use_cooked_accelerators(FALSE);

  // The setup hook and the command dispatcher are installed below: setup_app runs once the
  // window exists, and the bridge of the view hands every page command to the dispatcher.
  AppContext context = build_context_on_thread(embedded_assets(), build_app_context);
  static auto* app = new GtkApp(std::move(context));  // lives until the process ends

  create_main_window(*app, automation, executable);
  if (auto ready = setup_app(*app, load_shortcut_preferences); !ready) {
    fatal("setting up the application failed", ready.error());
  }
  if (instance.primary && instance.primary->listen_fd() >= 0) {
    serve_launches(*app, instance.primary->listen_fd());
  }
  gtk_main();

  // Release the key grab before the process goes, so a new instance can take it at once. A grab
  // that will not release goes with the process anyway.
  (void)app->shortcuts().unregister_all();
  int code = app->exit_code();
  if (app->restart_requested()) {
    // The new instance must find the grab, the panel icon and the window gone.
    app->indicator_tray().release();
    app->hide_windows();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // The new process must find the data folder free, or it would hand itself over to this one.
    if (instance.primary) instance.primary->release();
    start_again(executable, argc, argv);
  }
  // A launch from now on starts a window of its own rather than wait for this one to go.
  if (instance.primary) instance.primary->release();
  std::fflush(stdout);
  std::fflush(stderr);
  // Command threads may still be inside a command; nothing of theirs needs tearing down.
  _exit(code);
}

}  // namespace qr::shell
