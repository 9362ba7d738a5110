#include "shell/main_window.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "shell/gtk_app.h"
#include "shell/web_view.h"

namespace qr::shell {
namespace {

// The configured length where the room holds it, else the room, never below the minimum.
int fit(int wanted, int minimum, int room) { return std::max(minimum, std::min(wanted, room)); }

GdkRectangle work_area(GdkMonitor* monitor) {
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

GdkMonitor* likely_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary != nullptr ? primary : gdk_display_get_monitor(display, 0);
}

// Only once the window is mapped are its monitor and the window manager's frame known: shrink
// the window so that the frame, title bar included, stays inside the work area.
gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  const auto* w = static_cast<const WindowConfig*>(data);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&on_first_map), data);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk_window);
  GdkRectangle area = work_area(monitor);
  if (area.width <= 0 || area.height <= 0) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  int extra_w = std::max(0, frame.width - width), extra_h = std::max(0, frame.height - height);
  int fit_w = fit(w->width, w->min_width, area.width - extra_w);
  int fit_h = fit(w->height, w->min_height, area.height - extra_h);
  if (fit_w != width || fit_h != height) gtk_window_resize(GTK_WINDOW(widget), fit_w, fit_h);
  return FALSE;
}

void set_window_icons(GtkWindow* window,
                      std::span<const std::span<const unsigned char>> icon_pngs) {
  GList* icons = nullptr;
  for (auto png : icon_pngs) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) continue;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
        icons = g_list_append(icons, g_object_ref(icon));
      }
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (icons != nullptr) gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

void create_main_window(GtkApp& app, bool automation, const std::string& executable) {
  const WindowConfig& w = app.context().config.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
  // 1320 x 840 overflows 1280 x 800 and 1366 x 768 screens: start from the work area of the
  // monitor the window will most likely open on; the first map corrects for the frame.
  GdkRectangle area = work_area(likely_monitor());
  int width = area.width > 0 ? fit(w.width, w.min_width, area.width) : w.width;
  int height = area.height > 0 ? fit(w.height, w.min_height, area.height) : w.height;
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  g_signal_connect(window, "map-event", G_CALLBACK(&on_first_map), const_cast<WindowConfig*>(&w));
  set_window_icons(GTK_WINDOW(window), app.context().assets.window_icon_pngs);
  WebKitWebView* view = create_main_view(app, automation, executable);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  app.add_window(w.label, GTK_WINDOW(window), view);
  webkit_web_view_load_uri(view, kStartPage);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace qr::shell
