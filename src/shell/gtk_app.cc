/*
 * Carries out the application handle's requests through GTK, keybinder and the tray indicator.
 * Clipboard and shortcut calls run their GTK part on the main thread and wait for it, while
 * events, exit and restart are handed over without waiting. Window and tray methods touch GTK
 * directly and so belong on the main thread. Two maps, label to handle and widget to label, are
 * filled together and emptied together when a window is destroyed. Exit and restart leave their
 * outcome in fields, to be read once the main loop has ended.
 */
#include "shell/gtk_app.h"

#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "app/shortcut.h"
#include "base/os_error.h"
#include "base/text.h"
#include "commands/app_commands.h"
#include "shell/launch_time.h"
#include "shell/main_thread.h"
#include "shell/web_view.h"

namespace qr::shell {

Status GtkWindowHandle::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return Ok();
}

Status GtkWindowHandle::unminimize() {
  gtk_window_deiconify(window_);
  return Ok();
}

Status GtkWindowHandle::set_focus() {
  // Outside an event handler this time is GDK_CURRENT_TIME, which gives the window manager no user
  // action to go by.
  gtk_window_present_with_time(window_, gtk_get_current_event_time());
  return Ok();
}

void GtkWindowHandle::present_for_launch(const std::string& startup_id) {
  // Before presenting: GTK passes the id to the window manager (and, on Wayland, uses it as the
  // activation token), ends the launcher's startup notification and takes the user time from it.
  if (!startup_id.empty() && g_utf8_validate(startup_id.c_str(), -1, nullptr)) {
    // An id that is empty or not UTF-8 is not handed to GTK; the window is still presented below.
    gtk_window_set_startup_id(window_, startup_id.c_str());
  }
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  // Has to follow the show: launch_time may read the X server's clock through the GDK window,
  // which exists only once the widget is realized.
  gtk_window_present_with_time(window_, launch_time(window_, startup_id));
}

// The clipboard is read through GTK's asynchronous request, so the main loop never nests; the
// command worker waits for the answer.
Result<std::string> GtkClipboardComponent::read_text() {
  // Waiting here on the main thread would block the very loop that has to deliver the answer.
  if (on_main_thread()) return Err("剪贴板只能在命令线程读取");
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto answer = std::make_shared<std::promise<Result<std::string>>>();
  auto future = answer->get_future();
  post_to_main([answer] {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(
        cb,
        [](GtkClipboard*, const gchar* text, gpointer data) {
          auto* p = static_cast<std::shared_ptr<std::promise<Result<std::string>>>*>(data);
          if (text == nullptr) {
            (*p)->set_value(Err("剪贴板为空或不含文本"));
          } else {
            (*p)->set_value(std::string(text));
          }
          // Frees the heap-held pointer passed as user data; the promise itself lives until its
          // last holder lets go.
          delete p;
        },
        new std::shared_ptr<std::promise<Result<std::string>>>(answer));
  });
  // Waits without a time limit, so the main loop must be running.
  return future.get();
}

Status GtkClipboardComponent::write_text(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return Err("文本不是有效的 UTF-8");
  }
  // Capturing by reference works because the call returns only after the lambda has run.
  run_on_main_and_wait([&] {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
    // Lets a running clipboard manager keep the text after this program ends.
    gtk_clipboard_store(cb);
  });
  return Ok();
}

void KeybinderShortcuts::on_key(const char*, void* self) {
  auto* me = static_cast<KeybinderShortcuts*>(self);
  // keybinder reports presses only, which is all the shortcut acts on.
  if (me->handler_) me->handler_(ShortcutState::kPressed);
}

Status KeybinderShortcuts::unregister_all() {
  run_on_main_and_wait([&] {
    if (bound_) keybinder_unbind_all(bound_->c_str());
    bound_.reset();
    handler_ = nullptr;
  });
  return Ok();
}

Status KeybinderShortcuts::register_shortcut(const Shortcut& shortcut,
                                             std::function<void(ShortcutState)> handler) {
  bool ok = false;
  run_on_main_and_wait([&] {
    // Leaves ok false, so an unsupported display gives the same error as a refused binding.
    if (!keybinder_supported()) return;
    std::string accel = gtk_accelerator(shortcut);
    // Stored before binding because on_key finds the handler through this object, which must
    // therefore outlive the binding.
    handler_ = std::move(handler);
    ok = keybinder_bind(accel.c_str(), &KeybinderShortcuts::on_key, this);
    if (ok) {
      bound_ = accel;
    } else {
      handler_ = nullptr;
    }
  });
  if (!ok) return Err("该快捷键无法注册");
  return Ok();
}

void IndicatorTray::on_activate(GtkMenuItem* item, gpointer self) {
  auto* me = static_cast<IndicatorTray*>(self);
  // The string belongs to the menu item; a handler that keeps the id must copy it.
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qr-id"));
  if (me->on_event_ && id != nullptr) me->on_event_(id);
}

