// The heuristic name baseline as it runs (windows, hand-written label and title matchers)
// against its two patterns over the whole text, with every occurrence of each name found: the
// same ranges for any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "base/pattern.h"
#include "redactor/engine/baseline.h"
#include "redactor/rules/scan.h"

using namespace qr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto label = compile_fixed_pattern(baseline_label_pattern_text());
  static const auto title = compile_fixed_pattern(baseline_title_pattern_text());
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::set<std::pair<std::size_t, std::size_t>> want, got;
  std::set<std::string> names;
  for (const RE2* re : {label.get(), title.get()}) {
    for_each_match(*re, text, [&](const MatchGroups& m) {
      want.emplace(m[1].start, m[1].end);
      names.insert(text.substr(m[1].start, m[1].end - m[1].start));
    });
  }
  for (const std::string& name : names) {
    for (std::size_t p = text.find(name); p != std::string::npos;
         p = text.find(name, p + name.size())) {
      want.emplace(p, p + name.size());
    }
  }
  for (const Span& s : BaselineLocalDetector().detect(text, {})) got.emplace(s.start, s.end);
  if (got != want) std::abort();
  return 0;
}
