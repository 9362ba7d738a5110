// Records on the way into a redaction or a restore: mapping entries, dictionary groups, input
// documents and the rule switches with their placeholder style.
#ifndef QR_DOMAIN_MAPPING_H_
#define QR_DOMAIN_MAPPING_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/category.h"

namespace qr {

// One placeholder token and the text it replaced. `confidence` is written only when present.
struct MappingEntry {
  std::string token;
  std::string orig;
  EntityCategory category = EntityCategory::term;
  MatchSource source = MatchSource::dict;
  std::optional<float> confidence;

  friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

// One dictionary entry: a primary term, its aliases, one category for all of them.
struct DictGroup {
  std::string primary;
  std::vector<std::string> aliases;
  EntityCategory category = EntityCategory::term;
  bool autoAdded = false;

  friend bool operator==(const DictGroup&, const DictGroup&) = default;
};

// One document handed in for redaction; offsets of the engine count bytes of `content`.
// `priorMappings`: the tokens this document showed earlier in the session, used when the batch
// gives every document a table of its own (see redact_batch_internal).
struct DocInput {
  std::string id;
  std::string name;
  std::string content;
  std::optional<std::vector<MappingEntry>> priorMappings = std::nullopt;

  friend bool operator==(const DocInput&, const DocInput&) = default;
};

// The bracket pair of minted placeholder tokens; `hex` is the default.
enum class PlaceholderStyle : std::uint8_t {
  hex,
  lenticular,
};

inline constexpr std::array<PlaceholderStyle, 2> kAllPlaceholderStyles = {
    PlaceholderStyle::hex, PlaceholderStyle::lenticular};

inline constexpr std::string_view json_name(PlaceholderStyle s) {
  return s == PlaceholderStyle::lenticular ? "lenticular" : "hex";
}

struct Brackets {
  std::string_view open;
  std::string_view close;
};

// hex: 〔 〕 (U+3014, U+3015); lenticular: 【 】 (U+3010, U+3011).
inline constexpr Brackets brackets(PlaceholderStyle s) {
  return s == PlaceholderStyle::lenticular ? Brackets{"【", "】"} : Brackets{"〔", "〕"};
}

// Switches of the detection layers and the token style. When read, all seven keys are
// required; the default record has every switch on and style `hex`.
struct RuleConfig {
  bool orgPerson = true;
  bool contact = true;
  bool amount = true;
  bool tech = true;
  bool sharedMapping = true;
  PlaceholderStyle placeholderStyle = PlaceholderStyle::hex;
  bool keepAmountUnit = true;

  friend bool operator==(const RuleConfig&, const RuleConfig&) = default;
};

}  // namespace qr

#endif  // QR_DOMAIN_MAPPING_H_
