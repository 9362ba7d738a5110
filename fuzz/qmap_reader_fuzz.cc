// Mapping-file reader on arbitrary envelopes. An empty password stops before the key
// derivation, which keeps each run fast while the envelope and base64 paths are explored.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/qmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = qr::decrypt_qmap(text, "");
  (void)r;
  return 0;
}
