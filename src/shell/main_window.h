// The window "main": title, a size that fits the monitor's work area, the application icons and
// the web view with the page.
#ifndef QR_SHELL_MAIN_WINDOW_H_
#define QR_SHELL_MAIN_WINDOW_H_

#include <string>

namespace qr::shell {

class GtkApp;

// Creates, registers and shows the window. `automation` lets a WebDriver session control the
// view (test builds only); `executable` is the program as started (create_main_view).
void create_main_window(GtkApp& app, bool automation, const std::string& executable);

}  // namespace qr::shell

#endif  // QR_SHELL_MAIN_WINDOW_H_
