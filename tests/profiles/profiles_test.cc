/*
 * Checks the rules and storage of word-list packs, which are JSON files in the profiles subfolder
 * of a data folder. A fixture test starts with an empty folder, lays down raw files with write(),
 * calls the store functions, and then compares returned rows, error texts and the files left on
 * disk. The order of calls matters, because reading can change the folder: a list may migrate
 * dictionary.json, and a damaged pack file is moved to a kept copy beside it. Several tests
 * therefore repeat a read to show that the answer stays the same.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "profiles/profile.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_store.h"
#include "settings/dictionary_profile.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

class ProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name give each test its own folder, also when tests run in parallel
    // processes.
    dir_ = fs::temp_directory_path() /
           ("qr_profiles_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Parent folders are created first, so a test can place a pack before the store has made its own
  // folder. The temporary stream closes at the end of the statement, so the text is on disk before
  // the next call reads it.
  void write(const fs::path& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << text;
  }
  // Returns names in list order, so comparisons check sorting too. The list is dereferenced
  // unchecked: call this only where listing is expected to succeed.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto list = list_profiles_in_dir(dir_);
    for (const auto& row : *list) out.push_back(row.name);
    return out;
  }

  fs::path dir_;
};

TEST(ProfileRules, IdsAndNames) {
  // Blanks around an id are tolerated, and an id of blanks alone fails for its length just as an
  // empty one does. The longest valid id has 64 characters, so 65 is refused.
  struct IdCase {
    std::string id;
    const char* error;  // nullptr: valid
  } ids[] = {
      {"p_0123abcd-X", nullptr},          {" abc ", nullptr},
      {std::string(64, 'a'), nullptr},    {std::string(65, 'a'), "词库包 ID 长度无效"},
      {"", "词库包 ID 长度无效"},         {"  ", "词库包 ID 长度无效"},
      {"a.b", "词库包 ID 包含非法字符"},  {"../x", "词库包 ID 包含非法字符"},
      {"中文", "词库包 ID 包含非法字符"},
  };
  for (const auto& c : ids) {
    auto r = validate_profile_id(c.id);
    if (c.error) {
      EXPECT_EQ(r.error(), c.error) << c.id;
    } else {
      EXPECT_TRUE(r) << c.id;
    }
  }
  // Each of these characters takes three bytes in UTF-8. The accepted name is thus 180 bytes long,
  // which shows that the limit of 60 counts characters and not bytes.
  std::string sixty, sixty_one;
  for (int i = 0; i < 60; ++i) sixty += "字";
  sixty_one = sixty + "字";
  EXPECT_EQ(*validate_profile_name("  项目甲 "), "项目甲");
  EXPECT_EQ(*validate_profile_name(sixty), sixty);
  EXPECT_EQ(validate_profile_name(sixty_one).error(), "词库包名称不能超过 60 个字符");
  // U+3000, the full-width space, is trimmed like an ordinary blank, so nothing is left of this
  // name.
  EXPECT_EQ(validate_profile_name("\u3000").error(), "词库包名称不能为空");
  // Entries are trimmed before duplicates are dropped: " a" and "a " become one "a", kept at its
  // first position, and blank entries disappear.
  EXPECT_EQ(normalize_whitelist({" a", "", "b", "a ", "  ", "c"}),
            (std::vector<std::string>{"a", "b", "c"}));
  // The path builder refuses this id itself, so a caller that skipped validation still cannot use
  // it to leave the profiles folder.
  EXPECT_FALSE(profile_file_path("/d", "../../etc/passwd"));
}

TEST_F(ProfilesTest, EmptyFolderListsOnlyTheBuiltInPackAndWritesNothing) {
  auto list = list_profiles_in_dir(dir_);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 1u);
  // The built-in row exists without any file behind it, which is why its time is empty; listing
  // must not create the folder as a side effect.
  EXPECT_EQ((*list)[0], (RedactionProfileSummary{"default", "通用", true, 0, 0, ""}));
  EXPECT_FALSE(fs::exists(dir_ / "profiles"));
}

TEST_F(ProfilesTest, MigratesDictionaryJsonOnce) {
  write("dictionary.json",
        R"({"version":1,"dictRaw":"甲公司 => 企\n# c\n\n乙","whitelist":[" x ",""]})");
  auto list = list_profiles_in_dir(dir_);
  ASSERT_TRUE(list) << list.error();
  // The text has four lines, but the comment line and the blank one are not counted, leaving two
  // entries. In the whitelist, " x " counts and the empty string does not, giving one.
  EXPECT_EQ((*list)[0].dictCount, 2u);
  EXPECT_EQ((*list)[0].whitelistCount, 1u);
  EXPECT_FALSE((*list)[0].updatedAt.empty());
  auto stored = get_profile_in_dir(dir_, "default");
  EXPECT_EQ(stored->whitelist, (std::vector<std::string>{" x ", ""}));  // as read, not cleaned
  // A list call was enough to write the migrated pack to disk.
  EXPECT_TRUE(fs::exists(dir_ / "profiles" / "default.json"));
}

TEST_F(ProfilesTest, UnparsableBuiltInPackIsSetAsideNotOverwritten) {
  // With a good dictionary.json the pack is taken from it; without one, the pack is the built-in
  // one on every call (never an error one time and an empty stand-in the next), and the list marks
  // it with the kept copy's name until the pack is saved again.
  const struct {
    const char* name;
    const char* dictionary_json;  // nullptr: missing
    const char* dict_raw;         // nullptr: the built-in pack
  } cases[] = {{"good dictionary.json", R"({"dictRaw":"甲"})", "甲"},
               {"no dictionary.json", nullptr, nullptr},
               {"damaged dictionary.json", "{also broken", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture folder, so it is cleared to keep the copies of one case from
    // being counted in the next.
    fs::remove_all(dir_);
    write("profiles/default.json", "{broken");
    if (c.dictionary_json) write("dictionary.json", c.dictionary_json);
    // Reads the folder anew on each call, since the number of kept copies changes as the case
    // proceeds.
    const auto aside_names = [&] {
      std::vector<fs::path> out;
      for (const auto& e : fs::directory_iterator(dir_ / "profiles")) {
        if (e.path().filename().string().starts_with("default.json.broken-")) {
          out.push_back(e.path());
        }
      }
      return out;
    };
    auto pack = get_profile_in_dir(dir_, "default");
    ASSERT_TRUE(pack) << pack.error();
    ASSERT_EQ(aside_names().size(), 1u);
    EXPECT_EQ(*read_file_text(aside_names()[0]), "{broken");
    // Takes row 0 because the built-in pack comes first in the list.
    const auto builtin_row = [&] { return (*list_profiles_in_dir(dir_))[0]; };
    if (c.dict_raw) {
      EXPECT_EQ(pack->dictRaw, c.dict_raw);
      EXPECT_FALSE(builtin_row().setAsideAs);
      continue;
    }
    for (int call = 0; call < 2; ++call) {
      auto again = get_profile_in_dir(dir_, "default");
      ASSERT_TRUE(again) << again.error();
      EXPECT_EQ(*again, (RedactionProfile{1, "default", "通用", "", {}, ""}));
      const auto row = builtin_row();
      EXPECT_EQ(row.name, "通用");
      EXPECT_EQ(row.setAsideAs, aside_names()[0].filename().string());
    }
    // A save keeps the copy aside, also of a file damaged again, and clears the mark.
    write("profiles/default.json", "{broken again");
    RedactionProfile edited = *pack;
    edited.dictRaw = "乙";
    ASSERT_TRUE(save_profile_in_dir(dir_, edited));
    // The save met a second damaged file and moved it aside instead of overwriting it, so both
    // broken texts must survive, in separate copies.
    ASSERT_EQ(aside_names().size(), 2u);
    for (const auto& p : aside_names()) {
      const auto text = *read_file_text(p);
      EXPECT_TRUE(text == "{broken" || text == "{broken again") << text;
    }
    EXPECT_FALSE(builtin_row().setAsideAs);
  }
}

// A damaged pack is listed on every list, by the name its file still shows or by its file name,
// marked with its kept copy, until it is deleted; deleting removes what is kept of it.
TEST_F(ProfilesTest, DamagedPacksStayListedUntilDeleted) {
  // The name is recovered only when it can be read before the point of damage: the invalid byte in
  // the second row comes after the name, whereas the bad value in the third comes before it. A
  // name that is blank or not a string also gives way to the file name.
  const struct {
    const char* name;
    std::string content;
    std::string listed_as;
  } cases[] = {
      {"cut short after the name", R"({"version":1,"id":"p_cut","name":" 合同甲 ","dictRaw":"甲)",
       "合同甲"},
      {"spoilt after the name", "{\"name\":\"乙方\",\"dictRaw\":\"\xff\"}", "乙方"},
      {"spoilt before the name", "{\"id\":tru,\"name\":\"丙\"}", "p_spoilt.json"},
      {"name not a text", R"({"name":5,"whitelist":)", "p_number.json"},
      {"blank name", R"({"name":"  ","dictRaw":)", "p_blank.json"},
      {"not JSON at all", "garbage\x01", "p_garbage.json"},
  };
  // Matched to the rows of cases by index, so both arrays must keep the same order and length.
  const std::string ids[] = {"p_cut", "p_badutf8", "p_spoilt", "p_number", "p_blank", "p_garbage"};
  ASSERT_TRUE(create_profile_in_dir(dir_, "好的", std::nullopt, std::nullopt));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    write("profiles/" + ids[i] + ".json", cases[i].content);
  }
  // The first round finds the damaged files themselves and the second only their kept copies; both
  // must give the same rows.
  for (int round = 0; round < 2; ++round) {
    auto list = list_profiles_in_dir(dir_);
    ASSERT_TRUE(list) << list.error();
    // The two extra rows are the built-in pack and the healthy one created above.
    ASSERT_EQ(list->size(), 2 + std::size(cases));
    EXPECT_EQ((*list)[1].name, "好的");
    EXPECT_FALSE((*list)[1].setAsideAs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].name);
      // Rows are found by id, because the order among the damaged packs is not under test here.
      auto row =
          std::find_if(list->begin(), list->end(), [&](const auto& r) { return r.id == ids[i]; });
      ASSERT_NE(row, list->end());
      EXPECT_EQ(row->name, cases[i].listed_as);
      EXPECT_EQ(row->dictCount, 0u);
      ASSERT_TRUE(row->setAsideAs);
      EXPECT_TRUE(row->setAsideAs->starts_with(ids[i] + ".json.broken-")) << *row->setAsideAs;
      // The copy must match the original byte for byte, and the original name must be free again.
      EXPECT_EQ(*read_file_bytes(dir_ / "profiles" / *row->setAsideAs), cases[i].content);
      EXPECT_FALSE(fs::exists(dir_ / "profiles" / (ids[i] + ".json")));
    }
  }
  // A name a damaged row shows is in use.
  EXPECT_EQ(create_profile_in_dir(dir_, "合同甲", std::nullopt, std::nullopt)->name, "合同甲 (2)");
  for (const auto& id : ids) ASSERT_TRUE(delete_profile_in_dir(dir_, id)) << id;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_ / "profiles")) {
    left.push_back(e.path().filename().string());
  }
  // Two files for three listed packs: the built-in one is listed without a file. The copies of the
  // six deleted packs must all be gone.
  EXPECT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
  // Names sort by their UTF-8 bytes: both created names begin with E5, then 90 sorts before A5,
  // which puts 合 ahead of 好.
  EXPECT_EQ(names(), (std::vector<std::string>{"通用", "合同甲 (2)", "好的"}));
  EXPECT_EQ(delete_profile_in_dir(dir_, "p_cut").error(), "未找到词库包：p_cut");
}

// A copy kept beside a healthy pack file is a backup: the pack is listed as it is, once, and
// deleting the pack takes the copy with it.
TEST_F(ProfilesTest, AKeptCopyBesideAHealthyPackIsNotListed) {
  write("profiles/p_a.json.broken-2026-01-02T03:04:05Z", "{\"name\":\"旧\"");
  write("profiles/p_a.json.broken-2026-01-02T03:04:05Z-2", "{");
  write("profiles/p_a.json", R"({"id":"p_a","name":"新"})");
  EXPECT_EQ(names(), (std::vector<std::string>{"通用", "新"}));
  ASSERT_TRUE(delete_profile_in_dir(dir_, "p_a"));
  // Deleting p_a removed the pack and both of its copies, so the folder is empty for the second
  // half of the test.
  EXPECT_TRUE(fs::is_empty(dir_ / "profiles"));
  // The newest copy names the row; an older one gives the name when the newest shows none.
  write("profiles/p_b.json.broken-2026-01-02T03:04:05Z", "{\"name\":\"旧名\"");
  write("profiles/p_b.json.broken-2026-01-02T03:04:05Z-10", "{");
  write("profiles/p_b.json.broken-2026-01-02T03:04:05Z-9", "{\"name\":\"次新\"");
  auto list = list_profiles_in_dir(dir_);
  ASSERT_EQ(list->size(), 2u);
  // The number after the time is compared as a number: 10 is newer than 9, although it would sort
  // first as text. Copy 10 shows no name, so copy 9 supplies it, ahead of the oldest copy, while
  // the mark still points to copy 10.
  EXPECT_EQ((*list)[1].name, "次新");
  EXPECT_EQ((*list)[1].setAsideAs, "p_b.json.broken-2026-01-02T03:04:05Z-10");
}

TEST_F(ProfilesTest, SavingTheBuiltInPackForcesItsNameAndMirrorsDictionaryJson) {
  // The version, name, whitelist and time are all given values that the save must replace; only
  // the id and dictionary text should come through unchanged.
  RedactionProfile p{7, "default", "别的名字", "张三 => 人", {" a ", "a", ""}, "old"};
  auto stored = save_profile_in_dir(dir_, p);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->name, "通用");
  EXPECT_EQ(stored->version, 1u);
  EXPECT_NE(stored->updatedAt, "old");
  EXPECT_EQ(stored->whitelist, std::vector<std::string>{"a"});
  auto mirror = load_dictionary_profile_from_path(dir_ / "dictionary.json");
  EXPECT_TRUE(mirror.exists);
  EXPECT_EQ(mirror.dictRaw, "张三 => 人");
  // The mirror gets the cleaned whitelist, the same as the stored pack, and not the one passed in.
  EXPECT_EQ(mirror.whitelist, std::vector<std::string>{"a"});
  // Fixes the layout of the written text as well: two-space indents, with version and then id as
  // the first fields.
  EXPECT_TRUE(read_file_text(dir_ / "profiles" / "default.json")
                  ->starts_with("{\n  \"version\": 1,\n  \"id\": \"default\""));
}

TEST_F(ProfilesTest, ListFiltersAndSortsByBytes) {
  // Joins the strings without escaping, so ids and names passed in must contain no quotes or
  // backslashes.
  auto pack = [](std::string id, std::string name) {
    return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\"}";
  };
  write("profiles/b2.json", pack("other", "Beta"));  // listed under its stem
  write("profiles/b1.json", pack("b1", "Beta"));
  write("profiles/c.json", pack("c", "丙"));
  write("profiles/blank.json", pack("blank", "  "));
  write("profiles/UP.JSON", pack("UP", "Up"));
  write("profiles/a.b.json", pack("a.b", "dot"));
  write("profiles/.profile.1234.tmp", pack("t", "tmp"));
  write("profiles/bad.json", "{");  // damaged: listed last, by its file name
  write("profiles/default.json", pack("default", "不是通用"));
  // Three files are passed over: UP.JSON because the extension must be lower case, a.b.json
  // because its stem is not a valid id, and the temporary file.
  auto list = list_profiles_in_dir(dir_);
  ASSERT_TRUE(list) << list.error();
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& r : *list) rows.emplace_back(r.id, r.name);
  // The built-in pack leads and the damaged one ends the list. Between them names sort by bytes,
  // so "Beta" precedes "blank" because capitals have lower codes, and the two packs named Beta are
  // ordered by id. A blank name is replaced by the id.
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"default", "通用"},
                                                                    {"b1", "Beta"},
                                                                    {"b2", "Beta"},
                                                                    {"blank", "blank"},
                                                                    {"c", "丙"},
                                                                    {"bad", "bad.json"}}));
}

TEST_F(ProfilesTest, GetSaveDeleteMessages) {
  EXPECT_EQ(get_profile_in_dir(dir_, "nope").error(), "未找到词库包：nope");
  write("profiles/x.json", "{\"id\":\"y\",\"name\":\"X\",\"name\":\"Z\"}");
  // A repeated field is an error; neither of its values is silently chosen.
  EXPECT_TRUE(get_profile_in_dir(dir_, "x").error().starts_with("解析词库包失败: 字段 name 重复"));
  write("profiles/x.json", "{\"id\":\"y\",\"name\":\"X\"}");
  // The id comes from the file name, whatever the file itself says. Otherwise a copied file would
  // answer to another pack's id.
  EXPECT_EQ(get_profile_in_dir(dir_, "x")->id, "x");
  EXPECT_EQ(delete_profile_in_dir(dir_, "default").error(), "默认「通用」词库包不可删除");
  EXPECT_EQ(delete_profile_in_dir(dir_, "nope").error(), "未找到词库包：nope");
  EXPECT_TRUE(delete_profile_in_dir(dir_, "x"));
  EXPECT_FALSE(fs::exists(dir_ / "profiles" / "x.json"));
}

TEST_F(ProfilesTest, CreateDerivesFreeNames) {
  ASSERT_TRUE(create_profile_in_dir(dir_, " 项目 ", std::nullopt, std::nullopt));
  auto second = create_profile_in_dir(dir_, "项目", "甲", std::vector<std::string>{" w", "w"});
  ASSERT_TRUE(second) << second.error();
  // The first name was trimmed when it was created, so the plain spelling collides with it and
  // gets a number.
  EXPECT_EQ(second->name, "项目 (2)");
  EXPECT_EQ(second->whitelist, std::vector<std::string>{"w"});
  // The prefix p_ is followed by twelve more characters.
  EXPECT_EQ(second->id.size(), 14u);
  EXPECT_TRUE(second->id.starts_with("p_"));
  // The built-in name counts as taken although this folder holds no file for that pack.
  EXPECT_EQ(create_profile_in_dir(dir_, "通用", std::nullopt, std::nullopt)->name, "通用 (2)");

  std::string name58(58, 'n');
  ASSERT_TRUE(create_profile_in_dir(dir_, name58, std::nullopt, std::nullopt));
  // The suffix " (2)" adds four characters, making 62. The derived name is refused for its length
  // and is not shortened to fit.
  EXPECT_EQ(create_profile_in_dir(dir_, name58, std::nullopt, std::nullopt).error(),
            "词库包名称不能超过 60 个字符");
}

TEST_F(ProfilesTest, RenameRefusesNamesInUse) {
  auto a = create_profile_in_dir(dir_, "甲", std::nullopt, std::nullopt);
  ASSERT_TRUE(create_profile_in_dir(dir_, "乙", std::nullopt, std::nullopt));
  EXPECT_EQ(rename_profile_in_dir(dir_, a->id, "乙").error(),
            "已存在名为「乙」的词库包，请换一个名称");
  // The new name is trimmed before it is compared, so blanks do not get it past the check.
  EXPECT_EQ(rename_profile_in_dir(dir_, a->id, " 通用 ").error(),
            "已存在名为「通用」的词库包，请换一个名称");
  EXPECT_EQ(rename_profile_in_dir(dir_, "default", "x").error(), "默认「通用」词库包不支持重命名");
  // A pack's own name does not count as in use, so renaming it to the same name succeeds.
  EXPECT_EQ(rename_profile_in_dir(dir_, a->id, " 甲 ")->name, "甲");
  EXPECT_EQ(rename_profile_in_dir(dir_, a->id, "丁")->name, "丁");
}

TEST_F(ProfilesTest, ImportTable) {
  // The rows run in order in one folder. mustRedact supplies the dictionary text only when dictRaw
  // is absent: an empty dictRaw still wins over it. Expected errors are compared as prefixes, so a
  // row may leave out the tail of a message.
  struct Case {
    std::string json;
    std::string error;  // empty: success
    std::string dict_raw;
  } cases[] = {
      {R"({"name":"导入","whitelist":["a"]})", "", ""},
      {R"({"name":"导入","dictRaw":"","mustRedact":"甲"})", "", ""},
      {R"({"name":"导入","mustRedact":"甲"})", "", "甲"},
      {R"({"version":0,"name":"x","dictRaw":""})", "不支持的词库包版本号：0", ""},
      {R"({"version":11})", "不支持的词库包版本号：11", ""},
      {R"({"name":null,"dictRaw":""})", "词库包缺少有效的 name 字段", ""},
      {R"({"name":"x"})", "词库包缺少 dictRaw 或 whitelist 字段", ""},
      {R"({"name":" ","dictRaw":""})", "词库包名称不能为空", ""},
      {R"(["x"])",
       "词库包 JSON 格式无效：类型不符：应为不超过 4294967295 的非负整数，实为字符串 \"x\"", ""},
      {R"([1])", "词库包缺少有效的 name 字段", ""},  // the array form of the record
  };
  for (const auto& c : cases) {
    auto r = parse_and_import_profile_json_in_dir(dir_, c.json);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.json << ": " << r.error();
      EXPECT_EQ(r->dictRaw, c.dict_raw) << c.json;
    } else {
      ASSERT_FALSE(r) << c.json;
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
  }
  // The three successful imports share a name and were numbered in turn; the refused ones left no
  // pack behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"通用", "导入", "导入 (2)", "导入 (3)"}));
}

}  // namespace
}  // namespace qr
