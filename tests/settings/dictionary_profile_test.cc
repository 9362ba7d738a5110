/*
 * Exercises both readers of dictionary.json, its save and its JSON forms. One reader is lenient
 * and gives the default record for a file it cannot use; the other returns an error for a damaged
 * file but still accepts a missing one. Saves are checked down to the byte, then read back through
 * the same functions. Each file test works in its own temporary folder, so the folder listings
 * contain just what that test and the store put there.
 */
#include "settings/dictionary_profile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/temp_dir.h"

namespace qr {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Expected value for a file that was read: the first member, exists, is true, which sets it apart
// from the default record.
LoadedDictionaryProfile loaded(std::uint32_t version, std::string dict,
                               std::vector<std::string> whitelist) {
  return {true, version, std::move(dict), std::move(whitelist)};
}

TEST(DictionaryProfileStore, LoadTable) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    // An expected {} is the default record: exists false, version 1, no text and an empty
    // whitelist. "{}" as file content differs from it in exists alone.
    LoadedDictionaryProfile expected;
  } cases[] = {
      {"missing", std::nullopt, {}},
      {"not JSON", "dictRaw = 1", {}},
      {"empty file", "", {}},
      {"byte-order mark", "\xef\xbb\xbf{}", {}},
      {"not UTF-8", "{\"dictRaw\": \"\xff\"}", {}},
      {"whitelist null fails the whole read", R"({"dictRaw": "王某", "whitelist": null})", {}},
      {"version null", R"({"version": null})", {}},
      {"not an object", "\"text\"", {}},
      {"short array form", "[1]", loaded(1, "", {})},
      {"trailing characters", "{} x", {}},
      {"empty object", "{}", loaded(1, "", {})},
      {"version kept", R"({"version": 3})", loaded(3, "", {})},
      {"unknown keys skipped", R"({"x": [1, {"y": null}], "dictRaw": "甲 => 企"})",
       loaded(1, "甲 => 企", {})},
      {"whole record", R"({"version": 1, "dictRaw": " a \n#b", "whitelist": [" x ", "x", ""]})",
       loaded(1, " a \n#b", {" x ", "x", ""})},
      {"array form", R"([2, "甲"])", loaded(2, "甲", {})},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "dictionary.json";
    if (c.content) write_file(path, *c.content);
    // This reader gives no reason for a failure: a missing file and a broken one compare equal to
    // the same default record.
    EXPECT_EQ(load_dictionary_profile_from_path(path), c.expected) << c.name;
  }
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(load_dictionary_profile_from_path(dir / "folder"), LoadedDictionaryProfile{});
}

// A damaged dictionary.json is told, not shown as an empty dictionary, and the next save keeps
// it as "dictionary.json.broken-<time>" before writing: never silently replaced.
TEST(DictionaryProfileStore, ADamagedFileIsReportedAndKeptBeforeASave) {
  // The string is opened but never closed, and neither is the object, so the parser reaches the
  // end of some 190 KB in the middle of a value.
  std::string big(190000, 'x');
  big.insert(0, "{\"dictRaw\": \"");
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"not JSON", "dictRaw = 1"},
      {"empty file", ""},
      {"whitelist null", R"({"whitelist": null})"},
      {"cut short, 190 KB", big},
      {"not UTF-8", "{\"dictRaw\": \"\xff\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir / "dictionary.json";
    write_file(path, c.content);
    auto read = read_dictionary_profile_from_path(path);
    ASSERT_FALSE(read);
    // No placeholder reaches the user: the copy's name is told as it will be made.
    EXPECT_TRUE(read.error().starts_with("旧版词库文件 dictionary.json 无法读取或已损坏: "))
        << read.error();
    EXPECT_TRUE(read.error().ends_with(
        "。下次保存前会先把它另存一份副本（同一文件夹中，文件名为 dictionary.json.broken- "
        "后接保存时的时间）"))
        << read.error();
    EXPECT_EQ(read.error().find('<'), std::string::npos) << read.error();

    ASSERT_TRUE(save_dictionary_profile_to_path(path, DictionaryProfile{1, "甲 => 企", {}}));
    // Beside the file and its kept copy, the folder's write lock (data_folder_lock.h).
    const auto names = TempDir::entries(dir.path());
    // The names come sorted: "data.lock", then "dictionary.json", then the copy, whose longer name
    // has the same beginning. That is why the copy is at index 2.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "data.lock");
    EXPECT_TRUE(names[2].starts_with("dictionary.json.broken-")) << names[2];
    EXPECT_EQ(read_file(dir / names[2]), c.content);
    EXPECT_EQ(read_dictionary_profile_from_path(path)->dictRaw, "甲 => 企");
  }
  TempDir dir;
  // No file at all is not damage: the strict reader succeeds here with exists false, whereas the
  // folder below is an error.
  EXPECT_EQ(*read_dictionary_profile_from_path(dir / "dictionary.json"), LoadedDictionaryProfile{});
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(read_dictionary_profile_from_path(dir / "folder"));
}

