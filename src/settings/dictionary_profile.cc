/*
 * Reads the older dictionary file into a record that also says whether it was found, and saves a
 * plain record back. Loading goes from stat to reading to parsing, and a failure in the last two
 * becomes one message naming the file. Saving takes the folder lock, moves an unparsable file
 * aside, then replaces the target. Both directions use the same JSON keys, and the default-path
 * functions only supply the location.
 */
#include "settings/dictionary_profile.h"

#include <sys/stat.h>

#include "base/file_io.h"
#include "base/message.h"
#include "base/text.h"
#include "settings/app_data_dir.h"
#include "settings/atomic_write.h"
#include "settings/data_folder_lock.h"
#include "settings/set_aside.h"

namespace qr {

Status read_json(json::Reader& r, DictionaryProfile& out) {
  return json::read_record(
      r, "DictionaryProfile",
      {json::defaulted("version", out.version), json::defaulted("dictRaw", out.dictRaw),
       json::defaulted("whitelist", out.whitelist)});
}

// The keys must stay the ones read_json asks for, or saved values would not be found on the next
// load.
void write_json(json::Writer& w, const DictionaryProfile& v) {
  w.begin_object();
  w.field("version", v.version);
  w.field("dictRaw", v.dictRaw);
  w.field("whitelist", v.whitelist);
  w.end_object();
}

// Adds the exists flag for whoever receives a load result. Saving takes a DictionaryProfile, so
// the flag does not enter the stored file.
void write_json(json::Writer& w, const LoadedDictionaryProfile& v) {
  w.begin_object();
  w.field("exists", v.exists);
  w.field("version", v.version);
  w.field("dictRaw", v.dictRaw);
  w.field("whitelist", v.whitelist);
  w.end_object();
}

namespace {

// The same parse as the load below, so both agree on which text counts as damaged.
bool parses(std::string_view text) { return bool(json::from_text<DictionaryProfile>(text)); }

// Only the last path component is shown, made valid UTF-8 since a file name may hold arbitrary
// bytes. It fills the first and third "{}", the cause the second.
Unexpected damaged(const std::filesystem::path& path, std::string_view cause) {
  const std::string name = utf8_lossy(path.filename().native());
  // The copy's time is that of the save to come, so the text says how it will be named.
  return Err(
      message("旧版词库文件 {} 无法读取或已损坏: "
              "{}。下次保存前会先把它另存一份副本（同一文件夹中，文件名为 "
              "{}.broken- 后接保存时的时间）",
              name, cause, name));
}

}  // namespace

Result<LoadedDictionaryProfile> read_dictionary_profile_from_path(
    const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LoadedDictionaryProfile{};
  const auto text = read_file_text(path.string());
  if (!text) return damaged(path, text.error());
  auto profile = json::from_text<DictionaryProfile>(*text);
  if (!profile) return damaged(path, profile.error());
  return LoadedDictionaryProfile{.exists = true,
                                 .version = profile->version,
                                 .dictRaw = std::move(profile->dictRaw),
                                 .whitelist = std::move(profile->whitelist)};
}

LoadedDictionaryProfile load_dictionary_profile_from_path(const std::filesystem::path& path) {
  return read_dictionary_profile_from_path(path).value_or(LoadedDictionaryProfile{});
}

Result<LoadedDictionaryProfile> load_dictionary_profile() {
  return read_dictionary_profile_from_path(default_app_data_dir() / "dictionary.json");
}

Status save_dictionary_profile_to_path(const std::filesystem::path& path,
                                       const DictionaryProfile& profile) {
  // Taken before the check, so that checking, setting aside and replacing are one step for other
  // lock holders. A caller on this thread that already holds the folder's lock can call this
  // without blocking itself.
  const DataFolderLock lock(path.parent_path());
  // A file that no longer parses is still the user's dictionary: keep it before replacing it.
  QR_TRY(set_aside_if_unparsable(path, parses, "备份无法解析的旧版词库失败: {}"));
  // Reached only when nothing had to be set aside or the copy was kept; a failed set-aside returns
  // above with the file untouched.
  return atomic_write_json(path, JsonFileKind::kDictionary,
                           json::to_text(profile, json::Layout::pretty));
}

// The folder is worked out anew on each call, as in load_dictionary_profile, so both follow the
// current HOME.
Status save_dictionary_profile(const DictionaryProfile& profile) {
  return save_dictionary_profile_to_path(default_app_data_dir() / "dictionary.json", profile);
}

}  // namespace qr
