/*
 * Tests loading and saving of the preferences against real files. The strict loader returns a
 * record or an error, while the lenient one always hands back usable settings and tells through
 * source whether they came from a file, from a missing file or in place of a damaged one. That
 * source matters for strict offline mode, which must hold when the stored choice cannot be read.
 * The save tests cover exact bytes, failure messages and the copy kept of an unparsable file
 * before it is replaced.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <variant>

#include "settings/temp_dir.h"

namespace qr {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::filesystem::path kGolden =
    std::filesystem::path(QR_TEST_DATA_DIR) / "settings/settings.json";

// The record the golden file holds.
AppSettings golden_record() {
  // Fields not assigned here keep the defaults of AppSettings, so a changed default makes the
  // comparison with the golden file fail too.
  AppSettings s;
  s.strictOfflineMode = true;
  s.customModelSourceUrl = "https://mirror.example.cn/models/";
  s.modelSelectMode = ModelSelectMode::multi;
  s.enabledModelIds = {"tessfold", "其他模型"};
  s.computePreference = ComputePreference::cpu_only;
  s.autoCheckUpdates = false;
  s.acceptedDisclaimerVersion = 3;
  s.onboardingCompleted = true;
  s.rules.contact = false;
  s.rules.sharedMapping = false;
  s.rules.placeholderStyle = PlaceholderStyle::lenticular;
  s.highlightRestored = false;
  s.autoAddModelTerms = true;
  s.themeMode = ThemeMode::dark;
  s.globalShortcutEnabled = false;
  // The quotes inside the value make the golden file cover escaping as well.
  s.globalShortcut = "Ctrl+Alt+\"Q\"";
  s.activeProfileId = "p_0123456789ab";
  return s;
}

TEST(SettingsStore, GoldenFileLoadsAndSavesByteForByte) {
  const auto loaded = load_settings_from_path(kGolden);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, golden_record());
  TempDir dir;
  ASSERT_TRUE(save_settings_to_path(dir / "settings.json", *loaded));
  // Comparing bytes rather than records also catches changes in key order, indentation and
  // escaping, which a reload would hide.
  EXPECT_EQ(read_file(dir / "settings.json"), read_file(kGolden));
}

TEST(SettingsStore, SaveLoadSaveGivesTheSameBytes) {
  TempDir dir;
  AppSettings s;
  s.customExportDir = "/home/用户/导出";
  // The empty list and the empty shortcut must come back empty: a loader that took them for absent
  // keys could put defaults in their place.
  s.enabledModelIds.clear();
  s.globalShortcut = "";
  ASSERT_TRUE(save_settings_to_path(dir / "a/settings.json", s));
  const auto loaded = load_settings_from_path(dir / "a/settings.json");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, s);
  ASSERT_TRUE(save_settings_to_path(dir / "b/settings.json", *loaded));
  EXPECT_EQ(read_file(dir / "a/settings.json"), read_file(dir / "b/settings.json"));
}

TEST(SettingsStore, LoadTable) {
  AppSettings dark;
  dark.themeMode = ThemeMode::dark;
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    // Holds the record when the load should succeed, or the beginning of the error message when it
    // should fail.
    std::variant<AppSettings, std::string> expected;
    LoadedSettings::Source source;
  } cases[] = {
      {"no file", std::nullopt, AppSettings{}, LoadedSettings::Source::no_file},
      {"only themeMode", R"({"themeMode": "dark"})", dark, LoadedSettings::Source::file},
      {"unknown keys dropped", R"({"themeMode": "dark", "future": {"x": 1}})", dark,
       LoadedSettings::Source::file},
      {"empty array form", "[]", AppSettings{}, LoadedSettings::Source::file},
      {"empty file", "", std::string("解析偏好设置失败: 值未写完文件就结束了（第 1 行第 0 列）"),
       LoadedSettings::Source::damaged},
      {"byte-order mark", "\xef\xbb\xbf{}", std::string("解析偏好设置失败: "),
       LoadedSettings::Source::damaged},
      {"not UTF-8", "{\"globalShortcut\": \"\xff\"}",
       std::string("读取偏好设置失败: 内容不是有效的 UTF-8 文本"), LoadedSettings::Source::damaged},
      {"rules missing a key", R"({"rules": {"orgPerson": true}})",
       std::string("解析偏好设置失败: 缺少字段 contact"), LoadedSettings::Source::damaged},
      {"strict offline null", R"({"strictOfflineMode": null})",
       std::string("解析偏好设置失败: 类型不符：应为布尔值，实为空值 null"),
       LoadedSettings::Source::damaged},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "settings.json";
    if (c.content) write_file(path, *c.content);
    const auto loaded = load_settings_from_path(path);
    // Both loaders read the same file, so each row also checks that they agree on the record or on
    // the error text.
    const auto lenient = load_settings_or_defaults_from_path(path);
    EXPECT_EQ(lenient.source, c.source) << c.name;
    if (const auto* want = std::get_if<AppSettings>(&c.expected)) {
      ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
      EXPECT_EQ(*loaded, *want) << c.name;
      EXPECT_EQ(lenient.settings, *want) << c.name;
      EXPECT_TRUE(lenient.error.empty()) << c.name;
    } else {
      const auto& prefix = std::get<std::string>(c.expected);
      ASSERT_FALSE(loaded) << c.name;
      // Only the beginning is compared; for the byte-order mark the row leaves the parser's detail
      // after the prefix open.
      EXPECT_TRUE(loaded.error().starts_with(prefix)) << c.name << ": " << loaded.error();
      EXPECT_EQ(lenient.error, loaded.error()) << c.name;
      EXPECT_EQ(lenient.settings, AppSettings{}) << c.name;
      // The settings returned for a damaged file are the defaults, yet strict offline is in
      // effect. Callers must therefore ask this function and not read the flag from the record.
      EXPECT_TRUE(strict_offline_mode_in_effect(lenient)) << c.name;
    }
    // A load never writes.
    EXPECT_EQ(std::filesystem::exists(path), c.content.has_value()) << c.name;
  }
}

TEST(SettingsStore, WhatTheFileSystemSaysDecidesBetweenMissingAndDamaged) {
  TempDir dir;
  write_file(dir / "file", "");
  std::filesystem::create_directory(dir / "folder");
  // The link's target is its own name, so resolving it never ends and the system gives up with
  // ELOOP, 40 on Linux.
  std::filesystem::create_symlink("loop", dir / "loop");

  // A regular file in the way: the preferences cannot exist there.
  auto lenient = load_settings_or_defaults_from_path(dir / "file/settings.json");
  EXPECT_EQ(lenient.source, LoadedSettings::Source::no_file);
  // With no file the default applies, and that is off; damage alone does not have this outcome, as
  // the loop below shows.
  EXPECT_FALSE(strict_offline_mode_in_effect(lenient));

  const auto folder = load_settings_from_path(dir / "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "读取偏好设置失败: 这是一个文件夹（错误码 21）");

  // A symbolic-link loop proves nothing about the file: the defaults, but strict offline holds.
  const auto loop = load_settings_from_path(dir / "loop");
  // The strict loader succeeds with defaults here although the lenient one reports damage, so its
  // success does not prove that the file was read or is absent.
  ASSERT_TRUE(loop);
  EXPECT_EQ(*loop, AppSettings{});
  lenient = load_settings_or_defaults_from_path(dir / "loop");
  EXPECT_EQ(lenient.source, LoadedSettings::Source::damaged);
  EXPECT_EQ(lenient.error, "读取偏好设置失败: 符号链接层数过多（错误码 40）");
  EXPECT_TRUE(strict_offline_mode_in_effect(lenient));
}

TEST(SettingsStore, StrictOfflineFollowsAGoodFile) {
  TempDir dir;
  AppSettings s;
  // Both values are saved in turn, so the result must come from the file: a constant answer would
  // fail one of the two rounds.
  for (const bool on : {false, true}) {
    s.strictOfflineMode = on;
    ASSERT_TRUE(save_settings_to_path(dir / "settings.json", s));
    const auto lenient = load_settings_or_defaults_from_path(dir / "settings.json");
    EXPECT_EQ(lenient.source, LoadedSettings::Source::file);
    EXPECT_EQ(strict_offline_mode_in_effect(lenient), on);
  }
}

TEST(SettingsStore, SaveFailuresUseThePreferencesMessages) {
  TempDir dir;
  write_file(dir / "file", "");
  std::filesystem::create_directory(dir / "folder");
  // Three different stages fail: making the parent folder, renaming over a folder, and finding a
  // parent for "/".
  const Status in_file = save_settings_to_path(dir / "file/settings.json", AppSettings{});
  ASSERT_FALSE(in_file);
  EXPECT_EQ(in_file.error(), "创建配置目录失败: 文件已存在（错误码 17）");
  const Status on_folder = save_settings_to_path(dir / "folder", AppSettings{});
  ASSERT_FALSE(on_folder);
  EXPECT_EQ(on_folder.error(), "原子替换偏好设置文件失败: 这是一个文件夹（错误码 21）");
  const Status no_parent = save_settings_to_path("/", AppSettings{});
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error(), "偏好设置路径缺少父目录");
  // The temporary file belongs beside the target, and nothing may end up inside the folder that
  // blocked the rename.
  EXPECT_EQ(TempDir::entries(dir / "folder"), std::vector<std::string>{});
}

TEST(SettingsStore, FirstSaveKeepsAnUnparsableFileBesideIt) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the file's bytes before the save; none: no file
    // True for content that cannot be loaded as a record, whether the JSON is broken, a type is
    // wrong, the bytes are not UTF-8 or the file is empty.
    bool kept;                          // a ".broken-" copy holds them afterwards
  };
  const Case cases[] = {
      {"no file", std::nullopt, false},
      {"valid record", R"({"strictOfflineMode": true})", false},
      {"truncated JSON", R"({"strictOfflineMode": tr)", true},
      {"wrong type", R"({"strictOfflineMode": "yes"})", true},
      {"not UTF-8", "{\"globalShortcut\": \"\xff\"}", true},
      {"empty file", "", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "settings.json";
    if (c.before) write_file(path, *c.before);
    AppSettings s;
    s.themeMode = ThemeMode::dark;
    ASSERT_TRUE(save_settings_to_path(path, s)) << c.name;
    // A second save finds a good file and keeps no further copy.
    ASSERT_TRUE(save_settings_to_path(path, s)) << c.name;
    EXPECT_EQ(*load_settings_from_path(path), s) << c.name;

    std::vector<std::string> kept;
    // The copy's name ends in the time of the save, so it is found by its prefix. The filter also
    // passes over the other names in the folder, such as the new settings.json.
    for (const auto& name : TempDir::entries(dir.path())) {
      if (name.starts_with("settings.json.broken-")) kept.push_back(name);
    }
    // Counted after two saves: a second copy would mean that the file written by the first save
    // was itself taken for damaged.
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_EQ(read_file(dir / kept[0]), *c.before) << c.name;
      // The suffix is the UTC time of the save, as every stored time stamp.
      EXPECT_TRUE(kept[0].ends_with("Z")) << kept[0];
    }
  }
}

TEST(SettingsStore, DefaultLocationIsTheDataFolder) {
  TempDir dir;
  const char* old = ::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer. Afterwards old serves just to
  // tell whether HOME was set at all.
  const std::string saved = old ? old : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  AppSettings s;
  s.themeMode = ThemeMode::light;
  // The three calls run while HOME points at the temporary folder, and their results are checked
  // after it is restored. An ASSERT in between would return early and leave HOME redirected for
  // later tests.
  const Status st = save_settings(s);
  const auto loaded = load_settings();
  const auto lenient = load_settings_or_defaults();
  if (old) {
    ::setenv("HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  ASSERT_TRUE(st) << st.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / ".qredaction/settings.json"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, s);
  EXPECT_EQ(lenient.source, LoadedSettings::Source::file);
}

}  // namespace
}  // namespace qr
