/*
 * Checks how a path becomes a file URI, and how revealing a file or opening a folder reaches the
 * desktop. FakeDesktop supplies two callbacks and records the URIs they get: revealing asks the
 * first to show the file and turns to the second, which opens the parent folder, when the first
 * answers false. Opening a folder uses the second alone. The last test passes no backend and so
 * runs the system's own layer, steered by environment variables to a script that the test writes.
 */
#include "formats/file_manager.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qr {
namespace {

namespace fs = std::filesystem;

// Records every request; `has_service` and `open_error` choose how the desktop answers.
struct FakeDesktop {
  bool has_service = true;
  std::string open_error;
  std::vector<std::string> shown, opened;

  // The callbacks hold this, so the object must outlive them and stay where it is. They read the
  // settings when called, so a test may change has_service or open_error between calls.
  FileManagerBackend backend() {
    return {[this](const std::string& uri) {
              shown.push_back(uri);
              return has_service;
            },
            [this](const std::string& uri) -> Status {
              // Recorded before the error is returned, so a failed attempt counts in opened too.
              opened.push_back(uri);
              if (!open_error.empty()) return Err(open_error);
              return Ok();
            }};
  }
};

// The slash stays as the separator. Other text is encoded byte by byte in upper-case hex, so 导,
// three bytes in UTF-8, becomes %E5%AF%BC.
TEST(FileUri, PercentEncodesEverythingButUnreservedBytes) {
  struct Case {
    std::string path, uri;
  } cases[] = {
      {"/home/u/a.docx", "file:///home/u/a.docx"},
      {"/home/u/my file.docx", "file:///home/u/my%20file.docx"},
      {"/导出/合同_已脱敏.docx",
       "file:///%E5%AF%BC%E5%87%BA/%E5%90%88%E5%90%8C_%E5%B7%B2%E8%84%B1%E6%95%8F.docx"},
      {"/tmp/-R", "file:///tmp/-R"},
      {"/a/#?%;&'\"$`\\", "file:///a/%23%3F%25%3B%26%27%22%24%60%5C"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri_for_absolute_path(c.path), c.uri) << c.path;
}

TEST(AbsolutePath, RelativePathsResolveAgainstWorkingFolder) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(absolute_path_for("out/a.docx"), cwd + "/out/a.docx");
  EXPECT_EQ(absolute_path_for("-rf"), cwd + "/-rf");  // never an option: always absolute
  // The dot is dropped, y and .. cancel out, and the trailing slash goes, which leaves /x/z.
  EXPECT_EQ(absolute_path_for("/x/./y/../z/"), "/x/z");
  EXPECT_EQ(absolute_path_for("/"), "/");
  EXPECT_EQ(absolute_path_for(""), cwd);
}

TEST(RevealInFileManager, AsksServiceWithFileUriOfAbsolutePath) {
  FakeDesktop desk;
  const std::string cwd = fs::current_path().string();
  ASSERT_TRUE(reveal_in_file_manager("-R 报告 1.docx", desk.backend()));
  ASSERT_EQ(desk.shown.size(), 1u);
  // The leading dash and the space reach the service only inside an absolute, encoded URI.
  EXPECT_EQ(desk.shown[0], file_uri_for_absolute_path(cwd + "/-R 报告 1.docx"));
  EXPECT_TRUE(desk.opened.empty());
}

TEST(RevealInFileManager, WithoutServiceOpensParentFolder) {
  FakeDesktop desk;
  desk.has_service = false;
  ASSERT_TRUE(reveal_in_file_manager("/no/such/dir/x.docx", desk.backend()));  // missing is fine
  EXPECT_EQ(desk.opened, (std::vector<std::string>{"file:///no/such/dir/"}));

  // opened grows across calls, so it is emptied before the next exact comparison.
  desk.opened.clear();
  ASSERT_TRUE(reveal_in_file_manager("/x.docx", desk.backend()));
  EXPECT_EQ(desk.opened, (std::vector<std::string>{"file:///"}));

  desk.open_error = "未找到可打开文件夹的程序";
  auto r = reveal_in_file_manager("/tmp/x.docx", desk.backend());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "打开文件管理器失败: 未找到可打开文件夹的程序");
}

