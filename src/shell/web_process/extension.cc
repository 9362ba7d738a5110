// The application's extension of WebKit's web process, the process that runs the page. Its one
// job: the page's heap keeps the memory it frees while someone types (shell/webkit_heap.h).
#include <webkit2/webkit-web-extension.h>

#include "shell/webkit_heap.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  qr::shell::keep_webkit_freed_memory();
}
