// The older single dictionary, dictionary.json: one dictionary text and one whitelist. The
// dictionary packs took its place; it is kept because the built-in pack is created from it
// once and mirrored into it on every save.
//
// Process rule: reads take no lock; a save runs under the folder's write lock (data_folder_lock.h).
#ifndef QR_SETTINGS_DICTIONARY_PROFILE_H_
#define QR_SETTINGS_DICTIONARY_PROFILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"

namespace qr {

// The file's content. Every key is optional on reading; null is a type error. Nothing is
// trimmed, deduplicated or checked.
struct DictionaryProfile {
  std::uint32_t version = 1;
  std::string dictRaw;
  std::vector<std::string> whitelist;

  friend bool operator==(const DictionaryProfile&, const DictionaryProfile&) = default;
};

// What loading found; `exists` is false (with the other values at their defaults) when the
// file was missing, unreadable or unparsable.
struct LoadedDictionaryProfile {
  bool exists = false;
  std::uint32_t version = 1;
  std::string dictRaw;
  std::vector<std::string> whitelist;

  friend bool operator==(const LoadedDictionaryProfile&, const LoadedDictionaryProfile&) = default;
};

Status read_json(json::Reader& r, DictionaryProfile& out);
void write_json(json::Writer& w, const DictionaryProfile& v);
void write_json(json::Writer& w, const LoadedDictionaryProfile& v);

// The file as the built-in pack's migration reads it: a damaged file looks like a missing one.
LoadedDictionaryProfile load_dictionary_profile_from_path(const std::filesystem::path& path);

// The same, but a file that is there and cannot be read or does not parse is an error, so the
// page can say so instead of showing an empty dictionary the next save would write over:
// "旧版词库文件 dictionary.json 无法读取或已损坏: {cause}。下次保存前会先把它另存一份副本（同一
// 文件夹中，文件名为 dictionary.json.broken- 后接保存时的时间）".
Result<LoadedDictionaryProfile> read_dictionary_profile_from_path(
    const std::filesystem::path& path);
// <data folder>/dictionary.json.
Result<LoadedDictionaryProfile> load_dictionary_profile();

// Atomic replace in the pretty layout; fails with the older-dictionary messages. A file there
// that does not parse is first kept as "dictionary.json.broken-<UTC time>" (failing with
// "备份无法解析的旧版词库失败: {}" when it cannot be), as the preferences and packs are. Runs
// under the write lock of the file's folder (data_folder_lock.h).
Status save_dictionary_profile(const DictionaryProfile& profile);
Status save_dictionary_profile_to_path(const std::filesystem::path& path,
                                       const DictionaryProfile& profile);

}  // namespace qr

#endif  // QR_SETTINGS_DICTIONARY_PROFILE_H_
