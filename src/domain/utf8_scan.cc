#include "domain/utf8_scan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qr::json {

namespace {

// Sixteen bytes at a time while they hold only plain ASCII and the three-byte sequences of the
// Basic Multilingual Plane outside U+0000–U+0FFF and the surrogates (lead bytes E1–EC, EE–EF,
// which any two continuation bytes complete validly): Chinese text and its ASCII. Returns the
// place of a stopping ASCII byte when the window before it is such text; otherwise stops, at a
// character boundary, before a window holding anything else, which the caller steps over by
// hand.
std::size_t skip_common(const unsigned char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  auto splat = [](unsigned c) { return _mm_set1_epi8(static_cast<char>(c)); };
  const __m128i quote = splat('"'), backslash = splat('\\'), space = splat(0x20),
                cont_end = splat(0xC0), e0 = splat(0xE0), f0 = splat(0xF0), ed = splat(0xED);
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    // Signed compares: bytes from 0x80 up are negative, so "below 0x20" holds for them too and
    // is masked off.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
    const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(special)) & ~high;
    if (high == 0) {
      if (stop != 0) return i + static_cast<std::size_t>(__builtin_ctz(stop));
      i += 16;
      continue;
    }
    const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, cont_end)));
    const __m128i in_e1_ef = _mm_and_si128(_mm_cmpgt_epi8(v, e0), _mm_cmplt_epi8(v, f0));
    const unsigned lead = static_cast<unsigned>(_mm_movemask_epi8(in_e1_ef)) &
                          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ed)));
    const unsigned other = high & ~(cont | lead);
    // Every continuation byte is one of the two after a lead byte, and each of those that lies
    // in the window is one.
    const unsigned expected = (lead << 1) | (lead << 2);
    if (stop != 0) {
      // The run ends in this window: fine if every character before the stopping byte is
      // complete before it.
      const unsigned before = (stop & (0u - stop)) - 1;
      const unsigned lead_before = lead & before;
      const unsigned expected_before = (lead_before << 1) | (lead_before << 2);
      // (The second test also refuses a lead byte whose sequence runs into the stopping byte.)
      if ((other & before) == 0 && (cont & before) == expected_before) {
        return i + static_cast<std::size_t>(__builtin_ctz(stop));
      }
      break;
    }
    if (other != 0 || (expected & 0xFFFF) != cont) break;
    // A character whose last bytes lie past the window begins the next one.
    i += (lead & 0x4000) != 0 ? 14 : (lead & 0x8000) != 0 ? 15 : 16;
  }
#endif
  return i;
}

}  // namespace

std::size_t plain_run_end(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n) {
    i = skip_common(p, i, n);
    // By hand up to the end of the window the fast path stopped before (or of the text).
    const std::size_t window_end = std::min(n, i + 16);
    while (i < window_end) {
      const std::size_t len = plain_char_length(p + i, n - i);
      if (len == 0) return i;
      i += len;
    }
  }
  return n;
}

}  // namespace qr::json