TEST(DictionaryProfileStore, SavesPrettyAndReloads) {
  TempDir dir;
  // The folder "sub" does not exist yet; the save has to create it.
  const auto path = dir / "sub/dictionary.json";
  const DictionaryProfile profile{1, "甲公司 | 甲 => 企\n王某 => 人", {"乙", "\"quoted\""}};
  ASSERT_TRUE(save_dictionary_profile_to_path(path, profile));
  // Pins the key order, the two-space indent and the missing final newline. Chinese text is stored
  // as it is, while quotes and line breaks are escaped.
  EXPECT_EQ(read_file(path),
            "{\n"
            "  \"version\": 1,\n"
            "  \"dictRaw\": \"甲公司 | 甲 => 企\\n王某 => 人\",\n"
            "  \"whitelist\": [\n"
            "    \"乙\",\n"
            "    \"\\\"quoted\\\"\"\n"
            "  ]\n"
            "}");
  EXPECT_EQ(load_dictionary_profile_from_path(path), loaded(1, profile.dictRaw, profile.whitelist));
  // An empty whitelist is written as [] on the key's own line, not spread over two.
  ASSERT_TRUE(save_dictionary_profile_to_path(dir / "e.json", DictionaryProfile{}));
  EXPECT_EQ(read_file(dir / "e.json"),
            "{\n  \"version\": 1,\n  \"dictRaw\": \"\",\n  \"whitelist\": []\n}");
}

TEST(DictionaryProfileStore, SaveFailureUsesTheDictionaryMessages) {
  TempDir dir;
  write_file(dir / "file", "");
  // The parent path is itself a regular file, so the save stops at making the folder (EEXIST, 17).
  // The second save gets as far as the rename, which cannot put a file over a folder (EISDIR, 21).
  const Status st = save_dictionary_profile_to_path(dir / "file/d.json", DictionaryProfile{});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "创建配置目录失败: 文件已存在（错误码 17）");
  std::filesystem::create_directory(dir / "folder");
  const Status st2 = save_dictionary_profile_to_path(dir / "folder", DictionaryProfile{});
  ASSERT_FALSE(st2);
  EXPECT_EQ(st2.error(), "原子替换词库配置文件失败: 这是一个文件夹（错误码 21）");
}

TEST(DictionaryProfileJson, LoadedFormIsCompactAndValueTreesReadTheSameWay) {
  // The loaded form has the extra key exists in front and is written without spaces or line
  // breaks, unlike the file on disk.
  EXPECT_EQ(json::to_text(loaded(3, "甲", {"乙"})),
            R"({"exists":true,"version":3,"dictRaw":"甲","whitelist":["乙"]})");
  EXPECT_EQ(json::to_text(LoadedDictionaryProfile{}),
            R"({"exists":false,"version":1,"dictRaw":"","whitelist":[]})");
  // A key that is absent takes its default, here version 1. A key that is present with null is a
  // type error, as the last case shows.
  const auto from_tree = json::from_value<DictionaryProfile>(
      nlohmann::json::parse(R"({"dictRaw":"x","whitelist":["y"]})"));
  ASSERT_TRUE(from_tree);
  EXPECT_EQ(*from_tree, (DictionaryProfile{1, "x", {"y"}}));
  const auto bad = json::from_value<DictionaryProfile>(nlohmann::json::parse("\"text\""));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid type: string \"text\", expected struct DictionaryProfile");
  const auto null_key =
      json::from_value<DictionaryProfile>(nlohmann::json::parse(R"({"dictRaw":null})"));
  ASSERT_FALSE(null_key);
  EXPECT_EQ(null_key.error(), "invalid type: null, expected a string");
}

}  // namespace
}  // namespace qr
