/*
 * Stores new, renamed and imported packs so that no two listed packs share a display name. An
 * import checks its JSON and then goes through the same creation path as a new pack. Creation gets
 * round a taken name with a suffix, while a rename refuses it. Both hold DataFolderLock from
 * reading the names to save_profile_in_dir, which takes the lock again, so it must allow nested
 * holding.
 */
#include "profiles/profile_ops.h"

#include <algorithm>
#include <unordered_set>

#include "base/message.h"
#include "base/text_set.h"
#include "base/uuid.h"
#include "formats/file_io.h"
#include "profiles/profile_store.h"
#include "settings/app_data_dir.h"
#include "settings/data_folder_lock.h"
#include "settings/utc_time.h"

namespace qr {
namespace {

// Dropping the hyphens leaves 32 hex digits. With them, the first 12 characters would include the
// hyphen at index 8.
std::string uuid_hex() {
  std::string hex = new_uuid_v4();
  hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
  return hex;
}

// Listing is not a pure read: it may migrate the built-in pack or set damaged files aside. A
// failure there also stops the create or rename.
Result<TextSet> listed_names(const std::filesystem::path& data_dir, std::string_view except_id,
                             bool has_exception) {
  QR_ASSIGN_OR_RETURN(const std::vector<RedactionProfileSummary> list,
                      list_profiles_in_dir(data_dir));
  TextSet names;
  for (const auto& row : list) {
    if (has_exception && row.id == except_id) continue;
    names.insert(row.name);
  }
  return names;
}

}  // namespace

Status read_json(json::Reader& r, ImportedProfilePayload& out) {
  return json::read_record(
      r, "ImportedProfilePayload",
      {json::optional("version", out.version), json::optional("name", out.name),
       json::optional("dictRaw", out.dictRaw), json::optional("mustRedact", out.mustRedact),
       json::optional("whitelist", out.whitelist)});
}

std::string new_profile_id() { return "p_" + uuid_hex().substr(0, 12); }

Result<RedactionProfile> create_profile_in_dir(
    const std::filesystem::path& data_dir, std::string_view name,
    const std::optional<std::string>& dict_raw,
    const std::optional<std::vector<std::string>>& whitelist) {
  QR_ASSIGN_OR_RETURN(const std::string trimmed, validate_profile_name(name));
  // From the names in use to the new file, one step for other writers: two processes creating
  // "同名" at once would otherwise both find it free.
  const DataFolderLock lock(data_dir);
  QR_ASSIGN_OR_RETURN(const TextSet taken, listed_names(data_dir, {}, false));

  std::string chosen = trimmed;
  if (taken.contains(chosen)) {
    chosen.clear();
    // The first free number wins: with "A" and "A (2)" taken, the pack becomes "A (3)". The
    // built-in name counts as taken too.
    for (int n = 2; n <= 999 && chosen.empty(); ++n) {
      std::string candidate = message("{} ({})", trimmed, n);
      if (!taken.contains(candidate)) chosen = std::move(candidate);
    }
    // Reached only when all 998 numbered names are in use.
    if (chosen.empty()) chosen = message("{}_{}", trimmed, uuid_hex().substr(0, 6));
  }

  RedactionProfile pack;
  pack.id = new_profile_id();
  pack.name = std::move(chosen);
  pack.dictRaw = dict_raw.value_or("");
  if (whitelist) pack.whitelist = normalize_whitelist(*whitelist);
  pack.updatedAt = current_utc_iso8601();
  return save_profile_in_dir(data_dir, pack);
}

Result<RedactionProfile> create_profile(std::string_view name,
                                        const std::optional<std::string>& dict_raw,
                                        const std::optional<std::vector<std::string>>& whitelist) {
  return create_profile_in_dir(default_app_data_dir(), name, dict_raw, whitelist);
}

Result<RedactionProfile> rename_profile_in_dir(const std::filesystem::path& data_dir,
                                               std::string_view id, std::string_view new_name) {
  QR_TRY(validate_profile_id(id));
  if (id == kDefaultProfileId) return Err("默认「通用」词库包不支持重命名");
  QR_ASSIGN_OR_RETURN(std::string name, validate_profile_name(new_name));
  const DataFolderLock lock(data_dir);
  // Read under the lock, because the whole pack is written back: a dictionary saved by another
  // process between read and write would otherwise be lost.
  QR_ASSIGN_OR_RETURN(RedactionProfile pack, get_profile_in_dir(data_dir, id));
  // The pack's own row is left out, so renaming it to its present name succeeds.
  QR_ASSIGN_OR_RETURN(const TextSet taken, listed_names(data_dir, id, true));
  if (taken.contains(name)) {
    return Err(message("已存在名为「{}」的词库包，请换一个名称", name));
  }
  pack.name = std::move(name);
  return save_profile_in_dir(data_dir, pack);
}

Result<RedactionProfile> parse_and_import_profile_json_in_dir(const std::filesystem::path& data_dir,
                                                              std::string_view text) {
  auto payload = json::from_text<ImportedProfilePayload>(text);
  if (!payload) return Err(message("词库包 JSON 格式无效：{}", payload.error()));
  // A missing version is accepted, and so are 1 to 10. The number is not kept, since saving writes
  // version 1.
  if (payload->version && (*payload->version < 1 || *payload->version > 10)) {
    return Err(message("不支持的词库包版本号：{}", *payload->version));
  }
  if (!payload->name) return Err("词库包缺少有效的 name 字段");
  QR_ASSIGN_OR_RETURN(std::string name, validate_profile_name(*payload->name));
  // Presence counts, not content: an empty dictRaw passes, and a whitelist alone gives a pack with
  // an empty dictionary.
  if (!payload->dictRaw && !payload->mustRedact && !payload->whitelist) {
    return Err("词库包缺少 dictRaw 或 whitelist 字段");
  }
  // dictRaw wins over mustRedact whenever it is present, even when it is empty.
  const std::string dict = payload->dictRaw      ? *payload->dictRaw
                           : payload->mustRedact ? *payload->mustRedact
                                                 : std::string();
  return create_profile_in_dir(data_dir, name, dict,
                               payload->whitelist.value_or(std::vector<std::string>{}));
}

Result<RedactionProfile> import_profile_from_file(const std::filesystem::path& path) {
  // kMaxImportFileBytes is handed to the reader as the size limit, ahead of any parsing.
  auto text = read_regular_text_file(path.string(), kMaxImportFileBytes);
  if (!text) return Err(message("读取词库包文件失败: {}", text.error()));
  return parse_and_import_profile_json_in_dir(default_app_data_dir(), *text);
}

}  // namespace qr
