#include "settings/data_folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_store.h"
#include "settings/temp_dir.h"
#include "support/processes.h"

namespace qr {
namespace {

using testing::TempDir;

// One read-modify-write of the preferences: a name is added to what is stored.
bool add_model_id(const std::filesystem::path& file, const std::string& id) {
  const DataFolderLock lock(file.parent_path());
  auto settings = load_settings_from_path(file);
  if (!settings || !lock.held()) return false;
  settings->enabledModelIds.push_back(id);
  return bool(save_settings_to_path(file, *settings));
}

// Writers in several processes or threads each add their names many times over; a change made
// between another writer's read and write would be lost, so every name must be there at the end.
TEST(DataFolderLock, NoReadModifyWriteIsLost) {
  constexpr int kRounds = 25;
  const struct {
    const char* name;
    bool processes;
  } cases[] = {{"two processes", true}, {"two threads of one process", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "settings.json";
    AppSettings start;
    start.enabledModelIds.clear();
    ASSERT_TRUE(save_settings_to_path(file, start));
    const auto writer = [&](int who) {
      bool ok = true;
      for (int round = 0; round < kRounds; ++round) {
        ok = add_model_id(file, std::to_string(who) + "-" + std::to_string(round)) && ok;
      }
      return ok;
    };
    if (c.processes) {
      EXPECT_EQ(testing::run_in_processes(2, writer), 2);
    } else {
      std::thread other([&] { (void)writer(1); });
      (void)writer(0);
      other.join();
    }
    EXPECT_EQ(load_settings_from_path(file)->enabledModelIds.size(), 2u * kRounds);
  }
}

// A thread that holds the lock may take it again, under any spelling of the folder: a store
// operation that holds it calls others that take it too.
TEST(DataFolderLock, NestsOnOneThreadAndLeavesAPrivateFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "profiles");
  std::atomic<bool> taken{false};
  std::thread waiter;
  {
    const DataFolderLock outer(dir.path());
    ASSERT_TRUE(outer.held());
    {
      const DataFolderLock same(dir / "profiles/..");
      EXPECT_TRUE(same.held());
    }
    // The outer guard still holds it: another thread waits until it ends.
    waiter = std::thread([&] {
      const DataFolderLock again(dir.path());
      taken = again.held();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
  }
  waiter.join();
  EXPECT_TRUE(taken);
  struct stat st {};
  ASSERT_EQ(::stat((dir / kDataFolderLockName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Where no lock can be had, the guard holds nothing and lets the write report its own failure.
TEST(DataFolderLock, AFolderThatCannotBeMadeHoldsNothing) {
  TempDir dir;
  testing::write_file(dir / "file", "x");
  const DataFolderLock lock(dir / "file/sub");
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(save_settings_to_path(dir / "file/sub/settings.json", AppSettings{}).error(),
            "创建配置目录失败: 路径中有一项不是文件夹（错误码 20）");
}

}  // namespace
}  // namespace qr