Status IndicatorTray::create_menu(std::span<const TrayEntry> entries) {
  menu_ = gtk_menu_new();
  if (menu_ == nullptr) return Err("无法创建托盘菜单");
  // A new widget's reference is floating; sinking it makes the tray an owner until the indicator
  // gets the menu.
  g_object_ref_sink(menu_);
  for (const auto& e : entries) {
    GtkWidget* item = nullptr;
    // An empty id marks a separator, and the entry's text is then ignored.
    if (e.id.empty()) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(std::string(e.text).c_str());
      if (item == nullptr) return Err("无法创建托盘菜单项");
      // The entries are only borrowed, so the item gets its own copy of the id, freed along with
      // the item.
      g_object_set_data_full(G_OBJECT(item), "qr-id", g_strdup(std::string(e.id).c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(&IndicatorTray::on_activate), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);
  return Ok();
}

// Call after create_menu, whose menu is attached here. Until the callback is stored, menu clicks
// do nothing.
Status IndicatorTray::build_icon(std::string_view tooltip, std::span<const unsigned char> icon_png,
                                 std::function<void(std::string_view id)> on_menu_event) {
  on_event_ = std::move(on_menu_event);
  // The indicator takes its image from a file: a private folder under the runtime directory.
  std::string dir = std::string(g_get_user_runtime_dir()) + "/qiyan-redaction";
  const char* icon_name = "qiyan-redaction-tray";
  if (!icon_png.empty()) {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return Err(os_error_text(errno));
    // Creating a folder that already exists leaves its mode as it was, so the mode is set
    // separately.
    chmod(dir.c_str(), 0700);
    std::string file = dir + "/" + icon_name + ".png";
    GError* error = nullptr;
    if (!g_file_set_contents(file.c_str(), reinterpret_cast<const char*>(icon_png.data()),
                             static_cast<gssize>(icon_png.size()), &error)) {
      std::string text = error->message;
      g_error_free(error);
      return Err(text);
    }
  }
  AppIndicator* indicator = app_indicator_new(
      "qiyan-redaction", icon_png.empty() ? "application-x-executable" : icon_name,
      APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) return Err("无法创建托盘图标");
  // The icon is looked up by name in this folder, so the file written above has to be icon_name
  // plus ".png".
  if (!icon_png.empty()) app_indicator_set_icon_theme_path(indicator, dir.c_str());
  app_indicator_set_title(indicator, std::string(tooltip).c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu_));
  // A new indicator starts out passive, which keeps it hidden.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = indicator;
  return Ok();
}

void IndicatorTray::release() {
  // Makes a second call, or one before any icon was built, do nothing.
  if (indicator_ == nullptr) return;
  auto* indicator = static_cast<AppIndicator*>(indicator_);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator);
  indicator_ = nullptr;
}

// The map owns the handle: the pointer is valid only until that window is destroyed.
WindowHandle* GtkApp::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Status GtkApp::emit(std::string_view event, std::string payload_json) {
  if (!is_valid_utf8(payload_json)) payload_json = utf8_lossy(payload_json);
  post_to_main([this, name = std::string(event), payload = std::move(payload_json)] {
    // Tested when the event is delivered, since the window may have gone after emit returned Ok;
    // the event is then dropped.
    if (view_ != nullptr) send_event(view_, name, payload);
  });
  return Ok();
}

void GtkApp::exit(int code) {
  post_to_main([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

void GtkApp::restart() {
  post_to_main([this] {
    exit_code_ = 0;
    restart_ = true;
    gtk_main_quit();
  });
}

void GtkApp::present_for_launch(const std::string& startup_id) {
  auto it = windows_.find(kMainWindow);
  if (it != windows_.end()) it->second->present_for_launch(startup_id);
}

void GtkApp::hide_windows() {
  // Hiding does not destroy a window, so the map is not changed during the loop.
  for (const auto& [widget, label] : labels_) gtk_widget_hide(widget);
}

// Nothing joins the thread: the job must own or outlive what it uses, and an exception escaping it
// terminates the process.
void GtkApp::run_task(std::function<void()> job) { std::thread(std::move(job)).detach(); }

void GtkApp::add_window(std::string label, GtkWindow* window, WebKitWebView* view) {
  windows_[label] = std::make_unique<GtkWindowHandle>(window);
  labels_[GTK_WIDGET(window)] = label;
  // A window without a page leaves the current view in place.
  if (view != nullptr) view_ = view;
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkApp::on_window_destroy), this);
}

void GtkApp::on_window_destroy(GtkWidget* widget, gpointer self) {
  auto* me = static_cast<GtkApp*>(self);
  auto it = me->labels_.find(widget);
  if (it == me->labels_.end()) return;
  if (it->second == "main") me->view_ = nullptr;
  // Comes before the labels_ erase, which destroys the label used as the key here.
  me->windows_.erase(it->second);
  me->labels_.erase(it);
  if (me->windows_.empty()) gtk_main_quit();
}

}  // namespace qr::shell
