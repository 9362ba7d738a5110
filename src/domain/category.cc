#include "domain/category.h"

#include "base/text.h"

namespace qr {

std::optional<EntityCategory> category_from_code(std::string_view text) {
  const std::string_view code = trim(text);
  if (code.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < kEntityCategoryCount; ++i) {
    if (kEntityCategoryCodes[i] == code) return kAllEntityCategories[i];
  }
  return std::nullopt;
}

}  // namespace qr
