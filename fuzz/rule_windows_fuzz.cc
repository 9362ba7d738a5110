// The rule layer as it runs (windows, hand-written number rules) against the whole-text scan
// of every pattern: the same spans for any text, whitelist and unit switch, and the same
// classification markers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "redactor/rules/rules.h"

using namespace qr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the unit switch and whether the text's first line is whitelisted.
  const std::uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  RuleConfig config;
  config.keepAmountUnit = flags & 1;
  TextSet whitelist;
  if (flags & 2) whitelist.emplace(text.substr(0, text.find('\n')));
  auto key = [](const std::vector<Span>& spans) {
    std::vector<std::tuple<std::size_t, std::size_t, EntityCategory, std::string>> out;
    for (const Span& s : spans) out.emplace_back(s.start, s.end, s.category, s.text);
    return out;
  };
  if (key(find_regex_spans(text, config, whitelist)) !=
      key(find_regex_spans_whole_text(text, config, whitelist))) {
    std::abort();
  }
  if (detect_secret_markers(text) != secret_markers_whole_text(text)) std::abort();
  return 0;
}
