/*
 * Turns the page's open request into a native GTK file chooser and the user's choice into a reply.
 * The command handler parses the arguments on the calling thread and passes the parsed options to
 * the main thread, which builds and shows the chooser without blocking. The reply function is
 * moved along with them, so the answer comes either at once, as an argument error, or later from
 * the response handler.
 */
#include "shell/dialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "base/message.h"
#include "lib/bridge.h"
#include "shell/gtk_app.h"
#include "shell/main_thread.h"

namespace qr::shell {
namespace {

// Heap state that crosses the signal as user data: open_dialog allocates it and on_response takes
// ownership.
struct PendingDialog {
  ReplyFn reply;
  bool multiple;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Stays empty for any response but accept, so a cancelled dialog still sends a reply.
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      // The caller owns both the strings and the list: each string is freed once copied, the nodes
      // after the loop.
      g_free(f->data);
    }
    g_slist_free(files);
  }
  pending->reply(open_dialog_answer(paths, pending->multiple));
  // Drops the reference gtk_file_chooser_native_new gave; no parent widget owns a native dialog.
  g_object_unref(dialog);
}

void open_dialog(GtkApp& app, OpenDialogOptions o, ReplyFn reply) {
  GtkWindow* parent = nullptr;
  if (WebKitWebView* view = app.web_view()) {
    parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  }
  std::string title = !o.title.empty() ? o.title : o.directory ? "选择文件夹" : "选择文件";
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.c_str(), parent,
      o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      o.directory ? "选择" : "打开", "取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (o.default_path) {
    // An existing folder is opened itself; for a file such as /a/b.txt the chooser opens /a with
    // b.txt selected.
    if (g_file_test(o.default_path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, o.default_path->c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, o.default_path->c_str());
    }
  }
  if (!o.directory) {
    for (const auto& f : o.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& ext : f.extensions) {
        gtk_file_filter_add_pattern(filter, case_insensitive_glob(ext).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  auto* pending = new PendingDialog{std::move(reply), o.multiple};
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

bool handle_dialog_command(GtkApp& app, std::string_view name, const nlohmann::json& args,
                           ReplyFn& reply) {
  // The reply is not moved from here, so the caller can still use it.
  if (name != kDialogOpenCommand) return false;
  auto options = read_open_dialog_options(args);
  if (!options) {
    reply(Err(message("invalid args `options` for command `{}`: {}", name, options.error())));
    return true;
  }
  post_to_main([&app, o = std::move(*options), reply = std::move(reply)]() mutable {
    open_dialog(app, std::move(o), std::move(reply));
  });
  return true;
}

}  // namespace qr::shell
