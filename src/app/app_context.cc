/*
 * Builds the application context and looks up page files in the embedded table.
 * build_context_on_thread hands a ThreadJob on its own stack to context_thread_main, which runs
 * the builder and stores the result there; joining before the return keeps the job alive long
 * enough and makes the result readable. resolve_asset works on the file table alone and needs no
 * context.
 */
#include "app/app_context.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/message.h"

namespace qr {
namespace {

struct ThreadJob {
  const EmbeddedAssets* assets;
  const ContextBuilder* build;
  std::optional<AppContext> out;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  Result<AppContext> ctx = Err("");
  // An exception leaving a pthread start routine would end in std::terminate, so it becomes an
  // ordinary failure and takes the exit below.
  try {
    ctx = (*job->build)(*job->assets);
  } catch (...) {
    ctx = Err("exception");
  }
  if (!ctx) {
    std::fputs("fatal: the generated application context failed while it was being created\n",
               stderr);
    // _exit runs no atexit handlers and flushes no stdio buffers, so the message is flushed first.
    std::fflush(stderr);
    _exit(101);
  }
  job->out = std::move(*ctx);
  return nullptr;
}

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const auto& f : files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

}  // namespace

Result<AppContext> build_app_context(const EmbeddedAssets& assets) {
  auto config = build_app_config();
  if (!config) return Err(config.error());
  AppContext ctx{.config = std::move(*config), .assets = assets, .page_csp = {}};
  ctx.page_csp = ctx.config.csp + "; script-src 'self'";
  if (!assets.inline_script_hashes.empty()) {
    // Sources of one directive are separated by spaces: script-src 'self' 'sha256-…'.
    ctx.page_csp += " ";
    ctx.page_csp += assets.inline_script_hashes;
  }
  return ctx;
}

AppContext build_context_on_thread(const EmbeddedAssets& assets, const ContextBuilder& build) {
  ThreadJob job{.assets = &assets, .build = &build, .out = std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "fatal: unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::abort();
  }
  pthread_setname_np(thread, "app-context-gen");
  pthread_join(thread, nullptr);
  // The result is present here, since a failed build ends the process before the join can return.
  return std::move(*job.out);
}

const EmbeddedFile* resolve_asset(std::span<const EmbeddedFile> files, std::string_view path) {
  std::string p = percent_decode(path);
  std::string_view v = p;
  if (!v.empty() && v.front() == '/') v.remove_prefix(1);
  // For "/" nothing is left after the first strip, hence the second emptiness test. "/docs/"
  // becomes "docs" and tries "/docs", "/docs.html" and "/docs/index.html".
  if (!v.empty() && v.back() == '/') v.remove_suffix(1);
  std::string base = v.empty() ? std::string("/index.html") : "/" + std::string(v);
  for (const std::string& candidate : {base, base + ".html", base + "/index.html"}) {
    if (const auto* f = find_file(files, candidate)) return f;
  }
  return find_file(files, "/index.html");
}

}  // namespace qr
