// The tag-soup scanner against the plain one it replaces (tests/support/markup_scan_oracle.h):
// the same tokens in both dialects, tiling the input, for no more work than its contract allows
// (a fuzzer that finds input costing more has found a way to stall the loading of a document).
// The attribute walk and the reference resolver must end and stay inside what they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/markup_scan_oracle.h"
#include "formats/markup_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const qr::MarkupDialect dialect : {qr::MarkupDialect::kHtml, qr::MarkupDialect::kXml}) {
    std::size_t work = 0;
    const std::vector<qr::MarkupToken> tokens = qr::scan_markup(input, dialect, &work);
    if (work > qr::kMarkupScanWorkPerByte * (size + 1)) std::abort();
    if (qr::testing::describe_tokens(input, tokens) !=
        qr::testing::describe_tokens(input, qr::testing::scan_markup_oracle(input, dialect))) {
      std::abort();
    }
    std::size_t at = 0;
    for (const qr::MarkupToken& t : tokens) {
      if (t.raw.data() != input.data() + at || t.raw.empty()) std::abort();
      at += t.raw.size();
      if (t.kind != qr::MarkupKind::kStart) continue;
      qr::MarkupAttributes attributes(t.body);
      qr::MarkupAttribute a;
      while (attributes.next(&a)) {
        // An attribute without a value has empty views that point nowhere.
        for (const std::string_view v : {a.name, a.value, a.written}) {
          if (v.empty()) continue;
          if (v.data() < t.body.data() || v.data() + v.size() > t.body.data() + t.body.size()) {
            std::abort();
          }
        }
      }
    }
    if (at != size) std::abort();
  }
  const std::string resolved = qr::resolve_html_references(input);
  if (input.find('&') == std::string_view::npos && resolved != input) std::abort();
  return 0;
}
