#include "shell/js_heaps.h"

#include <cstdlib>

namespace qr::shell {

bool collect_js_heaps_on_one_thread() {
  // The marking threads of a collection, the collecting one included; 0: keep a value set before.
  return setenv(kJsMarkersVariable, "1", 0) == 0;
}

}  // namespace qr::shell
