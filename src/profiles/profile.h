// Dictionary packs: a named, stored pair of a dictionary text and a whitelist. One pack file per
// pack in "<data>/profiles/<id>.json"; the built-in pack "default" (shown as "通用") always
// exists and mirrors the older dictionary.json.
#ifndef QR_PROFILES_PROFILE_H_
#define QR_PROFILES_PROFILE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"

namespace qr {

struct RedactionProfile {
  std::uint32_t version = 1;
  std::string id;
  std::string name;
  std::string dictRaw;
  std::vector<std::string> whitelist;
  std::string updatedAt;

  friend bool operator==(const RedactionProfile&, const RedactionProfile&) = default;
};

struct RedactionProfileSummary {
  std::string id;
  std::string name;
  bool isDefault = false;
  std::uint64_t dictCount = 0;
  std::uint64_t whitelistCount = 0;
  std::string updatedAt;
  // Only for a pack whose file could not be read or parsed: the file name it is kept under
  // ("<id>.json.broken-<time>"). Its row carries the name the damaged file still shows, else the
  // file name "<id>.json", and zero counts; the key is written only when present, so a healthy row
  // is the same as ever.
  std::optional<std::string> setAsideAs = std::nullopt;

  friend bool operator==(const RedactionProfileSummary&, const RedactionProfileSummary&) = default;
};

inline constexpr char kDefaultProfileId[] = "default";
inline constexpr char kDefaultProfileName[] = "通用";
inline constexpr std::size_t kMaxProfileNameChars = 60;

Status read_json(json::Reader& r, RedactionProfile& out);
void write_json(json::Writer& w, const RedactionProfile& v);
void write_json(json::Writer& w, const RedactionProfileSummary& v);

// Valid: 1 to 64 bytes after trimming, only ASCII letters, digits, "-" and "_". Callers then use
// the id exactly as passed in.
Status validate_profile_id(std::string_view id);
// Valid: not empty and at most 60 characters after trimming; returns the trimmed name.
Result<std::string> validate_profile_name(std::string_view name);
// Trimmed, blanks dropped, repeats dropped (first kept), order kept.
std::vector<std::string> normalize_whitelist(const std::vector<std::string>& items);
RedactionProfileSummary summarize_profile(const RedactionProfile& profile);

// The name a damaged pack file still shows: the "name" of its top-level object, when the text
// reads as JSON from its start up to and including that value (a file cut short or spoilt after
// it), and it is a valid name (returned trimmed). None otherwise.
std::optional<std::string> name_in_damaged_pack(std::string_view bytes);

// "<data>/profiles/<id>.json". The id is checked here too, so no caller can turn an unchecked id
// into a path outside the folder.
Result<std::filesystem::path> profile_file_path(const std::filesystem::path& data_dir,
                                                std::string_view id);

}  // namespace qr

#endif  // QR_PROFILES_PROFILE_H_
