#include "shell/run.h"

#include <gtk/gtk.h>
#include <keybinder.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "lib/app_setup.h"
#include "shell/embedded_assets.h"
#include "shell/gtk_app.h"
#include "shell/main_thread.h"
#include "shell/web_view.h"

namespace qr::shell {
namespace {

[[noreturn]] void fatal(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fatal: %s: %s\n", what, detail.c_str());
  std::fflush(stderr);
  _exit(101);
}

void set_window_icon(GtkWindow* window, std::span<const unsigned char> png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  }
  g_object_unref(loader);
}

void create_main_window(GtkApp& app, bool automation) {
  const WindowConfig& w = app.context().config.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  set_window_icon(GTK_WINDOW(window), app.context().assets.window_icon_png);
  WebKitWebView* view = create_main_view(app, automation);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  app.add_window(w.label, GTK_WINDOW(window), view);
  webkit_web_view_load_uri(view, kStartPage);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

bool automation_requested(int argc, char** argv) {
#ifdef QR_TEST_HOOKS
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
  return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#else
  return false;
#endif
}

}  // namespace

int run(int argc, char** argv) {
  bool automation = automation_requested(argc, argv);
  // The framework's defaults: GTK on the main thread, named after the package.
  g_set_prgname("orvane-redaction");
  gtk_init(&argc, &argv);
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

  create_main_window(*app, automation);
  if (auto ready = setup_app(*app, load_shortcut_preferences); !ready) {
    fatal("setting up the application failed", ready.error());
  }
  gtk_main();

  // Release the key grab before the process goes, so a new instance can take it at once.
  (void)app->shortcuts().unregister_all();
  int code = app->exit_code();
  std::fflush(stdout);
  std::fflush(stderr);
  // Command threads may still be inside a command; nothing of theirs needs tearing down.
  _exit(code);
}

}  // namespace qr::shell
