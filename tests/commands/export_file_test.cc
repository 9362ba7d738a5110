// Exported files appear whole under a free name or not at all: never a partial file under a final
// name, never a name replaced, never a file led out of its folder, never a name too long.
#include "commands/export_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/text.h"
#include "command_fixture.h"
#include "commands/mapping_commands.h"
#include "lib/app_setup.h"
#include "settings/app_data_dir.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandTest;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string cjk(int chars) {
  std::string out;
  for (int i = 0; i < chars; ++i) out += "档";
  return out;
}

class ExportFileTest : public CommandTest {
 protected:
  fs::path mapping_dir() const { return root_ / "out" / "映射与词库"; }
  ExportFolder open_mapping_dir() {
    auto folder = open_export_subdir(root_ / "out", "映射与词库");
    EXPECT_TRUE(folder) << folder.error();
    return std::move(*folder);
  }
};

TEST_F(ExportFileTest, FreeNamesNeverReplaceAnything) {
  const ExportFolder folder = open_mapping_dir();
  const fs::path dir = mapping_dir();
  std::ofstream(dir / "报告_已脱敏.docx") << "x";
  fs::create_directory(dir / "报告_已脱敏 (2).docx");                  // a folder takes a name
  fs::create_symlink(root_ / "victim", dir / "报告_已脱敏 (3).docx");  // so does a dangling link
  std::ofstream(dir / "bare") << "x";
  const struct {
    ExportName name;
    std::string written;
  } cases[] = {
      {{"报告", "_已脱敏", "docx"}, "报告_已脱敏 (4).docx"},
      {{"报告", "_已脱敏", "..docx"}, "报告_已脱敏 (5).docx"},
      {{"bare", "", ""}, "bare (2)"},
      {{"bare", "", "..."}, "bare (3)"},
      {{"批量任务_2条", "", "qmap"}, "批量任务_2条.qmap"},
  };
  for (const auto& c : cases) {
    auto written = write_export_bytes(folder, c.name, c.written, "保存失败: {}");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, c.written);
    EXPECT_EQ(*read_file_text((dir / c.written).string()), c.written);
    struct stat st;
    ASSERT_EQ(::stat((dir / c.written).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.written;
  }
  EXPECT_FALSE(fs::exists(root_ / "victim"));
  EXPECT_EQ(*read_file_text((dir / "报告_已脱敏.docx").string()), "x");

  // A writer that fails leaves nothing, not even its staging folder.
  auto failed = write_export_file(
      folder, {"f", "", "txt"}, [](const std::string&) -> Status { return Err("写坏了"); }, false,
      "保存失败: {}");
  EXPECT_EQ(failed.error(), "写坏了");
  EXPECT_EQ(names_in(dir).size(), 9u);

  for (int n = 1; n <= 10000; ++n) std::ofstream(dir / export_file_name({"m", "", "txt"}, n));
  auto full = write_export_bytes(folder, {"m", "", "txt"}, "new", "保存失败: {}");
  EXPECT_EQ(full.error(), "保存失败: 导出文件夹中的同名文件过多，没有可用的文件名");
  EXPECT_EQ(names_in(dir).size(), 10009u);
}

TEST_F(ExportFileTest, NamesTooLongAreShortenedKeepingTagNumberAndExtension) {
  // Each case: the name fits in 255 bytes, is whole UTF-8 and ends with what must stay.
  const struct {
    ExportName name;
    int number;
    std::string ends;
  } cases[] = {
      {{cjk(82), "_已脱敏", "docx"}, 1, "_已脱敏.docx"},
      {{cjk(82), "_已还原", "txt"}, 10000, "档_已还原 (10000).txt"},
      {{std::string(300, 'a'), "", "toml"}, 2, "a (2).toml"},
      {{"a" + cjk(100), "", ""}, 1, "档"},
  };
  for (const auto& c : cases) {
    const std::string name = export_file_name(c.name, c.number);
    EXPECT_LE(name.size(), kMaxFileNameBytes) << name;
    EXPECT_GE(name.size(), kMaxFileNameBytes - 3) << name;
    EXPECT_TRUE(is_valid_utf8(name)) << name;
    EXPECT_TRUE(name.ends_with(c.ends)) << name;
  }
  EXPECT_EQ(export_file_name({"短", "_已脱敏", "docx"}, 3), "短_已脱敏 (3).docx");
  // Every exported file's name, not only a document's: a lexicon's name with a line feed.
  EXPECT_EQ(export_file_name({"词库包_甲\n乙", "", "js\ron"}, 1), "词库包_甲 乙.js on");
  EXPECT_EQ(export_file_name({"..", "", "toml"}, 2), "文档 (2).toml");

  // A source named with 82 CJK characters (251 bytes) exports, twice.
  const json item = {{"name", cjk(82) + ".txt"}, {"ext", "txt"}, {"redactedText", "正文"}};
  const json req = {
      {"items", {item, item}}, {"mappings", json::array()}, {"autoOpenFolder", false}};
  const json answer = call("cmd_export_redacted", {{"req", req}});
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  ASSERT_EQ(answer["exportedPaths"].size(), 2u);
  for (const auto& path : answer["exportedPaths"]) {
    EXPECT_EQ(*read_file_text(path.get<std::string>()), "正文");
  }
  EXPECT_TRUE(answer["exportedPaths"][1].get<std::string>().ends_with("_已脱敏 (2).txt"));
}

TEST_F(ExportFileTest, ASubFolderSwappedForALinkCannotRedirectTheFile) {
  const ExportFolder folder = open_mapping_dir();
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  fs::rename(mapping_dir(), root_ / "moved");
  fs::create_directory_symlink(outside, mapping_dir());
  auto written = write_export_bytes(folder, {"a", "", "qmap"}, "x", "保存失败: {}");
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(names_in(root_ / "moved"), std::vector<std::string>{"a.qmap"});
  // Opened again, the link is refused.
  auto again = open_export_subdir(root_ / "out", "映射与词库");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("创建导出目录失败: ")) << again.error();
}

