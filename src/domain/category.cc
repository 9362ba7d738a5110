#include "domain/category.h"

#include <algorithm>

#include "base/text.h"

namespace qr {

namespace {

static_assert(std::ranges::all_of(kEntityCategoryCodes,
                                  [](std::string_view c) { return c.size() == 3; }));

// `code` holds three bytes, as every code does; compared byte by byte rather than through a
// memcmp call per code.
std::optional<EntityCategory> bare_code(std::string_view code) {
  for (std::size_t i = 0; i < kEntityCategoryCount; ++i) {
    const std::string_view c = kEntityCategoryCodes[i];
    if (c[0] == code[0] && c[1] == code[1] && c[2] == code[2]) return kAllEntityCategories[i];
  }
  return std::nullopt;
}

// The codes as code points, and a bit for each code point from the lowest code to the highest.
struct CodePoints {
  std::array<char32_t, kEntityCategoryCount> codes{};
  char32_t first = 0;
  char32_t last = 0;
};

constexpr CodePoints kCodePoints = [] {
  CodePoints t;
  for (std::size_t i = 0; i < kEntityCategoryCount; ++i) {
    const std::string_view c = kEntityCategoryCodes[i];
    const unsigned char bytes[3] = {static_cast<unsigned char>(c[0]),
                                    static_cast<unsigned char>(c[1]),
                                    static_cast<unsigned char>(c[2])};
    t.codes[i] = three_byte_code_point(bytes);
  }
  t.first = *std::ranges::min_element(t.codes);
  t.last = *std::ranges::max_element(t.codes);
  return t;
}();

constexpr std::array<std::uint64_t, (kCodePoints.last - kCodePoints.first) / 64 + 1> kCodeBits =
    [] {
      std::array<std::uint64_t, (kCodePoints.last - kCodePoints.first) / 64 + 1> bits{};
      for (const char32_t cp : kCodePoints.codes) {
        bits[(cp - kCodePoints.first) / 64] |= std::uint64_t{1} << ((cp - kCodePoints.first) % 64);
      }
      return bits;
    }();

}  // namespace

std::optional<EntityCategory> category_from_code_point(char32_t cp) {
  if (cp < kCodePoints.first || cp > kCodePoints.last) return std::nullopt;
  const char32_t bit = cp - kCodePoints.first;
  if ((kCodeBits[bit / 64] >> (bit % 64) & 1) == 0) return std::nullopt;
  for (std::size_t i = 0; i < kEntityCategoryCount; ++i) {
    if (kCodePoints.codes[i] == cp) return kAllEntityCategories[i];
  }
  return std::nullopt;
}

std::optional<EntityCategory> category_from_code(std::string_view text) {
  // Minting asks this of every character before a digit run in a batch's documents, so the
  // three-byte case skips the trimming: such a text is a code as it stands, or trims to
  // something shorter, which is none.
  if (text.size() == 3) return bare_code(text);
  const std::string_view code = trim(text);
  if (code.size() != 3) return std::nullopt;
  return bare_code(code);
}

}  // namespace qr
