/*
 * Dates a launch for the window manager. A nonzero time in the startup id wins, then the X
 * server's clock if the window is on X11, and GDK_CURRENT_TIME is the last resort.
 */
#include "shell/launch_time.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <charconv>
#include <system_error>

namespace qr::shell {

guint32 time_in_startup_id(std::string_view startup_id) {
  const auto at = startup_id.rfind("_TIME");
  if (at == std::string_view::npos) return 0;
  const std::string_view digits = startup_id.substr(at + 5);
  guint32 time = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  // The digits must run to the end and fit 32 bits: "_TIME12x" and "_TIME4294967296" both give 0.
  return ec == std::errc() && end == digits.data() + digits.size() ? time : 0;
}

guint32 launch_time(GtkWindow* window, std::string_view startup_id) {
  if (const guint32 time = time_in_startup_id(startup_id); time != 0) return time;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    return gdk_x11_get_server_time(gdk_window);
  }
#else
  (void)window;
#endif
  return GDK_CURRENT_TIME;
}

}  // namespace qr::shell
