#include "shell/window_js_heap.h"

#include <jsc/jsc.h>

namespace qr::shell {

bool collect_window_heap_on_one_thread() {
  // The marking threads of a collection, this one included.
  return jsc_options_set_uint("numberOfGCMarkers", 1);
}

}  // namespace qr::shell
