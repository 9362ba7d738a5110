/*
 * Reads, writes, checks and summarises redaction profiles, and works out the file each one is
 * stored in. The validators report problems as user-readable errors, and profile_file_path() and
 * name_in_damaged_pack() rely on them before returning anything.
 */
#include "profiles/profile.h"

#include "base/message.h"
#include "base/text.h"
#include "domain/json_text_reader.h"
#include "redactor/dictionary/dict_dsl.h"

namespace qr {

// Only id and name are required. The keys must stay the same as those written by write_json()
// below, or saved profiles lose fields when read back.
Status read_json(json::Reader& r, RedactionProfile& out) {
  return json::read_record(
      r, "RedactionProfile",
      {json::defaulted("version", out.version), json::required("id", out.id),
       json::required("name", out.name), json::defaulted("dictRaw", out.dictRaw),
       json::defaulted("whitelist", out.whitelist), json::defaulted("updatedAt", out.updatedAt)});
}

void write_json(json::Writer& w, const RedactionProfile& v) {
  w.begin_object();
  w.field("version", v.version);
  w.field("id", v.id);
  w.field("name", v.name);
  w.field("dictRaw", v.dictRaw);
  w.field("whitelist", v.whitelist);
  w.field("updatedAt", v.updatedAt);
  w.end_object();
}

void write_json(json::Writer& w, const RedactionProfileSummary& v) {
  w.begin_object();
  w.field("id", v.id);
  w.field("name", v.name);
  w.field("isDefault", v.isDefault);
  w.field("dictCount", v.dictCount);
  w.field("whitelistCount", v.whitelistCount);
  w.field("updatedAt", v.updatedAt);
  // The key is left out entirely when there is no value, rather than written as null.
  if (v.setAsideAs) w.field("setAsideAs", *v.setAsideAs);
  w.end_object();
}

Status validate_profile_id(std::string_view id) {
  const std::string_view t = trim(id);
  // The limit is in bytes, which equals characters for any id that passes the ASCII check below.
  if (t.empty() || t.size() > 64) return Err("词库包 ID 长度无效");
  for (char c : t) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return Err("词库包 ID 包含非法字符");
  }
  return Ok();
}

Result<std::string> validate_profile_name(std::string_view name) {
  const std::string_view t = trim(name);
  if (t.empty()) return Err("词库包名称不能为空");
  // Counts characters rather than bytes, so a Chinese name gets the same room as a Latin one.
  if (utf8_char_count(t) > kMaxProfileNameChars) {
    return Err(message("词库包名称不能超过 {} 个字符", kMaxProfileNameChars));
  }
  return std::string(t);
}

// Keeps the first occurrence of each trimmed item, in input order: " a ", "a", "", "b" becomes
// "a", "b".
std::vector<std::string> normalize_whitelist(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  TextSet seen;
  for (const auto& item : items) {
    auto t = trim(item);
    if (t.empty() || seen.contains(t)) continue;
    seen.emplace(t);
    out.emplace_back(t);
  }
  return out;
}

RedactionProfileSummary summarize_profile(const RedactionProfile& p) {
  RedactionProfileSummary s;
  s.id = p.id;
  s.isDefault = p.id == kDefaultProfileId;
  // The default profile shows the built-in name whatever its stored name says.
  s.name = s.isDefault ? kDefaultProfileName : p.name;
  s.dictCount = parse_dict_dsl(p.dictRaw, TextSet{}).size();
  // Blank items are not counted, but duplicates are, as nothing is normalised here.
  for (const auto& w : p.whitelist) s.whitelistCount += trim(w).empty() ? 0 : 1;
  s.updatedAt = p.updatedAt;
  return s;
}

std::optional<std::string> name_in_damaged_pack(std::string_view bytes) {
  json::TextReader r(bytes);
  auto open = r.next();
  if (!open || open->type != json::Type::object) return std::nullopt;
  std::string_view key;
  // Each key in turn until the name or the damage: what follows the name is never looked at.
  for (auto more = r.next_key(&key); more && *more; more = r.next_key(&key)) {
    if (key != "name") {
      // Damage inside a value that comes before the name ends the search without a result.
      if (!r.skip()) return std::nullopt;
      continue;
    }
    auto value = r.next();
    if (!value || value->type != json::Type::string) return std::nullopt;
    auto name = validate_profile_name(value->text);
    if (!name) return std::nullopt;
    return std::move(*name);
  }
  return std::nullopt;
}

Result<std::filesystem::path> profile_file_path(const std::filesystem::path& data_dir,
                                                std::string_view id) {
  // Must run before the id becomes part of a path: '/' and '.' are not allowed characters, so
  // "../x" gives an error and no path.
  QR_TRY(validate_profile_id(id));
  return data_dir / "profiles" / (std::string(id) + ".json");
}

}  // namespace qr
