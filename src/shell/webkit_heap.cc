#include "shell/webkit_heap.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>

namespace qr::shell {

namespace {

// How long a page that WebKit's allocator has emptied stays with the process before its scavenger
// gives it back: 300 ms as WebKit ships (nanoseconds), shorter than a typist's pause between two
// keys. Ten seconds keep the pages of one keystroke's reply for the next while someone types and
// give them back once the typing stops.
constexpr const char* kEmptyPageLifetime = "pas_scavenger_max_epoch_delta";
constexpr std::uint64_t kWebKitsLifetimeNs = 300'000'000;
constexpr std::uint64_t kTypingLifetimeNs = 10'000'000'000;

}  // namespace

bool keep_webkit_freed_memory() {
  auto* lifetime = static_cast<std::uint64_t*>(dlsym(RTLD_DEFAULT, kEmptyPageLifetime));
  // Only the value WebKit is known to ship is changed: a WebKit that has given the setting
  // another type or unit keeps its own.
  if (lifetime == nullptr || *lifetime != kWebKitsLifetimeNs) return false;
  // The scavenger's thread may be reading it.
  std::atomic_ref<std::uint64_t>(*lifetime).store(kTypingLifetimeNs, std::memory_order_relaxed);
  return true;
}

}  // namespace qr::shell
