// Creating, renaming and importing packs: the operations that keep display names unique among
// the listed packs (the damaged ones included, by the name their rows show).
//
// Process rule: each operation reads the names in use and writes the pack under the data folder's
// write lock (settings/data_folder_lock.h), so names stay unique when several processes create or
// rename packs in one folder at once. Any thread may call.
#ifndef QR_PROFILES_PROFILE_OPS_H_
#define QR_PROFILES_PROFILE_OPS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "profiles/profile.h"

namespace qr {

// What a user's pack file may hold; every key optional, null counts as absent.
struct ImportedProfilePayload {
  std::optional<std::uint32_t> version;
  std::optional<std::string> name;
  std::optional<std::string> dictRaw;
  std::optional<std::string> mustRedact;
  std::optional<std::vector<std::string>> whitelist;
};

Status read_json(json::Reader& r, ImportedProfilePayload& out);

// "p_" and 12 lower-case hex digits of a fresh random UUID.
std::string new_profile_id();

Result<RedactionProfile> create_profile_in_dir(
    const std::filesystem::path& data_dir, std::string_view name,
    const std::optional<std::string>& dict_raw,
    const std::optional<std::vector<std::string>>& whitelist);
Result<RedactionProfile> create_profile(std::string_view name,
                                        const std::optional<std::string>& dict_raw,
                                        const std::optional<std::vector<std::string>>& whitelist);
Result<RedactionProfile> rename_profile_in_dir(const std::filesystem::path& data_dir,
                                               std::string_view id, std::string_view new_name);
Result<RedactionProfile> parse_and_import_profile_json_in_dir(const std::filesystem::path& data_dir,
                                                              std::string_view text);
Result<RedactionProfile> import_profile_from_file(const std::filesystem::path& path);

}  // namespace qr

#endif  // QR_PROFILES_PROFILE_OPS_H_
