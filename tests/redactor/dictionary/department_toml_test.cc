#include "redactor/dictionary/department_toml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qr {
namespace {

TEST(DepartmentToml, ImportsAndCleans) {
  struct Case {
    const char* name;
    const char* toml;
    std::uint32_t version;
    std::vector<std::string> whitelist;
    std::vector<DictGroup> groups;
    const char* dict_raw;
  } cases[] = {
      {"empty file", "", 1, {}, {}, ""},
      {"only version", "version = 3\n", 3, {}, {}, ""},
      {"whitelist trimmed, blanks dropped, duplicates kept",
       "whitelist = [\" 甲方 \", \"\", \"   \", \"甲方\"]\n",
       1,
       {"甲方", "甲方"},
       {},
       ""},
      {"blank primary drops the group",
       "[[dictionary]]\nprimary = \"  \"\naliases = [\"x\"]\ncategory = \"org\"\n",
       1,
       {},
       {},
       ""},
      {"aliases cleaned against the primary",
       "[[dictionary]]\nprimary = \"张三\"\naliases = [\" 张三 \", \"\", \"老张\"]\ncategory = "
       "\"person\"\nautoAdded = true\n",
       1,
       {},
       {DictGroup{"张三", {"老张"}, EntityCategory::person, true}},
       "张三 | 老张 => 人"},
      {"defaults, inline array of tables, unknown keys ignored",
       "note = { a = 1 }\ndictionary = [{ primary = \"栖砚科技\", category = \"org\", memo = 2 "
       "}]\n",
       1,
       {},
       {DictGroup{"栖砚科技", {}, EntityCategory::org, false}},
       "栖砚科技 => 企"},
  };
  for (const auto& c : cases) {
    auto r = parse_department_toml(c.toml);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(r->version, c.version) << c.name;
    EXPECT_EQ(r->whitelist, c.whitelist) << c.name;
    EXPECT_EQ(r->dictionary, c.groups) << c.name;
    EXPECT_EQ(r->dictRaw, c.dict_raw) << c.name;
  }
}

TEST(DepartmentToml, RefusesWithTheParseMessage) {
  struct Case {
    const char* toml;
    const char* fragment;
  } cases[] = {
      {"[[dictionary]]\nprimary = \"a\"\n", "missing field `category`"},
      {"[[dictionary]]\naliases = []\n", "missing field `primary`"},
      {"[[dictionary]]\nprimary = \"a\"\ncategory = \"Org\"\n", "unknown variant `Org`"},
      {"[[dictionary]]\nprimary = \"a\"\ncategory = \"city\"\n", "unknown variant `city`"},
      {"[dictionary]\nprimary = \"a\"\ncategory = \"org\"\n",
       "invalid type: map, expected a sequence"},
      {"whitelist = \"a\"\n", "invalid type: string \"a\", expected a sequence"},
      {"version = -1\n", "invalid value: integer `-1`, expected u32"},
      {"version = 1\nversion = 2\n", "line 2"},
      {"whitelist = [", "line 1"},
  };
  for (const auto& c : cases) {
    auto r = parse_department_toml(c.toml);
    ASSERT_FALSE(r) << c.toml;
    EXPECT_TRUE(r.error().starts_with("解析处室共享词库 TOML 失败: ")) << r.error();
    EXPECT_NE(r.error().find(c.fragment), std::string::npos) << r.error();
  }
}

TEST(DepartmentToml, ExportLayoutIsExact) {
  DepartmentConfig one{1, {"甲方"}, {}};
  EXPECT_EQ(serialize_department_toml(one),
            "version = 1\nwhitelist = [\"甲方\"]\ndictionary = []\n");

  DepartmentConfig full{1,
                        {"a", "b\"q"},
                        {DictGroup{"张三", {"老张", "张总"}, EntityCategory::person, false},
                         DictGroup{"x\\y\x7f", {}, EntityCategory::term, true}}};
  EXPECT_EQ(serialize_department_toml(full),
            "version = 1\n"
            "whitelist = [\n"
            "    \"a\",\n"
            "    \"b\\\"q\",\n"
            "]\n"
            "\n[[dictionary]]\n"
            "primary = \"张三\"\n"
            "aliases = [\n"
            "    \"老张\",\n"
            "    \"张总\",\n"
            "]\n"
            "category = \"person\"\n"
            "autoAdded = false\n"
            "\n[[dictionary]]\n"
            "primary = \"x\\\\y\\u007F\"\n"
            "aliases = []\n"
            "category = \"term\"\n"
            "autoAdded = true\n");
  auto back = parse_department_toml(serialize_department_toml(full));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->whitelist, full.whitelist);
  EXPECT_EQ(back->dictionary, full.dictionary);
}

TEST(DepartmentToml, LoadReportsUnreadableFiles) {
  auto r = load_department_toml_from_path("/nonexistent/处室共享词库.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "读取 TOML 配置文件失败: 文件或文件夹不存在（错误码 2）");
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

TEST(DepartmentToml, ImportAnswersCompactJson) {
  auto r = parse_department_toml("[[dictionary]]\nprimary = \"甲\"\ncategory = \"org\"\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_text(*r),
            R"({"version":1,"whitelist":[],"dictionary":[{"primary":"甲","aliases":[],)"
            R"("category":"org","autoAdded":false}],"dictRaw":"甲 => 企"})");
}

}  // namespace
}  // namespace qr
