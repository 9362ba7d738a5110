// The pack store: get, save, list and delete pack files, and the built-in pack's migration from
// the older dictionary.json.
#ifndef QR_PROFILES_PROFILE_STORE_H_
#define QR_PROFILES_PROFILE_STORE_H_

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "profiles/profile.h"

namespace qr {

Result<RedactionProfile> get_profile_in_dir(const std::filesystem::path& data_dir,
                                            std::string_view id);
// Stores version 1, the trimmed name ("通用" for the built-in pack), the cleaned whitelist and a
// fresh updatedAt; the built-in pack is mirrored into dictionary.json (best effort).
Result<RedactionProfile> save_profile_in_dir(const std::filesystem::path& data_dir,
                                             const RedactionProfile& profile);
// What listing does with a pack file (other than the built-in one) that cannot be read or parsed.
enum class DamagedPacks : std::uint8_t {
  // Pass over it: for callers that only need the names in use.
  pass_over,
  // Keep it aside as "<id>.json.broken-<time>" (in place when that fails) and list it once, after
  // the readable packs, by id, with `setAsideAs`: dropped without a word, the user would take the
  // pack for deleted. Listing after that finds no file and shows nothing.
  set_aside,
};

// The built-in pack first, then the other readable packs by name and id, compared as bytes.
Result<std::vector<RedactionProfileSummary>> list_profiles_in_dir(
    const std::filesystem::path& data_dir, DamagedPacks damaged = DamagedPacks::pass_over);
Status delete_profile_in_dir(const std::filesystem::path& data_dir, std::string_view id);
Result<RedactionProfile> load_or_migrate_default_profile(const std::filesystem::path& data_dir);

// Pretty JSON through the atomic replace, with the pack messages.
Status atomic_write_json(const std::filesystem::path& path, const RedactionProfile& profile);

}  // namespace qr

#endif  // QR_PROFILES_PROFILE_STORE_H_
