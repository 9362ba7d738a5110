// When the user launched the application, as a window manager's focus rules want it: the time a
// second launch's startup id carries, else the moment its request arrives. Apart from the rest of
// the shell because the X11 headers it needs define names (Status, None, …) that clash with ours.
#ifndef QR_SHELL_LAUNCH_TIME_H_
#define QR_SHELL_LAUNCH_TIME_H_

#include <gtk/gtk.h>

#include <string_view>

namespace qr::shell {

// The time after "_TIME" in a startup id ("kde-launch-42_TIME123456"), or 0 when it has none.
guint32 time_in_startup_id(std::string_view startup_id);

// The startup id's time; else, on X11, the server's clock now (the request has just arrived), read
// through `window`, which must be realized; else GDK_CURRENT_TIME.
guint32 launch_time(GtkWindow* window, std::string_view startup_id);

}  // namespace qr::shell

#endif  // QR_SHELL_LAUNCH_TIME_H_
