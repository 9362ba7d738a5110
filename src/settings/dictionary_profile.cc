#include "settings/dictionary_profile.h"

#include <sys/stat.h>

#include "base/file_io.h"
#include "settings/app_data_dir.h"
#include "settings/atomic_write.h"

namespace qr {

Status read_json(json::Reader& r, DictionaryProfile& out) {
  return json::read_record(
      r, "DictionaryProfile",
      {json::defaulted("version", out.version), json::defaulted("dictRaw", out.dictRaw),
       json::defaulted("whitelist", out.whitelist)});
}

void write_json(json::Writer& w, const DictionaryProfile& v) {
  w.begin_object();
  w.field("version", v.version);
  w.field("dictRaw", v.dictRaw);
  w.field("whitelist", v.whitelist);
  w.end_object();
}

void write_json(json::Writer& w, const LoadedDictionaryProfile& v) {
  w.begin_object();
  w.field("exists", v.exists);
  w.field("version", v.version);
  w.field("dictRaw", v.dictRaw);
  w.field("whitelist", v.whitelist);
  w.end_object();
}

LoadedDictionaryProfile load_dictionary_profile_from_path(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  const auto text = read_file_text(path.string());
  if (!text) return {};
  auto profile = json::from_text<DictionaryProfile>(*text);
  if (!profile) return {};
  return LoadedDictionaryProfile{.exists = true,
                                 .version = profile->version,
                                 .dictRaw = std::move(profile->dictRaw),
                                 .whitelist = std::move(profile->whitelist)};
}

LoadedDictionaryProfile load_dictionary_profile() {
  return load_dictionary_profile_from_path(default_app_data_dir() / "dictionary.json");
}

Status save_dictionary_profile_to_path(const std::filesystem::path& path,
                                       const DictionaryProfile& profile) {
  return atomic_write_json(path, JsonFileKind::kDictionary,
                           json::to_text(profile, json::Layout::pretty));
}

Status save_dictionary_profile(const DictionaryProfile& profile) {
  return save_dictionary_profile_to_path(default_app_data_dir() / "dictionary.json", profile);
}

}  // namespace qr
