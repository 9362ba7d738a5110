// UTF-8 checks for the JSON reader's and writer's byte loops, so text is validated in the same
// pass that scans it.
#ifndef QR_DOMAIN_UTF8_SCAN_H_
#define QR_DOMAIN_UTF8_SCAN_H_

#include <cstddef>

namespace qr::json {

// Length of the valid UTF-8 sequence starting with a non-ASCII byte at `p` (`left` bytes
// available), or 0 if it is invalid (overlong, surrogate, beyond U+10FFFF, truncated).
inline std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
  const unsigned c = p[0];
  auto cont = [&](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;
    if (c == 0xED && p[1] > 0x9F) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;
    if (c == 0xF4 && p[1] > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// The length of the character at `p` (`left` bytes available) when a JSON string holds it
// unescaped, or 0 for a quote, backslash, control character or invalid UTF-8. The three-byte
// characters that any two continuation bytes complete (lead bytes E1–EC, EE–EF), nearly all of
// Chinese text, are read before the full check.
inline std::size_t plain_char_length(const unsigned char* p, std::size_t left) {
  const unsigned c = p[0];
  if (c < 0x80) return c < 0x20 || c == '"' || c == '\\' ? 0 : 1;
  if (c >= 0xE1 && c <= 0xEF && c != 0xED && left >= 3 && (p[1] & 0xC0) == 0x80 &&
      (p[2] & 0xC0) == 0x80) {
    return 3;
  }
  return utf8_sequence_length(p, left);
}

// The end of the stretch of `p[0, n)` starting at `i` (a character boundary) that a JSON
// string holds unescaped: the first quote, backslash, control character (all below 0x80) or
// first byte of an invalid UTF-8 sequence (0x80 and above), or `n`.
std::size_t plain_run_end(const unsigned char* p, std::size_t i, std::size_t n);

// plain_run_end(p, 0, n), with a text shorter than sixteen bytes read in place: a reply holds
// some hundred thousand such texts (tokens, originals, the text between them), and for them
// the call and the sixteen-byte set-up cost more than the bytes.
inline std::size_t plain_prefix_end(const unsigned char* p, std::size_t n) {
  if (n >= 16) return plain_run_end(p, 0, n);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t len = plain_char_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

}  // namespace qr::json

#endif  // QR_DOMAIN_UTF8_SCAN_H_
