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

}  // namespace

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