TEST(OpenDirectoryInFileManager, OpensFoldersOnlyAsUris) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("qr_fm_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "子 目录");
  std::ofstream(dir / "file.txt") << "x";

  FakeDesktop desk;
  ASSERT_TRUE(open_directory_in_file_manager((dir / "子 目录").string(), desk.backend()));
  ASSERT_EQ(desk.opened.size(), 1u);
  EXPECT_EQ(desk.opened[0], file_uri_for_absolute_path((dir / "子 目录").string() + "/"));

  // A file is never handed to a launcher.
  auto r = open_directory_in_file_manager((dir / "file.txt").string(), desk.backend());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("在文件管理器中打开目录失败: ", 0), 0u) << r.error();
  // Still the one entry from the call above: the file was refused before the open callback ran.
  EXPECT_EQ(desk.opened.size(), 1u);

  desk.open_error = "没有处理程序";
  r = open_directory_in_file_manager(dir.string(), desk.backend());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "在文件管理器中打开目录失败: 没有处理程序");
  // Holds for all three calls of this test: opening a folder does not ask the show callback.
  EXPECT_TRUE(desk.shown.empty());
  fs::remove_all(dir);
}

// Zombie children of this process, from /proc.
int zombie_children() {
  int count = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    // Entries that are not processes have no readable stat line, and a process may end between the
    // listing and the read. Both are skipped.
    if (!in || !std::getline(in, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or a parenthesis, so the
    // last one is what ends it. From "42 (a) b) Z 7", skipping two characters leaves "Z 7": state
    // Z, parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++count;
  }
  return count;
}

// The real desktop layer with a private folder handler and no session bus: revealing falls back
// to the folder handler, which gets the folder's URI and is not waited for, and leaves no zombie.
TEST(SystemFileManager, FallsBackToFolderHandlerWithoutWaiting) {
  const fs::path root = fs::temp_directory_path() / ("qr_fm_sys_" + std::to_string(::getpid()));
  fs::create_directories(root / "data/applications");
  fs::create_directories(root / "config");
  fs::create_directories(root / "目标 文件夹");
  // The handler writes its arguments to record, and the test creates go to release it.
  const fs::path record = root / "argv.txt", go = root / "go";
  {
    std::ofstream script(root / "handler.sh");
    // The script waits for go for at most 100 rounds of 0.1 s, about 10 s, so it can't hang for
    // good. It writes to a .tmp file and renames it, so record appears only once it is complete.
    script << "#!/bin/sh\n"
           << "i=0; while [ ! -e '" << go.string()
           << "' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
           << "printf '%s\\n' \"$@\" > '" << record.string() << ".tmp'\n"
           << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  }
  // The handler is started as a program, so it needs the execute bit.
  fs::permissions(root / "handler.sh", fs::perms::owner_all);
  std::ofstream(root / "data/applications/qr-test-folders.desktop")
      << "[Desktop Entry]\nType=Application\nName=Folders\nExec=" << (root / "handler.sh").string()
      << " %U\nMimeType=inode/directory;\n";
  std::ofstream(root / "config/mimeapps.list")
      << "[Default Applications]\ninode/directory=qr-test-folders.desktop\n";
  // These must be set before the reveal call. Home and system folders both point into root, so
  // handlers installed on the machine don't take part. The values stay set for the rest of the
  // process.
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
  // No socket exists at this path, so the show request can't reach a service and the fallback is
  // taken.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qr-test-bus", 1);

  const fs::path file = root / "目标 文件夹" / "-x.docx";
  ASSERT_TRUE(reveal_in_file_manager(file.string()));
  // The handler is still waiting for "go": the call did not wait for it.
  EXPECT_FALSE(fs::exists(record));
  std::ofstream(go) << "";
  // Polls for up to 10 s and stops as soon as the renamed file is there.
  for (int i = 0; i < 100 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::ifstream in(record);
  std::string arg;
  std::getline(in, arg);
  // GIO hands a local URI to a %U handler as the absolute path; either way it names the folder.
  EXPECT_EQ(arg, (root / "目标 文件夹").string());
  // A child that has exited but was not reaped would be listed in state Z under this process.
  EXPECT_EQ(zombie_children(), 0);
  fs::remove_all(root);
}

}  // namespace
}  // namespace qr
