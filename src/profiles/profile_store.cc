#include "profiles/profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/text_set.h"
#include "settings/atomic_write.h"
#include "settings/data_folder_lock.h"
#include "settings/dictionary_profile.h"
#include "settings/set_aside.h"
#include "settings/utc_time.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

bool metadata_readable(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The built-in pack as an untouched data folder has it: never saved, so the page shows the
// built-in sample dictionary and whitelist in its place.
RedactionProfile builtin_default_profile() {
  RedactionProfile p;
  p.id = kDefaultProfileId;
  p.name = kDefaultProfileName;
  return p;
}

bool parses_as_pack(std::string_view text) { return bool(json::from_text<RedactionProfile>(text)); }

// A pack file that exists but does not parse is the user's data all the same: it is moved aside
// under a dated name before anything new is written in its place. Called under the folder lock.
Result<fs::path> set_aside_pack_if_unparsable(const fs::path& path, bool is_default) {
  return set_aside_if_unparsable(
      path, parses_as_pack,
      is_default ? "备份无法解析的默认词库包失败: {}" : "备份无法解析的词库包失败: {}");
}

// What the built-in pack's file holds: the pack, nothing (absent), or a file that does not parse.
struct DefaultFile {
  std::optional<RedactionProfile> pack;
  bool damaged = false;
};

Result<DefaultFile> read_default_file(const fs::path& path) {
  if (!metadata_readable(path)) return DefaultFile{};
  auto text = read_file_text(path);
  if (!text) return Err(message("读取默认词库包失败: {}", text.error()));
  auto parsed = json::from_text<RedactionProfile>(*text);
  if (!parsed) return DefaultFile{.pack = std::nullopt, .damaged = true};
  parsed->id = kDefaultProfileId;
  parsed->name = kDefaultProfileName;
  return DefaultFile{.pack = std::move(*parsed), .damaged = false};
}

// The built-in pack when its file is missing or damaged, decided under the folder lock: another
// process may have migrated it meanwhile, and a migration must not write over a save.
Result<RedactionProfile> migrate_default_locked(const fs::path& data_dir, const fs::path& path) {
  QR_ASSIGN_OR_RETURN(DefaultFile found, read_default_file(path));
  if (found.pack) return std::move(*found.pack);
  const auto legacy = load_dictionary_profile_from_path(data_dir / "dictionary.json");
  if (!legacy.exists) {
    // Nothing to rebuild it from: the damaged file is kept aside (the list marks the built-in
    // pack with its kept name) and the pack is the built-in one, never an empty stand-in that a
    // save would take for the user's dictionary.
    if (found.damaged) QR_TRY(set_aside_pack_if_unparsable(path, /*is_default=*/true));
    return builtin_default_profile();
  }
  RedactionProfile migrated = builtin_default_profile();
  migrated.dictRaw = legacy.dictRaw;
  migrated.whitelist = legacy.whitelist;
  migrated.updatedAt = current_utc_iso8601();
  QR_TRY(set_aside_pack_if_unparsable(path, /*is_default=*/true));
  QR_TRY(atomic_write_json(path, migrated));
  return migrated;
}

// The pack folder's entries as the list sees them.
struct PackFolder {
  std::vector<RedactionProfile> packs;  // parsed pack files, id set to the stem
  std::vector<fs::path> damaged;        // pack files that do not read or parse
  // The set-aside copies of each id ("<id>.json.broken-<time>"), the newest last.
  std::map<std::string, std::vector<std::pair<SetAsideName, fs::path>>> copies;
  bool has_default_file = false;
};

bool is_listed_id(std::string_view stem) {
  return is_valid_utf8(stem) && bool(validate_profile_id(stem));
}

// A pack file as the list shows it: id from the file name, the id as name when it has none.
std::optional<RedactionProfile> read_listed_pack(const fs::path& p) {
  auto text = read_file_text(p);
  if (!text) return std::nullopt;
  auto parsed = json::from_text<RedactionProfile>(*text);
  if (!parsed) return std::nullopt;
  parsed->id = p.stem().string();
  if (trim(parsed->name).empty()) parsed->name = parsed->id;
  return std::move(*parsed);
}

void take_entry(const fs::path& p, PackFolder& folder) {
  const std::string file = p.filename().string();
  if (auto aside = parse_set_aside_name(file)) {
    const fs::path original(aside->original);
    if (original.extension() != ".json" || !is_listed_id(original.stem().string())) return;
    folder.copies[original.stem().string()].emplace_back(std::move(*aside), p);
    return;
  }
  const std::string stem = p.stem().string();
  if (p.extension().string() != ".json" || !is_listed_id(stem)) return;
  if (stem == kDefaultProfileId) {
    folder.has_default_file = true;
    return;
  }
  if (auto pack = read_listed_pack(p)) {
    folder.packs.push_back(std::move(*pack));
  } else {
    folder.damaged.push_back(p);
  }
}

Result<PackFolder> read_pack_folder(const fs::path& dir) {
  PackFolder folder;
  if (!metadata_readable(dir)) return folder;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Err(message("读取词库包目录失败: {}", os_error_text(ec.value())));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    take_entry(it->path(), folder);
  }
  for (auto& [id, list] : folder.copies) std::sort(list.begin(), list.end());
  return folder;
}

