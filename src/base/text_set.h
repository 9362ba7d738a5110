// A set of texts with exact (byte-equal) membership, looked up without copying the probe.
// The whitelist and the dictionary-term set of a batch are of this type.
#ifndef QR_BASE_TEXT_SET_H_
#define QR_BASE_TEXT_SET_H_

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qr {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Membership without hashing the probe when the set is empty, as the whitelist nearly always
// is: a long document asks it once for every span found.
inline bool listed(const TextSet& set, std::string_view text) {
  return !set.empty() && set.contains(text);
}

}  // namespace qr

#endif  // QR_BASE_TEXT_SET_H_
