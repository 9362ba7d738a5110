// WebKit's heaps, in the window's process and in the web process that runs the page, keep the
// memory they free while someone types.
//
// Every keystroke of a live redaction or restore carries a reply of up to a few megabytes from
// the window's process into the page as one JavaScript string, which the page then decodes into
// as many objects. WebKit's allocator gives a page it has emptied back to the system 300 ms later,
// less than the pause between two keys, so the next keystroke touches fresh pages and pays a page
// fault for each. On a virtual machine that made carrying a 738,000-character reply across the
// two processes and decoding it take about half as long again (bench/README.md, "WebKit's
// heaps"). An emptied page now stays 10 s: the pages of one keystroke serve the next, and go
// back to the system once the typing stops. WebKit still releases memory when the system reports
// memory pressure, and its isolated heaps and caged JavaScript heap stay as they are.
//
// The setting is WebKit's own (`pas_scavenger_max_epoch_delta` of its allocator), which its public
// API does not offer: it is looked up by name at run time and changed only when it holds the value
// WebKit is known to ship, so another WebKit keeps its own and nothing else changes.
//
// `keep_webkit_freed_memory` may be called from any thread, once per process. In the web process
// the extension built from src/shell/web_process/ calls it.
#ifndef QR_SHELL_WEBKIT_HEAP_H_
#define QR_SHELL_WEBKIT_HEAP_H_

namespace qr::shell {

// Lets WebKit's allocator in this process keep an emptied page 10 s; false when this process has
// no WebKit loaded or its WebKit has no such setting or another value in it.
bool keep_webkit_freed_memory();

}  // namespace qr::shell

#endif  // QR_SHELL_WEBKIT_HEAP_H_
