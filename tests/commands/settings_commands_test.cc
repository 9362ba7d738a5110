/*
 * Runs the settings, pack and dictionary commands with JSON arguments and reads each answer as
 * JSON text or an error. The tests then look behind the answer: at the files on disk, the fake
 * app's shortcut log and events, and the cancel flag of a held download slot. The files lie under
 * default_app_data_dir(), and damaged ones are planted there before the command that should meet
 * them. Where a command moves a damaged file aside, the tests ask again to see that the later
 * answers agree with the first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/dispatcher.h"
#include "lib/fake_app.h"
#include "models/model_downloader.h"
#include "settings/app_data_dir.h"
#include "settings/settings_store.h"
#include "support/private_home.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

// The preference and pack commands through the real dispatcher, in a private home.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  // The arguments must be valid JSON, since parse throws on anything else. On success the answer
  // holds JSON text, which callers parse or compare as it stands.
  CommandAnswer call(std::string_view name, const char* args) {
    const CommandEntry* entry = find_command(name);
    EXPECT_NE(entry, nullptr) << name;
    return run_command(*entry, app_, nlohmann::json::parse(args));
  }

  // Declared before app_, so the home is in place when the app is built and is removed only after
  // the app is gone.
  testing::PrivateHome home_{"qr_settings_cmd"};
  testing::FakeApp app_;
};

TEST_F(SettingsCommandsTest, GetSettingsReportsADamagedFile) {
  // With no file yet, the defaults are answered. The comparison is on text, so the order of the
  // keys counts as well.
  EXPECT_TRUE(
      call("cmd_get_settings", "{}")->starts_with("{\"version\":1,\"strictOfflineMode\":false"));
  fs::create_directories(default_app_data_dir());
  // The unnamed stream closes at the end of the statement, so the cut-off text is on disk before
  // the next call reads it.
  std::ofstream(default_app_data_dir() / "settings.json") << "{\"version\":";
  auto answer = call("cmd_get_settings", "{}");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("解析偏好设置失败: ")) << answer.error();
}

TEST_F(SettingsCommandsTest, SaveSettingsWritesAndResyncsTheShortcutOnlyWhenItChanged) {
  // Each save sends the whole settings object, so the tests start from the current answer and
  // change one field.
  auto settings = nlohmann::json::parse(*call("cmd_get_settings", "{}"));
  settings["themeMode"] = "dark";
  ASSERT_TRUE(call("cmd_save_settings", nlohmann::json{{"settings", settings}}.dump().c_str()));
  EXPECT_EQ(load_settings()->themeMode, ThemeMode::dark);
  // Counted after the theme save, so the growth checked below comes from switching the shortcut
  // off.
  const auto registrations = app_.shortcuts_.log.size();
  settings["globalShortcutEnabled"] = false;
  ASSERT_TRUE(call("cmd_save_settings", nlohmann::json{{"settings", settings}}.dump().c_str()));
  EXPECT_GT(app_.shortcuts_.log.size(), registrations);
}

TEST_F(SettingsCommandsTest, StrictOfflineSaveCancelsRunningDownloads) {
  // A held slot stands in for a running download; its cancel flag shows whether the save reached
  // the manager.
  auto slot = global_download_manager().acquire_slot("uie");
  ASSERT_TRUE(slot) << slot.error();
  auto settings = nlohmann::json::parse(*call("cmd_get_settings", "{}"));
  settings["strictOfflineMode"] = true;
  ASSERT_TRUE(call("cmd_save_settings", nlohmann::json{{"settings", settings}}.dump().c_str()));
  EXPECT_TRUE(slot->second.is_cancelled());
  EXPECT_EQ(*call("cmd_get_update_status", "{}"), R"({"kind":"blocked_by_offline_mode"})");
  EXPECT_EQ(app_.events.back(), R"(app-update-status {"kind":"blocked_by_offline_mode"})");
}

TEST_F(SettingsCommandsTest, PackCommandsAnswerRecords) {
  // The name is trimmed, a null dictionary is accepted and the repeated "a" is stored once.
  auto created =
      call("cmd_create_profile", R"({"name":" 项目甲 ","dictRaw":null,"whitelist":["a","a"]})");
  ASSERT_TRUE(created) << created.error();
  const auto pack = nlohmann::json::parse(*created);
  EXPECT_EQ(pack["name"], "项目甲");
  EXPECT_EQ(pack["whitelist"], nlohmann::json::array({"a"}));
  auto list = nlohmann::json::parse(*call("cmd_list_profiles", "{}"));
  // The built-in pack is listed first although nobody created it, so one created pack gives two
  // rows.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["isDefault"], true);
  EXPECT_EQ(list[1]["name"], "项目甲");
  EXPECT_EQ(call("cmd_get_profile", R"({"profileId":"bad id"})").error(), "词库包 ID 包含非法字符");
  EXPECT_FALSE(call("cmd_export_qmap", R"({"mappings":[],"passphrase":"x"})"));  // key missing
  // A dictionary that was never written is a normal answer with exists false, unlike a damaged
  // one, which is an error.
  EXPECT_EQ(*call("cmd_load_dictionary_profile", "{}"),
            R"({"exists":false,"version":1,"dictRaw":"","whitelist":[]})");
}

// A damaged dictionary.json is answered as an error the page shows at start-up, and whichever
// save reaches it next (the older dictionary's own, or the built-in pack's mirror) keeps it as a
// ".broken-" copy first.
TEST_F(SettingsCommandsTest, ADamagedDictionaryJsonIsToldAndKeptByEitherSave) {
  const std::string damaged = "{\"dictRaw\": \"" + std::string(190000, 'x');  // cut short
  const struct {
    const char* name;
    const char* command;
    const char* args;
  } cases[] = {
      {"the older dictionary's save", "cmd_save_dictionary_profile",
       R"({"profile":{"dictRaw":"甲 => 企"}})"},
      {"the built-in pack's mirror", "cmd_save_profile",
       R"({"profile":{"id":"default","name":"通用","dictRaw":"甲 => 企"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, or the copy kept by the first would be counted in the
    // second.
    fs::remove_all(default_app_data_dir());
    fs::create_directories(default_app_data_dir());
    const fs::path file = default_app_data_dir() / "dictionary.json";
    std::ofstream(file) << damaged;
    auto loaded = call("cmd_load_dictionary_profile", "{}");
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with("旧版词库文件 dictionary.json 无法读取或已损坏"))
        << loaded.error();

    // The damage does not block the save; the new dictionary reads back below while the old bytes
    // stay in the copy.
    ASSERT_TRUE(call(c.command, c.args));
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(default_app_data_dir())) {
      if (e.path().filename().string().starts_with("dictionary.json.broken-")) {
        kept.push_back(e.path());
      }
    }
    ASSERT_EQ(kept.size(), 1u);
    // The opening is 13 bytes and the filler 190000, so a full copy has 190013; a smaller one
    // would have lost text.
    EXPECT_EQ(fs::file_size(kept[0]), damaged.size());
    auto reloaded = call("cmd_load_dictionary_profile", "{}");
    ASSERT_TRUE(reloaded) << reloaded.error();
    EXPECT_EQ(nlohmann::json::parse(*reloaded)["dictRaw"], "甲 => 企");
  }
}

// A pack file that does not parse stays listed, marked with the name it is now kept under,
// instead of vanishing from the list, until the user deletes it; a healthy row carries no such key.
TEST_F(SettingsCommandsTest, ADamagedPackStaysListedWithItsKeptNameUntilDeleted) {
  ASSERT_TRUE(call("cmd_create_profile", R"({"name":"项目甲"})"));
  const fs::path folder = default_app_data_dir() / "profiles";
  std::ofstream(folder / "damaged.json") << "{\"id\":\"damaged\",\"name\":";
  std::string kept;
  // The first listing moves the file aside. The second finds only the renamed file and must still
  // show the same row and the same kept name, not rename it again.
  for (int round = 0; round < 2; ++round) {
    const auto list = nlohmann::json::parse(*call("cmd_list_profiles", "{}"));
    ASSERT_EQ(list.size(), 3u) << list.dump();
    EXPECT_FALSE(list[1].contains("setAsideAs")) << list.dump();
    if (round == 0) kept = list[2].value("setAsideAs", "");
    EXPECT_EQ(list[2].value("setAsideAs", ""), kept);
    EXPECT_TRUE(kept.starts_with("damaged.json.broken-")) << list.dump();
    EXPECT_EQ(list[2]["id"], "damaged");
    EXPECT_EQ(list[2]["name"], "damaged.json");  // the file shows no name any more
    EXPECT_EQ(list[2]["dictCount"], 0);
    EXPECT_TRUE(fs::exists(folder / kept));
    EXPECT_FALSE(fs::exists(folder / "damaged.json"));
  }
  // The pack is deleted by the ID it had before the damage, and the kept copy goes with it.
  ASSERT_TRUE(call("cmd_delete_profile", R"({"profileId":"damaged"})"));
  EXPECT_FALSE(fs::exists(folder / kept));
  EXPECT_EQ(nlohmann::json::parse(*call("cmd_list_profiles", "{}")).size(), 2u);
}

// With dictionary.json and the built-in pack's file both damaged, the built-in pack is the
// untouched one, every time it is asked for; the list says where the damaged file is kept.
TEST_F(SettingsCommandsTest, BothDictionariesDamagedGiveTheBuiltInPack) {
  const fs::path data = default_app_data_dir();
  fs::create_directories(data / "profiles");
  std::ofstream(data / "dictionary.json") << "{\"dictRaw\":";
  std::ofstream(data / "profiles" / "default.json") << "{\"id\":\"default\"";
  // The second round meets whatever the first left on disk and must give the same answers.
  for (int round = 0; round < 2; ++round) {
    const auto pack = call("cmd_get_profile", R"({"profileId":"default"})");
    ASSERT_TRUE(pack) << pack.error();
    EXPECT_EQ(
        *pack,
        R"({"version":1,"id":"default","name":"通用","dictRaw":"","whitelist":[],"updatedAt":""})");
    const auto list = nlohmann::json::parse(*call("cmd_list_profiles", "{}"));
    // The kept name is put on the built-in row itself; the damaged file does not add a second one.
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["name"], "通用");
    EXPECT_TRUE(list[0].value("setAsideAs", "").starts_with("default.json.broken-")) << list.dump();
  }
}

}  // namespace
}  // namespace qr
