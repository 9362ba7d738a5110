// A private home for command tests: preferences in it, the export root pointed at a folder of
// the test, and the real dispatcher driven through a fake application.
#ifndef QR_TESTS_COMMANDS_COMMAND_FIXTURE_H_
#define QR_TESTS_COMMANDS_COMMAND_FIXTURE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/dispatcher.h"
#include "lib/fake_app.h"
#include "settings/settings_store.h"

namespace qr::testing {

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("qr_cmd_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", root_.c_str(), 1);
    settings_.customExportDir = (root_ / "out").string();
    save();
  }
  void TearDown() override {
    ::setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  void save() { ASSERT_TRUE(save_settings(settings_)); }

  // The command's answer parsed, or its error text as a JSON string.
  nlohmann::json call(std::string_view name, const nlohmann::json& args) {
    const CommandEntry* entry = find_command(name);
    EXPECT_NE(entry, nullptr) << name;
    if (!entry) return nullptr;
    auto answer = run_command(*entry, app_, args);
    if (!answer) {
      last_error_ = answer.error();
      return nlohmann::json(answer.error());
    }
    last_error_.clear();
    return nlohmann::json::parse(*answer);
  }

  std::filesystem::path redacted_dir() const { return root_ / "out" / "已脱敏"; }
  std::filesystem::path restored_dir() const { return root_ / "out" / "已还原"; }

  std::filesystem::path root_;
  std::string old_home_;
  AppSettings settings_;
  FakeApp app_;
  std::string last_error_;
};

}  // namespace qr::testing

#endif  // QR_TESTS_COMMANDS_COMMAND_FIXTURE_H_
