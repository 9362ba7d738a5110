/*
 * Hands closures to GLib's default main context and remembers which thread is the main one. Until
 * that is recorded, the stored id matches no running thread.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <future>
#include <thread>

namespace qr::shell {
namespace {

std::thread::id& main_id() {
  static std::thread::id id;
  return id;
}

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

}  // namespace

void remember_main_thread() { main_id() = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_id(); }

void post_to_main(std::function<void()> fn) {
  // Runs the closure inline, before returning, when the calling thread already owns the main
  // context; otherwise the loop picks it up.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted,
                             new std::function<void()>(std::move(fn)), nullptr);
}

void run_on_main_and_wait(const std::function<void()>& fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  post_to_main([&] {
    fn();
    done.set_value();
  });
  finished.wait();
}

}  // namespace qr::shell
