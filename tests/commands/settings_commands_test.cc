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

namespace qr {
namespace {

namespace fs = std::filesystem;

// The preference and pack commands through the real dispatcher, in a private home.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("qr_settings_cmd_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("HOME", old_home_.c_str(), 1);
    fs::remove_all(home_);
  }
  CommandAnswer call(std::string_view name, const char* args) {
    const CommandEntry* entry = find_command(name);
    EXPECT_NE(entry, nullptr) << name;
    return run_command(*entry, app_, nlohmann::json::parse(args));
  }

  fs::path home_;
  std::string old_home_;
  testing::FakeApp app_;
};

TEST_F(SettingsCommandsTest, GetSettingsReportsADamagedFile) {
  EXPECT_TRUE(
      call("cmd_get_settings", "{}")->starts_with("{\"version\":1,\"strictOfflineMode\":false"));
  fs::create_directories(default_app_data_dir());
  std::ofstream(default_app_data_dir() / "settings.json") << "{\"version\":";
  auto answer = call("cmd_get_settings", "{}");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("解析偏好设置失败: ")) << answer.error();
}

TEST_F(SettingsCommandsTest, SaveSettingsWritesAndResyncsTheShortcutOnlyWhenItChanged) {
  auto settings = nlohmann::json::parse(*call("cmd_get_settings", "{}"));
  settings["themeMode"] = "dark";
  ASSERT_TRUE(call("cmd_save_settings", nlohmann::json{{"settings", settings}}.dump().c_str()));
  EXPECT_EQ(load_settings()->themeMode, ThemeMode::dark);
  const auto registrations = app_.shortcuts_.log.size();
  settings["globalShortcutEnabled"] = false;
  ASSERT_TRUE(call("cmd_save_settings", nlohmann::json{{"settings", settings}}.dump().c_str()));
  EXPECT_GT(app_.shortcuts_.log.size(), registrations);
}

TEST_F(SettingsCommandsTest, StrictOfflineSaveCancelsRunningDownloads) {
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
  auto created =
      call("cmd_create_profile", R"({"name":" 项目甲 ","dictRaw":null,"whitelist":["a","a"]})");
  ASSERT_TRUE(created) << created.error();
  const auto pack = nlohmann::json::parse(*created);
  EXPECT_EQ(pack["name"], "项目甲");
  EXPECT_EQ(pack["whitelist"], nlohmann::json::array({"a"}));
  auto list = nlohmann::json::parse(*call("cmd_list_profiles", "{}"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["isDefault"], true);
  EXPECT_EQ(list[1]["name"], "项目甲");
  EXPECT_EQ(call("cmd_get_profile", R"({"profileId":"bad id"})").error(), "词库包 ID 包含非法字符");
  EXPECT_FALSE(call("cmd_export_qmap", R"({"mappings":[],"passphrase":"x"})"));  // key missing
  EXPECT_EQ(*call("cmd_load_dictionary_profile", "{}"),
            R"({"exists":false,"version":1,"dictRaw":"","whitelist":[]})");
}

}  // namespace
}  // namespace qr
