// The pack store: get, save, list and delete pack files, and the built-in pack's migration from
// the older dictionary.json.
//
// Process rule: every operation that writes (save, delete, the migration, keeping a damaged file
// aside) decides and writes under the data folder's write lock (settings/data_folder_lock.h), so
// a second process on the folder never interleaves its own; reads take no lock and see each file
// whole (atomic replace). Any thread may call; calls hold no state between them.
#ifndef QR_PROFILES_PROFILE_STORE_H_
#define QR_PROFILES_PROFILE_STORE_H_

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "profiles/profile.h"

namespace qr {

// Reads only; for the built-in pack see load_or_migrate_default_profile.
Result<RedactionProfile> get_profile_in_dir(const std::filesystem::path& data_dir,
                                            std::string_view id);
// Stores version 1, the trimmed name ("通用" for the built-in pack), the cleaned whitelist and a
// fresh updatedAt; the built-in pack is mirrored into dictionary.json (best effort), both under the
// folder's write lock so that another process's save never lands between the two.
Result<RedactionProfile> save_profile_in_dir(const std::filesystem::path& data_dir,
                                             const RedactionProfile& profile);
// The built-in pack first, then the other readable packs by name and id, compared as bytes, then
// the damaged ones, by the same order. A pack file (other than the built-in one) that cannot be
// read or parsed is kept aside as "<id>.json.broken-<time>" (in place when that fails), and every
// list after that shows the pack from its kept copy: by the name the copy still shows, else as
// "<id>.json", with zero counts and `setAsideAs`, until it is deleted (dropped without a word, the
// user would take the pack for deleted). A copy beside a healthy "<id>.json" is only a backup and
// is not listed. The built-in row carries `setAsideAs` while the built-in pack is the untouched
// one because its damaged file was kept aside. Keeping a file aside runs under the folder's write
// lock; a list that finds nothing damaged takes no lock.
Result<std::vector<RedactionProfileSummary>> list_profiles_in_dir(
    const std::filesystem::path& data_dir);
// Removes the pack's file and every copy kept of it, under the folder's write lock. Fails with
// "未找到词库包：{id}" when there is neither.
Status delete_profile_in_dir(const std::filesystem::path& data_dir, std::string_view id);
// The built-in pack: its file when that parses; else, under the folder's write lock, the pack
// rebuilt from a good dictionary.json (and written), else the untouched built-in pack (empty
// `updatedAt`; the page shows its built-in sample in its place), a damaged file being kept aside
// first. Fails only when the file is there and cannot be read ("读取默认词库包失败: {}") or a step
// of the rebuild fails.
Result<RedactionProfile> load_or_migrate_default_profile(const std::filesystem::path& data_dir);

// Pretty JSON through the atomic replace, with the pack messages.
Status atomic_write_json(const std::filesystem::path& path, const RedactionProfile& profile);

}  // namespace qr

#endif  // QR_PROFILES_PROFILE_STORE_H_
