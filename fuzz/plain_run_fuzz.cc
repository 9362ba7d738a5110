// Checks the vectorised scan for the end of unescaped JSON string text, and the in-place reading
// of short texts, against the byte loop they replace, from every character boundary the byte loop
// reaches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../tests/support/plain_run_oracle.h"
#include "domain/utf8_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The in-place reading of short texts, from the start.
  if (qr::json::plain_prefix_end(data, size) != qr::testing::plain_run_end_oracle(data, 0, size)) {
    std::abort();
  }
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
