/*
 * Turns the manifest text into a release record, stopping at the first field that is missing or
 * malformed. Version and notes come from the top level; address and signature come from the
 * platform entry when there is a platform list.
 */
#include "updater/release_manifest.h"

#include <nlohmann/json.hpp>

#include "base/message.h"

namespace qr {
namespace {

using nlohmann::json;

Result<std::string> required_text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return Err(message("更新清单缺少 {}", key));
  }
  return it->get<std::string>();
}

}  // namespace

Result<ReleaseInfo> parse_release_manifest(std::string_view json_text) {
  // With exceptions off, malformed text yields a discarded value, which the next line tests.
  json doc = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return Err(std::string("更新清单不是有效的 JSON"));
  ReleaseInfo info;
  auto version = required_text(doc, "version");
  if (!version) return Err(version.error());
  info.version = std::move(*version);
  if (!parse_semver(info.version)) return Err(message("更新清单中的版本号无效：{}", info.version));
  // Absent and null notes both leave `notes` unset, while an empty string is kept as text.
  if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) return Err(std::string("更新清单中的更新说明不是文本"));
    info.notes = notes->get<std::string>();
  }
  const json* package = &doc;
  // Once "platforms" is present it decides alone: a list without this platform's key is an error,
  // even if the top level holds an address.
  if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return Err(std::string("更新清单中的平台列表格式无效"));
    auto mine = platforms->find(std::string(kUpdatePlatformKey));
    if (mine == platforms->end() || !mine->is_object()) {
      return Err(message("更新清单中没有适用于 {} 的更新包", kUpdatePlatformKey));
    }
    package = &*mine;
  }
  auto url = required_text(*package, "url");
  if (!url) return Err(url.error());
  auto signature = required_text(*package, "signature");
  if (!signature) return Err(signature.error());
  info.url = std::move(*url);
  info.signature = std::move(*signature);
  return info;
}

}  // namespace qr
