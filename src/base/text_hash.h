// A hash for short texts kept in open-addressing tables (originals, tokens): most are a name, a
// number or a token of at most sixteen bytes.
#ifndef QR_BASE_TEXT_HASH_H_
#define QR_BASE_TEXT_HASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qr {

// Up to sixteen bytes are read as two overlapping words, longer texts a word at a time;
// multiplied so that the low bits a table uses depend on every byte. Inline and cheaper than
// the library's byte hash behind a call.
inline std::size_t text_hash(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  auto word = [p](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, p + at, sizeof w);
    return w;
  };
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) mix(word(i));
    mix(word(n - 8));
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    mix(std::uint64_t{a} << 32 | b);
  } else if (n > 0) {
    mix(std::uint64_t{p[0]} << 16 | std::uint64_t{p[n / 2]} << 8 | p[n - 1]);
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace qr

#endif  // QR_BASE_TEXT_HASH_H_