// Keeps each damaged pack file aside, under the folder lock, and counts it with its copies.
void set_aside_damaged(const fs::path& data_dir, PackFolder& folder) {
  if (folder.damaged.empty()) return;
  const DataFolderLock lock(data_dir);
  for (const fs::path& path : folder.damaged) {
    auto aside = set_aside_pack_if_unparsable(path, /*is_default=*/false);
    if (aside && aside->empty()) {
      // Another process saved it, or deleted it, since it was read.
      if (auto pack = read_listed_pack(path)) folder.packs.push_back(std::move(*pack));
      continue;
    }
    // A rename that failed leaves the file where it was: that is where it is kept.
    const fs::path kept = aside ? *aside : path;
    auto name = parse_set_aside_name(kept.filename().string());
    folder.copies[path.stem().string()].emplace_back(
        name ? std::move(*name) : SetAsideName{path.filename().string(), "~", 1}, kept);
  }
}

// The row of a pack whose file is kept aside: the name the newest copy still shows (else an
// older one's, else the pack's file name) and the newest copy's name.
RedactionProfileSummary damaged_row(const std::string& id,
                                    const std::vector<std::pair<SetAsideName, fs::path>>& copies) {
  RedactionProfileSummary row;
  row.id = id;
  row.isDefault = id == kDefaultProfileId;
  row.name = row.isDefault ? kDefaultProfileName : id + ".json";
  for (auto it = copies.rbegin(); it != copies.rend() && !row.isDefault; ++it) {
    auto bytes = read_file_bytes(it->second);
    if (!bytes) continue;
    if (auto name = name_in_damaged_pack(*bytes)) {
      row.name = std::move(*name);
      break;
    }
  }
  row.setAsideAs = utf8_lossy(copies.back().second.filename().native());
  return row;
}

bool by_name_then_id(const RedactionProfileSummary& a, const RedactionProfileSummary& b) {
  return a.name != b.name ? a.name < b.name : a.id < b.id;
}

}  // namespace

Status atomic_write_json(const std::filesystem::path& path, const RedactionProfile& profile) {
  return atomic_write_json(path, JsonFileKind::kProfile,
                           json::to_text(profile, json::Layout::pretty));
}

Result<RedactionProfile> load_or_migrate_default_profile(const std::filesystem::path& data_dir) {
  QR_ASSIGN_OR_RETURN(const fs::path path, profile_file_path(data_dir, kDefaultProfileId));
  QR_ASSIGN_OR_RETURN(DefaultFile found, read_default_file(path));
  if (found.pack) return std::move(*found.pack);
  // Nothing to migrate and nothing to keep aside: nothing is written, not even the lock file.
  if (!found.damaged && !metadata_readable(data_dir / "dictionary.json")) {
    return builtin_default_profile();
  }
  const DataFolderLock lock(data_dir);
  return migrate_default_locked(data_dir, path);
}

Result<RedactionProfile> get_profile_in_dir(const std::filesystem::path& data_dir,
                                            std::string_view id) {
  QR_TRY(validate_profile_id(id));
  if (id == kDefaultProfileId) return load_or_migrate_default_profile(data_dir);
  QR_ASSIGN_OR_RETURN(const fs::path path, profile_file_path(data_dir, id));
  if (!metadata_readable(path)) return Err(message("未找到词库包：{}", id));
  auto text = read_file_text(path);
  if (!text) return Err(message("读取词库包失败: {}", text.error()));
  auto parsed = json::from_text<RedactionProfile>(*text);
  if (!parsed) return Err(message("解析词库包失败: {}", parsed.error()));
  parsed->id = std::string(id);
  return parsed;
}

