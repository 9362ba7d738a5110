#include "profiles/profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "settings/atomic_write.h"
#include "settings/dictionary_profile.h"
#include "settings/set_aside.h"
#include "settings/utc_time.h"

namespace qr {
namespace {

bool metadata_readable(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

RedactionProfile empty_default_profile() {
  RedactionProfile p;
  p.id = kDefaultProfileId;
  p.name = kDefaultProfileName;
  return p;
}

// A built-in pack file that exists but does not parse is the user's data all the same: move it
// aside under a dated name before anything new is written in its place.
Result<std::filesystem::path> set_aside_default_if_unparsable(const std::filesystem::path& path) {
  return set_aside_if_unparsable(
      path, [](std::string_view text) { return bool(json::from_text<RedactionProfile>(text)); },
      "备份无法解析的默认词库包失败: {}");
}

// The row of a pack file that does not read or parse, once it is kept aside; none when it reads
// after all (it was being replaced) or is gone.
std::optional<RedactionProfileSummary> set_aside_damaged_pack(const std::filesystem::path& path,
                                                              const std::string& id) {
  auto aside = set_aside_if_unparsable(
      path, [](std::string_view text) { return bool(json::from_text<RedactionProfile>(text)); },
      "备份无法解析的词库包失败: {}");
  if (aside && aside->empty()) return std::nullopt;
  RedactionProfileSummary row;
  row.id = id;
  row.name = id;
  // A rename that failed leaves the file where it was: that is where it is kept.
  row.setAsideAs = utf8_lossy((aside ? *aside : path).filename().native());
  return row;
}

}  // namespace

Status atomic_write_json(const std::filesystem::path& path, const RedactionProfile& profile) {
  return atomic_write_json(path, JsonFileKind::kProfile,
                           json::to_text(profile, json::Layout::pretty));
}

Result<RedactionProfile> load_or_migrate_default_profile(const std::filesystem::path& data_dir) {
  QR_ASSIGN_OR_RETURN(const std::filesystem::path path,
                      profile_file_path(data_dir, kDefaultProfileId));
  std::optional<std::string> damage;  // why a built-in pack file that is there does not parse
  if (metadata_readable(path)) {
    auto text = read_file_text(path);
    if (!text) return Err(message("读取默认词库包失败: {}", text.error()));
    auto parsed = json::from_text<RedactionProfile>(*text);
    if (parsed) {
      parsed->id = kDefaultProfileId;
      parsed->name = kDefaultProfileName;
      return parsed;
    }
    damage = parsed.error();
  }
  const auto legacy = load_dictionary_profile_from_path(data_dir / "dictionary.json");
  if (!legacy.exists) {
    if (!damage) return empty_default_profile();
    // Answering an empty pack would tell the user the dictionary is gone, and the next save
    // would write over it: keep the file aside and say so. The next load finds no file and
    // gives the empty pack.
    auto aside = set_aside_default_if_unparsable(path);
    if (!aside) return Err(std::move(aside).error());
    if (aside->empty()) return empty_default_profile();  // gone since it was read
    return Err(message("默认词库包文件已损坏，已另存为 {}: {}",
                       utf8_lossy(aside->filename().native()), *damage));
  }

  RedactionProfile migrated = empty_default_profile();
  migrated.dictRaw = legacy.dictRaw;
  migrated.whitelist = legacy.whitelist;
  migrated.updatedAt = current_utc_iso8601();
  QR_TRY(set_aside_default_if_unparsable(path));
  QR_TRY(atomic_write_json(path, migrated));
  return migrated;
}

Result<RedactionProfile> get_profile_in_dir(const std::filesystem::path& data_dir,
                                            std::string_view id) {
  QR_TRY(validate_profile_id(id));
  if (id == kDefaultProfileId) return load_or_migrate_default_profile(data_dir);
  QR_ASSIGN_OR_RETURN(const std::filesystem::path path, profile_file_path(data_dir, id));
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

  QR_ASSIGN_OR_RETURN(const std::filesystem::path path, profile_file_path(data_dir, stored.id));
  if (is_default) QR_TRY(set_aside_default_if_unparsable(path));
  QR_TRY(atomic_write_json(path, stored));
  if (is_default) {
    // The mirror keeps older readers of dictionary.json in step; its failure is not the save's.
    DictionaryProfile mirror{1, stored.dictRaw, stored.whitelist};
    (void)save_dictionary_profile_to_path(data_dir / "dictionary.json", mirror);
  }
  return stored;
}

Result<std::vector<RedactionProfileSummary>> list_profiles_in_dir(
    const std::filesystem::path& data_dir, DamagedPacks damaged) {
  QR_ASSIGN_OR_RETURN(const RedactionProfile builtin, load_or_migrate_default_profile(data_dir));

  std::vector<RedactionProfile> packs;
  std::vector<RedactionProfileSummary> damaged_rows;
  const auto folder = data_dir / "profiles";
  if (metadata_readable(folder)) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return Err(message("读取词库包目录失败: {}", os_error_text(ec.value())));
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const auto& p = it->path();
      const std::string ext = p.extension().string();
      const std::string stem = p.stem().string();
      if (ext != ".json" || !is_valid_utf8(stem) || stem == kDefaultProfileId ||
          !validate_profile_id(stem)) {
        continue;
      }
      auto text = read_file_text(p);
      auto parsed = text ? json::from_text<RedactionProfile>(*text)
                         : Result<RedactionProfile>(Err(text.error()));
      if (!parsed) {
        if (damaged == DamagedPacks::set_aside) {
          if (auto row = set_aside_damaged_pack(p, stem)) damaged_rows.push_back(std::move(*row));
        }
        continue;
      }
      parsed->id = stem;
      if (trim(parsed->name).empty()) parsed->name = stem;
      packs.push_back(std::move(*parsed));
    }
  }
  std::stable_sort(packs.begin(), packs.end(), [](const auto& a, const auto& b) {
    return a.name != b.name ? a.name < b.name : a.id < b.id;
  });

  std::sort(damaged_rows.begin(), damaged_rows.end(),
            [](const auto& a, const auto& b) { return a.id < b.id; });

  std::vector<RedactionProfileSummary> out;
  out.push_back(summarize_profile(builtin));
  for (const auto& p : packs) out.push_back(summarize_profile(p));
  for (auto& row : damaged_rows) out.push_back(std::move(row));
  return out;
}

Status delete_profile_in_dir(const std::filesystem::path& data_dir, std::string_view id) {
  QR_TRY(validate_profile_id(id));
  if (id == kDefaultProfileId) return Err("默认「通用」词库包不可删除");
  QR_ASSIGN_OR_RETURN(const std::filesystem::path path, profile_file_path(data_dir, id));
  if (!metadata_readable(path)) return Err(message("未找到词库包：{}", id));
  if (::unlink(path.c_str()) != 0) return Err(message("删除词库包失败: {}", os_error_text(errno)));
  return Ok();
}

}  // namespace qr
