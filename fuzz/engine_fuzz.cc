// Arbitrary text through redaction, restore and export re-application: no crash, and the
// segments of every result join to its redacted text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/pipeline.h"
#include "restore/restore.h"

using namespace qr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the switches; the rest is the document.
  const std::uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  RuleConfig rules;
  rules.sharedMapping = flags & 1;
  rules.keepAmountUnit = flags & 2;
  rules.placeholderStyle = (flags & 4) ? PlaceholderStyle::lenticular : PlaceholderStyle::hex;
  rules.contact = !(flags & 8);
  std::vector<DictGroup> groups = {{"甲公司", {"甲方", "甲"}, EntityCategory::org, false},
                                   {"王某某", {}, EntityCategory::person, false}};
  auto out = redact_batch_internal({{"d", "doc", text}}, {"乙公司"}, groups, rules, true,
                                   flags & 16, {}, {});
  const DocRedactionResult& r = out.results.at(0);
  std::string joined;
  for (const auto& seg : r.segments) {
    if (const auto* p = std::get_if<PlainSegment>(&seg)) {
      if (p->text.empty()) std::abort();
      joined += p->text;
    } else {
      joined += std::get<TokenSegment>(seg).token;
    }
  }
  if (joined != r.redactedText) std::abort();

  auto restored = restore_document("d", text, r.mappings, flags & 32);
  if (restored.exactCount + restored.fuzzyCount > restored.segments.size()) std::abort();
  (void)apply_mappings_safely(text, r.mappings, rules, TextSet{"乙公司"});
  return 0;
}