Result<RedactionProfile> save_profile_in_dir(const std::filesystem::path& data_dir,
                                             const RedactionProfile& profile) {
  QR_TRY(validate_profile_id(profile.id));
  const bool is_default = profile.id == kDefaultProfileId;
  RedactionProfile stored;
  stored.version = 1;
  stored.id = profile.id;
  if (is_default) {
    stored.name = kDefaultProfileName;
  } else {
    QR_ASSIGN_OR_RETURN(stored.name, validate_profile_name(profile.name));
  }
  stored.dictRaw = profile.dictRaw;
  stored.whitelist = normalize_whitelist(profile.whitelist);
  stored.updatedAt = current_utc_iso8601();

  QR_ASSIGN_OR_RETURN(const fs::path path, profile_file_path(data_dir, stored.id));
  // The pack and its dictionary.json mirror change together: another process's save of the
  // built-in pack must not land between them.
  const DataFolderLock lock(data_dir);
  if (is_default) QR_TRY(set_aside_pack_if_unparsable(path, /*is_default=*/true));
  QR_TRY(atomic_write_json(path, stored));
  if (is_default) {
    // The mirror keeps older readers of dictionary.json in step; its failure is not the save's.
    DictionaryProfile mirror{1, stored.dictRaw, stored.whitelist};
    (void)save_dictionary_profile_to_path(data_dir / "dictionary.json", mirror);
  }
  return stored;
}

Result<std::vector<RedactionProfileSummary>> list_profiles_in_dir(
    const std::filesystem::path& data_dir) {
  QR_ASSIGN_OR_RETURN(const RedactionProfile builtin, load_or_migrate_default_profile(data_dir));
  QR_ASSIGN_OR_RETURN(PackFolder folder, read_pack_folder(data_dir / "profiles"));
  set_aside_damaged(data_dir, folder);

  std::vector<RedactionProfileSummary> healthy;
  TextSet healthy_ids;
  for (const auto& p : folder.packs) {
    healthy.push_back(summarize_profile(p));
    healthy_ids.insert(p.id);
  }
  std::vector<RedactionProfileSummary> damaged;
  for (const auto& [id, copies] : folder.copies) {
    if (id == kDefaultProfileId || healthy_ids.contains(id)) continue;
    damaged.push_back(damaged_row(id, copies));
  }
  std::stable_sort(healthy.begin(), healthy.end(), by_name_then_id);
  std::stable_sort(damaged.begin(), damaged.end(), by_name_then_id);

  std::vector<RedactionProfileSummary> out;
  out.push_back(summarize_profile(builtin));
  // A built-in pack that is the untouched one because its file was damaged says so until it is
  // saved again.
  if (auto it = folder.copies.find(kDefaultProfileId);
      it != folder.copies.end() && !folder.has_default_file) {
    out.front().setAsideAs = damaged_row(kDefaultProfileId, it->second).setAsideAs;
  }
  out.insert(out.end(), healthy.begin(), healthy.end());
  out.insert(out.end(), damaged.begin(), damaged.end());
  return out;
}

Status delete_profile_in_dir(const std::filesystem::path& data_dir, std::string_view id) {
  QR_TRY(validate_profile_id(id));
  if (id == kDefaultProfileId) return Err("默认「通用」词库包不可删除");
  QR_ASSIGN_OR_RETURN(const fs::path path, profile_file_path(data_dir, id));
  const DataFolderLock lock(data_dir);
  // What is kept of a damaged pack goes with it: left behind, it would be listed again.
  QR_ASSIGN_OR_RETURN(const PackFolder folder, read_pack_folder(path.parent_path()));
  std::vector<fs::path> files;
  if (metadata_readable(path)) files.push_back(path);
  if (auto it = folder.copies.find(std::string(id)); it != folder.copies.end()) {
    for (const auto& copy : it->second) files.push_back(copy.second);
  }
  if (files.empty()) return Err(message("未找到词库包：{}", id));
  for (const fs::path& file : files) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      return Err(message("删除词库包失败: {}", os_error_text(errno)));
    }
  }
  return Ok();
}

}  // namespace qr
