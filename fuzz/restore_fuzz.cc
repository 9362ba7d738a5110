// The fast restore against the plain one (tests/support/restore_oracle.h): the same result for
// any mapping list and returned text (the whole result, and the restored text alone), and the
// same token keys on the minting side (as texts and as numbers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/restore_oracle.h"
#include "restore/restore.h"
#include "restore/token_forms.h"

using namespace qr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The tokens of the list come first, one per line, then a NUL, then the returned text.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  std::string_view tokens =
      split == std::string_view::npos ? std::string_view() : input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
  std::vector<MappingEntry> list;
  while (!tokens.empty()) {
    const std::size_t end = tokens.find('\n');
    const std::string_view token = tokens.substr(0, end);
    list.push_back({std::string(token), "原文" + std::to_string(list.size()),
                    EntityCategory::person, MatchSource::dict, std::nullopt});
    tokens = end == std::string_view::npos ? std::string_view() : tokens.substr(end + 1);
  }
  const Restorer restorer(list);
  for (bool confirmed : {false, true}) {
    const DocRestoreResult plain = testing::restore_document_oracle("d", text, list, confirmed);
    if (restore_document("d", text, list, confirmed) != plain) std::abort();
    if (restorer.restore_text(text, confirmed) != plain.restoredText) std::abort();
  }
  TextSet fast_keys, plain_keys;
  collect_token_keys(text, fast_keys);
  for (const auto& shape : testing::restore_oracle_detail::damaged_shapes(text)) {
    if (category_from_code(std::string_view(shape.key).substr(0, 3))) plain_keys.insert(shape.key);
  }
  if (fast_keys != plain_keys) std::abort();
  // The numeric key set minting reads holds the same keys.
  TokenKeySet numbers;
  collect_token_keys(text, numbers);
  numbers.seal();
  if (numbers.size() != plain_keys.size()) std::abort();
  for (const std::string& key : plain_keys) {
    const auto category = category_from_code(std::string_view(key).substr(0, 3));
    const auto number = token_number(key);
    if (!category || !number || !numbers.contains(*category, number->number)) std::abort();
  }
  return 0;
}
