/*
 * Runs the export, import and word-pack commands against real files and compares exact paths, file
 * names and error texts. The fixture moves HOME to a temporary folder and saves an export root
 * there, so a test sees settings and packs only from its own run. Files exported by a test pile up
 * in one folder, so the order of the calls decides which names get a number. The pack tests follow
 * the active id through the saved settings, and the last one makes saving them fail by means of a
 * process-wide file size limit.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "commands/export_dirs.h"
#include "commands/mapping_commands.h"
#include "commands/profile_commands.h"
#include "settings/settings_store.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

// A private home whose preferences point the export root at a folder of the test.
class ExportCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart; the removal below clears leftovers of
    // an earlier run that had the same id.
    root_ = fs::temp_directory_path() /
            ("qr_export_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    // getenv returns null when HOME is unset, and a std::string must not be built from null.
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", root_.c_str(), 1);
    // Saved only after HOME has moved, so the preferences land in the temporary home. The padding
    // around the path gives the trimming something to remove.
    AppSettings s;
    s.customExportDir = "  " + (root_ / "out").string() + "  ";
    ASSERT_TRUE(save_settings(s));
  }
  void TearDown() override {
    ::setenv("HOME", old_home_.c_str(), 1);
    fs::remove_all(root_);
  }
  fs::path mapping_dir() const { return root_ / "out" / "映射与词库"; }

  fs::path root_;
  std::string old_home_;
};

TEST_F(ExportCommandsTest, ExportDirInfoUsesTheTrimmedCustomFolder) {
  const auto info = cmd_get_export_dir_info();
  EXPECT_TRUE(info.isCustom);
  EXPECT_EQ(info.effectiveDir, (root_ / "out").string());
  EXPECT_TRUE(info.defaultDir.ends_with("/栖砚文档脱敏专家/导出"));
  AppSettings blank;
  // A plain space plus the full-width U+3000: a folder name of nothing but whitespace counts as
  // not set.
  blank.customExportDir = " \u3000";
  ASSERT_TRUE(save_settings(blank));
  EXPECT_FALSE(cmd_get_export_dir_info().isCustom);
}

TEST_F(ExportCommandsTest, MappingFileExportAndImport) {
  // Must run before any successful export, since the next check relies on the output folder not
  // having been created yet.
  EXPECT_EQ(cmd_export_qmap({}, "", false).error(), "口令不能为空");
  EXPECT_FALSE(fs::exists(root_ / "out"));

  // Twelve identical entries: the 12 in the file name counts duplicates too, and the import must
  // return them unmerged.
  std::vector<MappingEntry> entries(12, MappingEntry{"〔人01〕", "张三", EntityCategory::person,
                                                     MatchSource::dict, std::nullopt});
  // One entry with a confidence among eleven without, so the round trip covers both states of the
  // optional.
  entries[3].confidence = 0.9f;
  // Two spaces are a valid password and are not trimmed: importing with two works, with one it
  // fails to decrypt.
  auto first = cmd_export_qmap(entries, "  ", false);
  auto second = cmd_export_qmap(entries, "  ", false);
  ASSERT_TRUE(first && second) << first.error();
  EXPECT_EQ(*first, (mapping_dir() / "批量任务_12条.qmap").string());
  EXPECT_EQ(*second, (mapping_dir() / "批量任务_12条 (2).qmap").string());
  EXPECT_EQ(*cmd_import_qmap(PathText{*first}, "  "), entries);
  EXPECT_EQ(cmd_import_qmap(PathText{*first}, " ").error(),
            "无法导入「批量任务_12条.qmap」：解密失败：口令错误或文件已损坏");
  EXPECT_EQ(cmd_import_qmap(PathText{(root_ / "none.qmap").string()}, "x").error(),
            "无法导入「none.qmap」：读取 .qmap 失败: 文件或文件夹不存在（错误码 2）");
}

TEST_F(ExportCommandsTest, PackAndLexiconExportNames) {
  struct Case {
    std::string name, stem;
  } stems[] = {{"A/B:C", "词库包_A_B_C"},
               {"??", "词库包___"},
               {"  ", "词库包"},
               {"项目 甲", "词库包_项目 甲"}};
  for (const auto& c : stems) EXPECT_EQ(profile_export_stem(c.name), c.stem) << c.name;

  auto pack = cmd_create_profile("A/B:C", "甲 => 企", std::nullopt);
  ASSERT_TRUE(pack) << pack.error();
  auto path = cmd_export_profile_json(pack->id, false);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (mapping_dir() / "词库包_A_B_C.json").string());
  EXPECT_TRUE(read_file_text(*path)->starts_with("{\n  \"version\": 1,"));

  // Order matters: both unnamed exports want the same name, so the second gets " (2)". A given
  // extension is kept, .toml is added only where there is none, and folder parts are dropped, so
  // "../../y.toml" stays inside the mapping folder.
  struct Lexicon {
    std::optional<std::string> filename;
    std::string written;
  } lexicons[] = {{std::nullopt, "处室共享词库.toml"},
                  {std::nullopt, "处室共享词库 (2).toml"},
                  {"部门A", "部门A.toml"},
                  {"部门A.txt", "部门A.txt"},
                  {"dir/x.toml", "x.toml"},
                  {"../../y.toml", "y.toml"}};
  for (const auto& l : lexicons) {
    auto p = cmd_export_department_toml({"w"}, "张三 | 老张 => 人\n李四", {"张三", "老张"},
                                        l.filename, false);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(*p, (mapping_dir() / l.written).string());
  }
  auto back = cmd_import_department_toml(PathText{(mapping_dir() / "x.toml").string()});
  ASSERT_TRUE(back) << back.error();
  // Two lines give two entries; the alias 老张 does not become one of its own, though it is in the
  // auto-added list.
  ASSERT_EQ(back->dictionary.size(), 2u);
  EXPECT_TRUE(back->dictionary[0].autoAdded);  // primary listed as auto-added
  EXPECT_FALSE(back->dictionary[1].autoAdded);
}

TEST_F(ExportCommandsTest, DeleteAndSwitchKeepTheActivePackInStep) {
  auto a = cmd_create_profile("甲", std::nullopt, std::nullopt);
  auto b = cmd_create_profile("乙", std::nullopt, std::nullopt);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(cmd_switch_profile(a->id));
  EXPECT_EQ(load_settings()->activeProfileId, a->id);
  EXPECT_TRUE(cmd_switch_profile("p_missing").error().starts_with("未找到词库包"));
  EXPECT_EQ(load_settings()->activeProfileId, a->id);

  // The pack removed first is not the active one, so the active id must stay; removing the active
  // one falls back to "default".
  ASSERT_TRUE(cmd_delete_profile(b->id));
  EXPECT_EQ(load_settings()->activeProfileId, a->id);
  ASSERT_TRUE(cmd_delete_profile(a->id));
  EXPECT_EQ(load_settings()->activeProfileId, "default");
  EXPECT_EQ(cmd_delete_profile("default").error(), "默认「通用」词库包不可删除");
  EXPECT_EQ(load_settings()->customExportDir.value_or("").empty(), false);  // nothing else changed
}

// Deleting the active pack while the preferences cannot be written: the pack is gone, and the
// page hears that the switch back to the default pack failed instead of a success.
TEST_F(ExportCommandsTest, DeletingTheActivePackReportsAnUnsavedSwitchBack) {
  auto a = cmd_create_profile("甲", std::nullopt, std::nullopt);
  ASSERT_TRUE(a);
  ASSERT_TRUE(cmd_switch_profile(a->id));
  // Writes past a few bytes fail with EFBIG (the signal that would stop the process ignored),
  // while reading and deleting files still work.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Ignored before the limit drops, because the default action of SIGXFSZ ends the process.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered; with the hard limit untouched, an unprivileged process may
  // raise it again.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and handler are back, as a failing ASSERT
  // returns at once and would leave both in place for later tests.
  const Status deleted = cmd_delete_profile(a->id);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(deleted);
  EXPECT_TRUE(
      deleted.error().starts_with("已删除项目词库包，但未能切回「通用」：写入临时配置文件失败"))
      << deleted.error();
  EXPECT_TRUE(cmd_get_profile(a->id).error().starts_with("未找到词库包")) << a->id;
}

}  // namespace
}  // namespace qr
