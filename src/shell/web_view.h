// The web view of the window "main": the embedded page served from the app:// scheme with its
// content-security policy, the command bridge, events into the page, the navigation lock and
// file drops caught before WebKit sees them.
#ifndef QR_SHELL_WEB_VIEW_H_
#define QR_SHELL_WEB_VIEW_H_

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace qr::shell {

class GtkApp;

inline constexpr const char* kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost/";
inline constexpr const char* kStartPage = "app://localhost/index.html";

// Whether a URI belongs to the application's own page.
bool is_page_uri(std::string_view uri);

// Builds the web context (scheme, data folders, the web process extension found beside
// `executable`) and the view. `automation` lets a WebDriver session control the view (test
// builds only).
WebKitWebView* create_main_view(GtkApp& app, bool automation, const std::string& executable);

// Calls window.__appEvent(name, payload) in the page; payload is JSON text. Main thread.
void send_event(WebKitWebView* view, const std::string& name, const std::string& payload_json);

}  // namespace qr::shell

#endif  // QR_SHELL_WEB_VIEW_H_
