// Arbitrary text through redaction, restore and export re-application: no crash, and the
// segments of every result join to its redacted text. Some inputs are split into two documents
// and redacted again with the first redaction's entries as the session's earlier tokens: no token
// then stands for another original than it did.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/pipeline.h"
#include "restore/restore.h"

using namespace qr;

namespace {

void check_segments(const DocRedactionResult& r) {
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
}

}  // namespace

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
  check_segments(r);

  auto restored = restore_document("d", text, r.mappings, flags & 32);
  if (restored.exactCount + restored.fuzzyCount + restored.unknownCount + restored.ambiguousCount >
      restored.segments.size()) {
    std::abort();
  }
  (void)apply_mappings_safely(text, r.mappings, rules, TextSet{"乙公司"});

  if (flags & 64) {
    // The text's two halves as two documents, seeded with what the whole text showed.
    const std::size_t half = text.size() / 2;
    std::vector<DocInput> docs = {{"a", "a", text.substr(half)}, {"b", "b", text.substr(0, half)}};
    if (!rules.sharedMapping) docs[0].priorMappings = r.mappings;
    auto again = redact_batch_internal(docs, {"乙公司"}, groups, rules, true, flags & 16, {}, {},
                                       nullptr, &out.globalMappings);
    std::map<std::string, std::string> orig_of;
    for (const MappingEntry& e : out.globalMappings) orig_of[e.token] = e.orig;
    for (std::size_t d = 0; d < docs.size(); ++d) {
      const DocRedactionResult& result = again.results.at(d);
      check_segments(result);
      // With tables of their own only the seeded document is held to the earlier tokens.
      if (!rules.sharedMapping && d != 0) continue;
      for (const MappingEntry& e : result.mappings) {
        auto it = orig_of.find(e.token);
        if (it != orig_of.end() && it->second != e.orig) std::abort();
      }
    }
  }
  return 0;
}
