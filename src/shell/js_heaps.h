// The JavaScript heaps of the window's process and of the web process that runs the page are
// collected on one thread.
//
// WebKit keeps a JavaScript heap in the window's process too: each message the page posts to the
// bridge arrives in it as one string, and each reply leaves from it as another. That heap stays
// tiny and is collected whenever about a megabyte has passed through, which a live redaction of a
// long document does on nearly every key, right as the keystroke's request arrives. The page's
// heap, a few megabytes, is collected every second key or so while the reply is decoded and drawn.
// JavaScriptCore marks a heap with one thread per processor; for heaps this small, waking the
// other threads (and, on a virtual machine, the cross-processor flushes that come with them) costs
// more than the marking they share. With one thread a collection held the window's main thread
// about a fifth as long, and the page's about half as long (bench/README.md, "The JavaScript
// heaps").
//
// JavaScriptCore reads the setting from the environment (`JSC_numberOfGCMarkers`) when it starts
// in a process, and the web processes WebKit starts inherit this process's environment, so it
// reaches the page's process before anything runs there (set from the web process extension, it
// would depend on WebKit not having frozen its configuration yet). A value already set (a
// developer's) is kept. Programs this process starts inherit it as well; it changes nothing but
// the marking of a JavaScriptCore heap.
//
// `collect_js_heaps_on_one_thread` runs once, on the main thread, before WebKit starts in this
// process (before `gtk_init`) and while no other thread reads the environment.
#ifndef QR_SHELL_JS_HEAPS_H_
#define QR_SHELL_JS_HEAPS_H_

namespace qr::shell {

// The name of JavaScriptCore's setting in the environment.
inline constexpr const char* kJsMarkersVariable = "JSC_numberOfGCMarkers";

// False when the environment could not be changed.
bool collect_js_heaps_on_one_thread();

}  // namespace qr::shell

#endif  // QR_SHELL_JS_HEAPS_H_
