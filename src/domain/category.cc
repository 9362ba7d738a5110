#include "domain/category.h"

#include "base/text.h"

namespace qr {

namespace {

std::optional<EntityCategory> bare_code(std::string_view code) {
  for (std::size_t i = 0; i < kEntityCategoryCount; ++i) {
    if (kEntityCategoryCodes[i] == code) return kAllEntityCategories[i];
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
