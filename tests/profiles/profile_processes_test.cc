// Packs and the preferences changed by several processes on one data folder at once: the window
// beside the command harness, or a second copy of the application.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/profile_commands.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_store.h"
#include "settings/app_data_dir.h"
#include "settings/dictionary_profile.h"
#include "settings/settings_store.h"
#include "support/private_home.h"
#include "support/processes.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

class ProfileProcessesTest : public ::testing::Test {
 protected:
  void fresh_data_dir() {
    fs::remove_all(default_app_data_dir());
    fs::create_directories(default_app_data_dir());
  }
  std::vector<std::string> listed_names() {
    std::vector<std::string> out;
    const auto list = list_profiles_in_dir(default_app_data_dir());
    if (!list) return {list.error()};
    for (const auto& row : *list) out.push_back(row.name);
    return out;
  }

  testing::PrivateHome home_{"qr_profile_processes"};
};

// Two processes creating a pack of one name at once each take a name of their own, every time.
TEST_F(ProfileProcessesTest, ConcurrentCreationsGiveUniqueNames) {
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    fresh_data_dir();
    const int created = testing::run_in_processes(
        2, [](int) { return bool(create_profile_in_dir(default_app_data_dir(), "同名", {}, {})); });
    ASSERT_EQ(created, 2);
    ASSERT_EQ(listed_names(), (std::vector<std::string>{"通用", "同名", "同名 (2)"}));
  }
}

// Saves of the built-in pack from two processes leave its file and its dictionary.json mirror
// holding the same save: another process's save never lands between the two writes.
TEST_F(ProfileProcessesTest, TheBuiltInPackAndItsMirrorStayInStep) {
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    fresh_data_dir();
    const int saved = testing::run_in_processes(2, [](int who) {
      RedactionProfile pack;
      pack.id = kDefaultProfileId;
      pack.dictRaw = "甲" + std::to_string(who);
      return bool(save_profile_in_dir(default_app_data_dir(), pack));
    });
    ASSERT_EQ(saved, 2);
    const auto pack = get_profile_in_dir(default_app_data_dir(), kDefaultProfileId);
    const auto mirror =
        load_dictionary_profile_from_path(default_app_data_dir() / "dictionary.json");
    ASSERT_TRUE(pack && mirror.exists);
    EXPECT_EQ(pack->dictRaw, mirror.dictRaw);
  }
}

// A delete of the active pack in one process and a switch to another pack in a second: whichever
// runs first, the switch is what the preferences keep. Read and written apart, the delete could
// write back the active pack it read, undoing the switch.
TEST_F(ProfileProcessesTest, ASwitchIsNotUndoneByADeleteRunningAtTheSameTime) {
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    fresh_data_dir();
    const auto gone = create_profile_in_dir(default_app_data_dir(), "将删除", {}, {});
    const auto kept = create_profile_in_dir(default_app_data_dir(), "切换到", {}, {});
    ASSERT_TRUE(gone && kept);
    ASSERT_TRUE(cmd_switch_profile(gone->id));
    const int done = testing::run_in_processes(2, [&](int who) {
      return who == 0 ? bool(cmd_delete_profile(gone->id)) : bool(cmd_switch_profile(kept->id));
    });
    ASSERT_EQ(done, 2);
    EXPECT_EQ(load_settings()->activeProfileId, kept->id);
  }
}

}  // namespace
}  // namespace qr
