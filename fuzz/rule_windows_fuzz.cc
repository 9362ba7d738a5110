// The rule layer as it runs (windows, hand-written number rules) against the whole-text scan
// of every pattern: the same spans for any text, whitelist and unit switch, and the same
// classification markers. The number rules' hand-written matchers find what their patterns
// capture (bank cards as Luhn weighs them, the others before any check character); and a text with
// its digits and letters written full-width gives the number and amount spans of the text read as
// ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../tests/support/full_width_text.h"
#include "base/pattern.h"
#include "base/text.h"
#include "redactor/rules/full_width.h"
#include "redactor/rules/number_rules.h"
#include "redactor/rules/rules.h"

using namespace qr;

namespace {

using Key = std::vector<std::tuple<std::size_t, std::size_t, EntityCategory, std::string>>;

Key key(const std::vector<Span>& spans) {
  Key out;
  for (const Span& s : spans) out.emplace_back(s.start, s.end, s.category, s.text);
  return out;
}

constexpr RuleId kNumberRules[] = {RuleId::mobile_phone, RuleId::id_card, RuleId::bank_card,
                                   RuleId::credit_code};

void check_number_matchers(std::string_view text) {
  if (!is_valid_utf8(text) || has_non_ascii_digit(text)) return;
  for (RuleId rule : kNumberRules) {
    const auto by_hand = numbers_by_hand(rule, text);
    const auto by_pattern = numbers_by_pattern(rule, text);
    if (by_hand.size() != by_pattern.size()) std::abort();
    for (std::size_t i = 0; i < by_hand.size(); ++i) {
      if (by_hand[i].start != by_pattern[i].start || by_hand[i].end != by_pattern[i].end) {
        std::abort();
      }
    }
  }
}

// Every other ASCII digit and letter of the text read as ASCII, written full-width, and the commas
// and points between two of them: the number and amount spans land on the same characters.
void check_full_width(std::string_view text, std::uint8_t flags) {
  if (!is_valid_utf8(text)) return;
  const FoldedText folded(text);
  const std::string& ascii = folded.text();
  std::size_t k = 0;
  const auto wide = testing::widen(ascii, [&](std::size_t) { return ((flags >> 2) + k++) % 2; });
  const RuleConfig read{.tech = false, .keepAmountUnit = (flags & 1) != 0};
  if (testing::ascii_read_span_keys(find_regex_spans(wide.text, read, {})) !=
      testing::ascii_read_span_keys(find_regex_spans(ascii, read, {}), &wide.offset)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the unit switch and whether the text's first line is whitelisted, and
  // which digits and letters are written full-width.
  const std::uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  RuleConfig config;
  config.keepAmountUnit = flags & 1;
  TextSet whitelist;
  if (flags & 2) whitelist.emplace(text.substr(0, text.find('\n')));
  if (key(find_regex_spans(text, config, whitelist)) !=
      key(find_regex_spans_whole_text(text, config, whitelist))) {
    std::abort();
  }
  if (detect_secret_markers(text) != secret_markers_whole_text(text)) std::abort();
  check_number_matchers(text);
  check_full_width(text, flags);
  return 0;
}
