// The byte-at-a-time form of json::plain_run_end, kept as the reference the vectorised scan is
// checked against (unit test and fuzz target).
#ifndef QR_TESTS_SUPPORT_PLAIN_RUN_ORACLE_H_
#define QR_TESTS_SUPPORT_PLAIN_RUN_ORACLE_H_

#include <cstddef>

#include "domain/utf8_scan.h"

namespace qr::testing {

inline std::size_t plain_run_end_oracle(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return i;
      ++i;
    } else {
      const std::size_t len = json::utf8_sequence_length(p + i, n - i);
      if (len == 0) return i;
      i += len;
    }
  }
  return n;
}

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_PLAIN_RUN_ORACLE_H_
