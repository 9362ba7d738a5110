// Files that hold originals are the owner's alone, whatever the umask; redacted documents are
// meant to be shared and keep the umask's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_fixture.h"
#include "settings/app_data_dir.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandTest;

// Permission bits without the file type. A failed stat gives 0, which matches none of the modes
// expected in these tests, so a missing file fails the comparison instead of passing unseen.
unsigned mode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Pins the umask to 022 so the expected modes do not depend on who runs the tests. Under it a file
// created with 0666 ends up 0644, so a result of 0600 shows that the export restricted the file
// itself.
class PrivateFilesTest : public CommandTest {
 protected:
  void SetUp() override {
    // The mask changes after the base set-up and is put back before the base tear-down, so only
    // the test body runs under 022. The umask belongs to the whole process and would otherwise
    // leak into later tests.
    CommandTest::SetUp();
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    CommandTest::TearDown();
  }
  mode_t old_umask_ = 0;
};

TEST_F(PrivateFilesTest, ExportsHoldingOriginalsAreOwnerOnly) {
  const json mapping = {{"token", "[人01]"},
                        {"orig", "张三"},
                        {"category", "person"},
                        {"source", "dict"},
                        {"confidence", nullptr}};
  // The profile export needs the ID of an existing pack, and this one holds an original in its
  // dictionary. A refusal would be a string, so the object check stops the test before the ID is
  // read.
  const json pack = call("cmd_create_profile", {{"name", "甲"}, {"dictRaw", "张三"}});
  ASSERT_TRUE(pack.is_object()) << pack.dump();
  const json text_item = {{"docId", "1"}, {"name", "a.txt"}, {"ext", "txt"}};
  json redacted_item = text_item;
  redacted_item["redactedText"] = "[人01] 好";
  json restored_item = text_item;
  restored_item["aiText"] = "[人01] 好";
  restored_item["fuzzyConfirmed"] = false;

  // The first four commands write originals: in the mappings, the pack, the lexicon or the
  // restored text. The last writes only redacted text and keeps the umask's mode, 0666 less 022
  // being 0644.
  struct Case {
    std::string command;
    json args;
    unsigned mode;
  } cases[] = {
      {"cmd_export_qmap",
       {{"mappings", {mapping}}, {"passphrase", "pw"}, {"autoOpenFolder", false}},
       0600},
      {"cmd_export_profile_json", {{"profileId", pack["id"]}, {"autoOpenFolder", false}}, 0600},
      {"cmd_export_department_toml",
       {{"whitelist", json::array()},
        {"dictRaw", "张三"},
        {"autoDictTerms", json::array()},
        {"filename", nullptr},
        {"autoOpenFolder", false}},
       0600},
      {"cmd_export_restored",
       {{"req", {{"items", {restored_item}}, {"mappings", {mapping}}, {"autoOpenFolder", false}}}},
       0600},
      {"cmd_export_redacted",
       {{"req", {{"items", {redacted_item}}, {"mappings", {mapping}}, {"autoOpenFolder", false}}}},
       0644},
  };
  for (const auto& c : cases) {
    // Some exports answer an object with a list of paths and others the bare path, so both shapes
    // are reduced to one path.
    const json answer = call(c.command, c.args);
    const std::string path = answer.is_object() ? answer["exportedPaths"][0].get<std::string>()
                                                : answer.get<std::string>();
    // An error message is a string too and would be taken for a path above; this check stops there
    // and prints it.
    ASSERT_TRUE(fs::exists(path)) << c.command << ": " << answer.dump();
    EXPECT_EQ(mode_of(path), c.mode) << c.command;
  }
}

TEST_F(PrivateFilesTest, AnOpenDataFolderIsBroughtBackToOwnerOnly) {
  const fs::path dir = root_ / ".qredaction";
  // The fixture has already made this folder. chmod ignores the umask, so the folder is open at
  // exactly 0755 before it is tightened.
  ASSERT_TRUE(fs::is_directory(dir));
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  tighten_app_data_dir(dir);
  EXPECT_EQ(mode_of(dir), 0700u);

  // A link in its place is not followed.
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
  fs::create_directory_symlink(elsewhere, root_ / "linked");
  tighten_app_data_dir(root_ / "linked");
  // The mode is read from the target itself; 0700 here would mean the call had gone through the
  // link.
  EXPECT_EQ(mode_of(elsewhere), 0755u);
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

TEST_F(PrivateFilesTest, LexiconFileNamesStayInsideTheFolderAndWhole) {
  const auto export_as = [&](const json& filename) {
    return call("cmd_export_department_toml", {{"whitelist", json::array()},
                                               {"dictRaw", "张三"},
                                               {"autoDictTerms", json::array()},
                                               {"filename", filename},
                                               {"autoOpenFolder", false}});
  };
  const fs::path dir = root_ / "out" / "映射与词库";
  // The explicit length of 8 keeps the zero byte and what follows it; the literal alone would end
  // after "a".
  EXPECT_EQ(export_as(std::string("a\0b.toml", 8)), json("保存配置失败: 文件名不能包含空字符"));
  // None of these names leaves a usable file name, so the default name is written instead. The
  // cases share one folder and must run in this order, each stepping past the file before it. The
  // first gets no number, so the refused name above left no file.
  const std::pair<std::string, std::string> names[] = {{"..", "处室共享词库.toml"},
                                                       {"...", "处室共享词库 (2).toml"},
                                                       {"x/..", "处室共享词库 (3).toml"}};
  for (const auto& [given, written] : names) {
    EXPECT_EQ(export_as(given), json((dir / written).string())) << given;
  }
}

TEST_F(PrivateFilesTest, LinkedSubFoldersAreNotFollowed) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  // The links are planted before any export runs, under the names of the sub-folders the exports
  // use, so each command finds a link where it expects its own folder.
  fs::create_directories(root_ / "out");
  for (const char* sub : {"已脱敏", "已还原", "映射与词库"}) {
    fs::create_directory_symlink(outside, root_ / "out" / sub);
  }
  const json mapping = {{"token", "[人01]"},
                        {"orig", "张三"},
                        {"category", "person"},
                        {"source", "dict"},
                        {"confidence", nullptr}};
  // One item carries both the redacted and the AI text, so it serves both document exports.
  const json item = {{"docId", "1"},        {"name", "a.txt"}, {"ext", "txt"},
                     {"redactedText", "x"}, {"aiText", "x"},   {"fuzzyConfirmed", false}};
  const std::pair<std::string, json> calls[] = {
      {"cmd_export_qmap",
       {{"mappings", {mapping}}, {"passphrase", "pw"}, {"autoOpenFolder", false}}},
      {"cmd_export_redacted",
       {{"req", {{"items", {item}}, {"mappings", json::array()}, {"autoOpenFolder", false}}}}},
      {"cmd_export_restored",
       {{"req", {{"items", {item}}, {"mappings", json::array()}, {"autoOpenFolder", false}}}}},
  };
  for (const auto& [command, args] : calls) {
    const json answer = call(command, args);
    ASSERT_TRUE(answer.is_string()) << command << answer.dump();
    // A string alone could also be a path, so it is the prefix that tells a refusal from a
    // finished export.
    EXPECT_TRUE(answer.get<std::string>().starts_with("创建导出目录失败: ")) << answer;
  }
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace qr
