#include "redactor/rules/full_width.h"

#include <algorithm>
#include <cstring>

namespace qr {

namespace {

// The ASCII byte of the full-width digit or letter whose UTF-8 form starts at `p` (three bytes
// readable), or 0. Full-width digits and capitals are EF BC 90–99 and EF BC A1–BA, small letters
// EF BD 81–9A; each is its ASCII form plus 0xFEE0.
char ascii_of(const unsigned char* p) {
  if (p[0] != 0xEF) return 0;
  if (p[1] == 0xBC) {
    if (p[2] >= 0x90 && p[2] <= 0x99) return static_cast<char>('0' + (p[2] - 0x90));
    if (p[2] >= 0xA1 && p[2] <= 0xBA) return static_cast<char>('A' + (p[2] - 0xA1));
  } else if (p[1] == 0xBD) {
    if (p[2] >= 0x81 && p[2] <= 0x9A) return static_cast<char>('a' + (p[2] - 0x81));
  }
  return 0;
}

bool is_full_width_digit(const unsigned char* p) {
  return p[0] == 0xEF && p[1] == 0xBC && p[2] >= 0x90 && p[2] <= 0x99;
}

// The ASCII reading of the three-byte character at `i` of the `n` bytes at `p`, or 0: a full-width
// digit or letter, or a full-width comma (EF BC 8C) or point (EF BC 8E) with a full-width digit on
// either side. Read alone, "１，０００．５０" would be five numbers, and the digits after the point
// a number of their own.
char ascii_reading_of(const unsigned char* p, std::size_t n, std::size_t i) {
  if (i + 3 > n) return 0;
  if (const char c = ascii_of(p + i)) return c;
  if (p[i] != 0xEF || p[i + 1] != 0xBC || (p[i + 2] != 0x8C && p[i + 2] != 0x8E)) return 0;
  if (i < 3 || i + 6 > n || !is_full_width_digit(p + i - 3) || !is_full_width_digit(p + i + 3)) {
    return 0;
  }
  return p[i + 2] == 0x8C ? ',' : '.';
}

}  // namespace

bool has_full_width_alnum(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Every such character starts with EF, which business text mostly holds for its full-width
  // punctuation only.
  for (const void* at = std::memchr(p, 0xEF, n); at != nullptr;) {
    const std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - p);
    if (i + 3 <= n && ascii_of(p + i) != 0) return true;
    at = i + 1 < n ? std::memchr(p + i + 1, 0xEF, n - i - 1) : nullptr;
  }
  return false;
}

char ascii_reading_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return '\0';
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return static_cast<char>(b);
  return ascii_reading_of(reinterpret_cast<const unsigned char*>(text.data()), text.size(), pos);
}

char ascii_reading_before(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size()) return '\0';
  if (static_cast<unsigned char>(text[pos - 1]) < 0x80) return text[pos - 1];
  return pos >= 3 ? ascii_reading_at(text, pos - 3) : '\0';
}

FoldedText::FoldedText(std::string_view written) {
  text_.reserve(written.size());
  const auto* p = reinterpret_cast<const unsigned char*>(written.data());
  std::size_t copied = 0;  // written bytes already in text_
  for (std::size_t i = 0; i + 3 <= written.size();) {
    const void* at = std::memchr(p + i, 0xEF, written.size() - i);
    if (at == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - p);
    const char ascii = ascii_reading_of(p, written.size(), i);
    if (ascii == 0) {
      ++i;
      continue;
    }
    text_.append(written.substr(copied, i - copied));
    folded_at_.push_back(text_.size());
    text_ += ascii;
    i += 3;
    copied = i;
  }
  text_.append(written.substr(copied));
}

std::size_t FoldedText::written_offset(std::size_t offset) const {
  const auto before = static_cast<std::size_t>(
      std::lower_bound(folded_at_.begin(), folded_at_.end(), offset) - folded_at_.begin());
  return offset + 2 * before;
}

}  // namespace qr
