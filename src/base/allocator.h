// How the process's allocator treats the memory it frees.
//
// A live redaction or restore allocates and frees a few megabytes on every keystroke (the request,
// the segment list, the reply). When the allocator hands freed pages back to the system, the next
// call touches fresh ones and pays a page fault for each: on a virtual machine a restore of
// 100,000 characters spent 15 ms in page faults for 1.5 ms of work, and the preview of every key
// waited for it. The heap therefore keeps what it frees and reuses it; the process stays at the
// size its largest job needed (about 7 MB more than before after a typing session).
//
// Call `keep_freed_memory` first thing in `main`, before any other thread starts. It does nothing
// in builds that keep the system allocator (sanitizer and fuzz builds).
#pragma once

#ifdef QR_MIMALLOC
#include <mimalloc.h>
#endif

namespace qr {

inline void keep_freed_memory() {
#ifdef QR_MIMALLOC
  mi_option_disable(mi_option_allow_decommit);
#endif
}

}  // namespace qr
