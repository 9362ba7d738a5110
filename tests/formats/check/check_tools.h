// The export's own pieces for a check test: a mapping as the dictionary gives it, and over a list
// of them the replacer and the check that asks it, built once per list.
#ifndef QR_TESTS_FORMATS_CHECK_CHECK_TOOLS_H_
#define QR_TESTS_FORMATS_CHECK_CHECK_TOOLS_H_

#include <string>
#include <utility>
#include <vector>

#include "commands/document_export.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr::testing {

inline MappingEntry dict_entry(std::string token, std::string orig, EntityCategory category) {
  return {std::move(token), std::move(orig), category, MatchSource::dict, std::nullopt};
}

// The replacer and check of an export over `mappings`, which must outlive them.
struct CheckTools {
  explicit CheckTools(const std::vector<MappingEntry>& mappings) : applier(mappings, whitelist) {}

  TextSet whitelist;
  RuleConfig rules;
  MappingApplier applier;
  Replacer replacer = redacting_replacer(applier, rules);
  OriginalCheck check = original_check(applier, replacer);
};

// The tools over `kList`, built on first use and kept for the run.
template <const std::vector<MappingEntry>& kList>
const CheckTools& check_tools() {
  static const CheckTools* tools = new CheckTools(kList);
  return *tools;
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_CHECK_CHECK_TOOLS_H_
