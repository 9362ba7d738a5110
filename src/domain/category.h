// The two small enumerations every detection layer speaks of, and the span a layer hands to the
// engine.
#ifndef QR_DOMAIN_CATEGORY_H_
#define QR_DOMAIN_CATEGORY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qr {

// The position (0 to 14) is the value's identity: it indexes the code table and keeps the value
// usable as a hash key.
enum class EntityCategory : std::uint8_t {
  org,
  person,
  project,
  term,
  phone,
  id_card,
  bank_card,
  credit_code,
  email,
  address,
  amount,
  doc_no,
  secret,
  ip,
  domain,
};

inline constexpr std::size_t kEntityCategoryCount = 15;

inline constexpr std::array<EntityCategory, kEntityCategoryCount> kAllEntityCategories = {
    EntityCategory::org,       EntityCategory::person,      EntityCategory::project,
    EntityCategory::term,      EntityCategory::phone,       EntityCategory::id_card,
    EntityCategory::bank_card, EntityCategory::credit_code, EntityCategory::email,
    EntityCategory::address,   EntityCategory::amount,      EntityCategory::doc_no,
    EntityCategory::secret,    EntityCategory::ip,          EntityCategory::domain,
};

// JSON (and TOML) names, by position.
inline constexpr std::array<std::string_view, kEntityCategoryCount> kEntityCategoryNames = {
    "org",   "person",  "project", "term",   "phone",  "id_card", "bank_card", "credit_code",
    "email", "address", "amount",  "doc_no", "secret", "ip",      "domain",
};

// One-character codes used in dictionary text and inside placeholder tokens, by position. Each
// is three bytes of UTF-8.
inline constexpr std::array<std::string_view, kEntityCategoryCount> kEntityCategoryCodes = {
    "企", "人", "项", "词", "号", "证", "卡", "码", "邮", "址", "金", "文", "密", "网", "域",
};

inline constexpr std::size_t category_index(EntityCategory c) {
  return static_cast<std::size_t>(c);
}
inline constexpr std::string_view json_name(EntityCategory c) {
  return kEntityCategoryNames[category_index(c)];
}
inline constexpr std::string_view category_code(EntityCategory c) {
  return kEntityCategoryCodes[category_index(c)];
}

// The category whose code is `text` after White_Space trimming; no other spelling (JSON name,
// ASCII, traditional form) is accepted.
std::optional<EntityCategory> category_from_code(std::string_view text);

// The category whose code is the code point `cp`. Minting asks this of the character before
// every digit run in a batch's documents, so all but the codes themselves are refused by one
// bit test.
std::optional<EntityCategory> category_from_code_point(char32_t cp);

// The layer that produced a span. The value is its rank: on overlap the higher rank wins.
enum class MatchSource : std::uint8_t {
  model = 1,
  regex = 2,
  dict = 3,
};

inline constexpr std::array<MatchSource, 3> kAllMatchSources = {
    MatchSource::model, MatchSource::regex, MatchSource::dict};

inline constexpr int rank(MatchSource s) { return static_cast<int>(s); }
inline constexpr std::string_view json_name(MatchSource s) {
  switch (s) {
    case MatchSource::model:
      return "model";
    case MatchSource::regex:
      return "regex";
    case MatchSource::dict:
      return "dict";
  }
  return "model";
}

// A stretch of a document's text that a layer wants replaced. Offsets are UTF-8 byte offsets,
// `end` exclusive, both on character boundaries; `text` holds exactly the bytes between them.
// Never serialised.
struct Span {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::optional<float> confidence;
  MatchSource source = MatchSource::model;
  EntityCategory category = EntityCategory::term;

  friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace qr

#endif  // QR_DOMAIN_CATEGORY_H_
