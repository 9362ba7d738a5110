// The pack store: get, save, list and delete pack files, and the built-in pack's migration from
// the older dictionary.json.
#ifndef QR_PROFILES_PROFILE_STORE_H_
#define QR_PROFILES_PROFILE_STORE_H_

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
// The built-in pack first, then the other readable packs by name and id, compared as bytes.
Result<std::vector<RedactionProfileSummary>> list_profiles_in_dir(
    const std::filesystem::path& data_dir);
Status delete_profile_in_dir(const std::filesystem::path& data_dir, std::string_view id);
Result<RedactionProfile> load_or_migrate_default_profile(const std::filesystem::path& data_dir);

// Pretty JSON through the atomic replace, with the pack messages.
Status atomic_write_json(const std::filesystem::path& path, const RedactionProfile& profile);

}  // namespace qr

#endif  // QR_PROFILES_PROFILE_STORE_H_
