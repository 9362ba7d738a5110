// Running work on the GTK main thread from any thread.
#ifndef QR_SHELL_MAIN_THREAD_H_
#define QR_SHELL_MAIN_THREAD_H_

#include <functional>

namespace qr::shell {

// Must be called once on the main thread before the others are used.
void remember_main_thread();
bool on_main_thread();

// Queues `fn` to run on the main loop; returns at once.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for it. Runs it inline when called there.
void run_on_main_and_wait(const std::function<void()>& fn);

}  // namespace qr::shell

#endif  // QR_SHELL_MAIN_THREAD_H_
