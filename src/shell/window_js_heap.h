// The JavaScript heap of the window's process, which holds the bridge's messages.
//
// The window's process runs no page, but WebKit keeps a JavaScript heap in it all the same: each
// message the page posts to the bridge arrives in it as one string, and each reply leaves from it
// as another. The heap stays tiny (the strings of a keystroke or two) and WebKit collects it
// whenever about a megabyte has passed through, which a live redaction of a long document does on
// nearly every key, right as the keystroke's request arrives. WebKit marks a heap with one thread
// per processor; for a heap this small, waking the other threads (and, on a virtual machine, the
// cross-processor flushes that come with them) costs far more than the marking they share. With
// one marking thread a collection holds the window's main thread about a fifth as long
// (bench/README.md, "The window's JavaScript heap").
//
// `collect_window_heap_on_one_thread` changes this process only; the page's heap, in the web
// process, keeps WebKit's defaults. Call it once, on the main thread, before WebKit makes its first
// JavaScript context in this process (before the first web view).
#ifndef QR_SHELL_WINDOW_JS_HEAP_H_
#define QR_SHELL_WINDOW_JS_HEAP_H_

namespace qr::shell {

// False when this WebKit has no such setting; the heap then keeps WebKit's own.
bool collect_window_heap_on_one_thread();

}  // namespace qr::shell

#endif  // QR_SHELL_WINDOW_JS_HEAP_H_
