// Checks the vectorised scan for the end of unescaped JSON string text against the byte loop it
// replaces, from every character boundary the byte loop reaches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../tests/support/plain_run_oracle.h"
#include "domain/utf8_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    const std::size_t fast = qr::json::plain_run_end(data, i, size);
    const std::size_t slow = qr::testing::plain_run_end_oracle(data, i, size);
    if (fast != slow) std::abort();
    i = slow + 1;  // past the stopping byte: the next run starts there or is refused at once
    while (i < size && (data[i] & 0xC0) == 0x80) ++i;
  }
  return 0;
}
