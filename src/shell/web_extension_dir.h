// Where the window finds the extension it hands WebKit for the process that runs the page
// (src/shell/web_process/, src/shell/webkit_heap.h says what it does). Plain path work, no GUI.
#ifndef QR_SHELL_WEB_EXTENSION_DIR_H_
#define QR_SHELL_WEB_EXTENSION_DIR_H_

#include <filesystem>
#include <string_view>

namespace qr::shell {

// The folder of the web process extension for the program at `executable`: in an installed
// tree `<prefix>/<libdir>/orvane-redaction/web-process` beside `<prefix>/bin`, in a build tree
// `web-process` beside the program. Empty when neither exists, or when `executable` is not an
// absolute path (the program's own path could not be read); the page then runs without it.
std::filesystem::path web_process_extension_dir(const std::filesystem::path& executable,
                                                std::string_view libdir);

}  // namespace qr::shell

#endif  // QR_SHELL_WEB_EXTENSION_DIR_H_