// Runs `body` in a child that tells the parent through a pipe when it reached the point to be
// killed at, and kills it there.
void kill_child_at_signal(const std::function<void(int ready_fd)>& body) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    body(pipe_fds[1]);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char byte;
  ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);
  ::close(pipe_fds[0]);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(ExportFileTest, AKillDuringAnExportLeavesNoPartialFileAndTheNextStartCleansUp) {
  (void)open_mapping_dir();
  // Killed while the mapping file is half written.
  kill_child_at_signal([&](int ready_fd) {
    auto folder = open_export_subdir(root_ / "out", "映射与词库");
    (void)write_export_file(
        *folder, {"批量任务_1条", "", "qmap"},
        [&](const std::string& path) -> Status {
          std::ofstream(path) << "{\"partial";
          (void)!::write(ready_fd, "k", 1);
          ::pause();
          return Ok();
        },
        true, "保存 .qmap 失败: {}");
  });
  // And the real command, killed by the system in the middle of writing the file: a file size
  // limit ends the process with SIGXFSZ once the first kilobyte is written.
  const std::vector<MappingEntry> entries(
      5000,
      MappingEntry{"〔人01〕", "张三", EntityCategory::person, MatchSource::dict, std::nullopt});
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)cmd_export_qmap(entries, "pw", false);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  ASSERT_TRUE(cmd_export_qmap(entries, "pw", false));
  std::vector<std::string> staging;
  for (const auto& name : names_in(mapping_dir())) {
    if (name.starts_with(".qr-export-")) {
      staging.push_back(name);
      continue;
    }
    ASSERT_TRUE(name.starts_with("批量任务_")) << name;
    auto imported = cmd_import_qmap(PathText{(mapping_dir() / name).string()}, "pw");
    ASSERT_TRUE(imported) << name << ": " << imported.error();
    EXPECT_EQ(imported->size(), entries.size());
  }
  EXPECT_EQ(staging.size(), 2u);
  // Only the export that finished sits under a final name.
  EXPECT_EQ(names_in(mapping_dir()).size(), 3u);

  // Start-up removes what the kills left, and the data folder's write temporaries, and nothing
  // else: not a file of another name, not what a link points at, not a fresh temporary.
  const fs::path data = default_app_data_dir();
  fs::create_directories(data / "profiles");
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "x";
  std::ofstream(data / ".settings.1234.tmp") << "{";
  std::ofstream(data / ".dictionary.5678.tmp") << "张三";
  std::ofstream(data / "profiles" / ".profile.9.tmp") << "张三";
  std::ofstream(data / "notes.tmp") << "x";
  fs::create_directory_symlink(outside, mapping_dir() / ".qr-export-link");
  remove_leftover_temporaries(kStaleTempAge);
  EXPECT_TRUE(fs::exists(data / ".settings.1234.tmp"));  // may be another window's write
  remove_leftover_temporaries(std::chrono::seconds(0));
  for (const auto& name : names_in(mapping_dir())) {
    EXPECT_TRUE(name == ".qr-export-link" || name.starts_with("批量任务_")) << name;
  }
  EXPECT_FALSE(fs::exists(data / ".settings.1234.tmp"));
  EXPECT_FALSE(fs::exists(data / ".dictionary.5678.tmp"));
  EXPECT_FALSE(fs::exists(data / "profiles" / ".profile.9.tmp"));
  EXPECT_TRUE(fs::exists(data / "notes.tmp"));
  EXPECT_TRUE(fs::exists(data / "settings.json"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

}  // namespace
}  // namespace qr
