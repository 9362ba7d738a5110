// The application context: the compiled-in configuration together with the embedded page
// files, built once at start-up on a thread of its own and read-only afterwards.
#ifndef QR_APP_APP_CONTEXT_H_
#define QR_APP_APP_CONTEXT_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/app_config.h"
#include "base/result.h"
#include "base/text.h"

namespace qr {

// One file of the built front end, brotli-compressed at build time.
struct EmbeddedFile {
  std::string_view path;  // absolute, e.g. "/index.html"
  std::string_view mime;
  const unsigned char* data;
  std::size_t size;
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;
  // The policy sources of the page's inline scripts, computed from the page as built, e.g.
  // "'sha256-…'"; empty when the page has none.
  std::string_view inline_script_hashes;
  // The 32 x 32 application icon (PNG); empty when the build has none.
  std::span<const unsigned char> window_icon_png;
  // Every size of the application icon (PNG) for the window's icon list, the 32 x 32 one first.
  std::span<const std::span<const unsigned char>> window_icon_pngs;
};

struct AppContext {
  AppConfig config;
  EmbeddedAssets assets;
  std::string page_csp;  // the policy sent with every served page
};

Result<AppContext> build_app_context(const EmbeddedAssets& assets);

using ContextBuilder = std::function<Result<AppContext>(const EmbeddedAssets&)>;

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `build` on a new thread with an 8 MiB stack and waits for it. A failed build writes one
// line to standard error and ends the process with status 101; a thread that cannot be started
// is fatal as well.
AppContext build_context_on_thread(const EmbeddedAssets& assets, const ContextBuilder& build);

// Finds the embedded file for a request path: the decoded path without one leading and one
// trailing "/" ("" means "index.html"), then with ".html", then with "/index.html", and at last
// "/index.html" itself. Null only when the table has no page at all.
const EmbeddedFile* resolve_asset(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace qr

#endif  // QR_APP_APP_CONTEXT_H_
