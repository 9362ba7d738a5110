/*
 * Checks the shared-dictionary TOML in both directions: text parsed into a DepartmentConfig, and a
 * config written back out. Parsing tests run tables of literal inputs through
 * parse_department_toml and compare either the cleaned fields or the full Chinese error text. The
 * export test pins exact bytes, then feeds them to the parser again, so a change to the writer has
 * to stay readable by the reader. Loading from a path and the JSON form of a parsed result are
 * checked separately.
 */
#include "redactor/dictionary/department_toml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qr {
namespace {

// Absent keys take defaults: version 1, empty lists, autoAdded false. Trimming comes before the
// other cleaning, so " 张三 " becomes equal to the primary 张三 and is dropped, leaving only 老张. The
// whitelist keeps repeats: " 甲方 " and "甲方" give two entries.
TEST(DepartmentToml, ImportsAndCleans) {
  struct Case {
    const char* name;
    const char* toml;
    std::uint32_t version;
    std::vector<std::string> whitelist;
    std::vector<DictGroup> groups;
    // Expected text rebuilt from the cleaned group, not from the TOML: names joined by " | ", then
    // the category's Chinese label. A group dropped for its blank primary leaves this empty.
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
    // Stops the test at the first input refused, since the lines below dereference the result.
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(r->version, c.version) << c.name;
    EXPECT_EQ(r->whitelist, c.whitelist) << c.name;
    EXPECT_EQ(r->dictionary, c.groups) << c.name;
    EXPECT_EQ(r->dictRaw, c.dict_raw) << c.name;
  }
}

TEST(DepartmentToml, RefusesInChineseWithThePlace) {
  struct Case {
    const char* what;
    const char* toml;
    const char* error;  // after "解析处室共享词库 TOML 失败: "
  } cases[] = {
      {"group without category", "[[dictionary]]\nprimary = \"a\"\n",
       "缺少字段 category（第 1 行第 1 列）"},
      {"group without primary", "[[dictionary]]\naliases = []\n",
       "缺少字段 primary（第 1 行第 1 列）"},
      {"category in the wrong case", "[[dictionary]]\nprimary = \"a\"\ncategory = \"Org\"\n",
       "未知的取值 Org，应为 "
       "org、person、project、term、phone、id_card、bank_card、credit_"
       "code、email、address、amount、doc_no、secret、ip、domain 之一（第 3 行第 12 列）"},
      {"unknown category", "[[dictionary]]\nprimary = \"a\"\ncategory = \"city\"\n",
       "未知的取值 city，应为 "
       "org、person、project、term、phone、id_card、bank_card、credit_"
       "code、email、address、amount、doc_no、secret、ip、domain 之一（第 3 行第 12 列）"},
      {"dictionary as one table", "[dictionary]\nprimary = \"a\"\ncategory = \"org\"\n",
       "类型不符：应为数组，实为对象（第 1 行第 1 列）"},
      {"whitelist as a string", "whitelist = \"a\"\n",
       "类型不符：应为数组，实为字符串 \"a\"（第 1 行第 13 列）"},
      {"whitelist holding a date", "whitelist = [1979-05-27]\n",
       "类型不符：应为字符串，实为日期时间（第 1 行第 14 列）"},
      {"negative version", "version = -1\n",
       "取值无效：应为不超过 4294967295 的非负整数，实为整数 -1（第 1 行第 11 列）"},
      {"repeated key", "version = 1\nversion = 2\n",
       "TOML 语法错误：'version' 重复定义（第 2 行第 11 列）"},
      {"cut short", "whitelist = [", "TOML 语法错误：数组未写完文件就结束了（第 1 行第 14 列）"},
      {"unclosed table header", "[dictionary\n",
       "TOML 语法错误：表头有误：应为 ']'，实为 '\\n'（第 1 行第 12 列）"},
      {"two values on a line", "version = 1 2\n",
       "TOML 语法错误：键值对中此处不应出现 '2'（第 1 行第 13 列）"},
      {"leading zero", "version = 01\n", "TOML 语法错误：数字不能以 0 开头（第 1 行第 13 列）"},
      {"bad escape", "whitelist = [\"\\q\"]\n",
       "TOML 语法错误：无效的转义字符 '\\q'（第 1 行第 16 列）"},
      {"a line without a key", "= 1\n", "TOML 语法错误：文件中此处不应出现 '='（第 1 行第 1 列）"},
      {"not UTF-8", "whitelist = [\"\xff\"]\n",
       "TOML 语法错误：内容不是有效的 UTF-8 文本（第 1 行第 14 列）"},
  };
  for (const auto& c : cases) {
    auto r = parse_department_toml(c.toml);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), std::string("解析处室共享词库 TOML 失败: ") + c.error) << c.what;
  }
}

// List layout depends on length: none gives [], one stays on the line, and two go one per line
// with a trailing comma. An empty dictionary is written as a plain key, a filled one as
// [[dictionary]] tables. Those must come last, because TOML assigns any key after a table header
// to that table.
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
  // Fields are compared one by one because dictRaw would differ: the parser fills it, while full
  // leaves it unset.
  EXPECT_EQ(back->whitelist, full.whitelist);
  EXPECT_EQ(back->dictionary, full.dictionary);
}

TEST(DepartmentToml, LoadReportsUnreadableFiles) {
  auto r = load_department_toml_from_path("/nonexistent/处室共享词库.toml");
  ASSERT_FALSE(r);
  // Code 2 is ENOENT, which the missing directory produces.
  EXPECT_EQ(r.error(), "读取 TOML 配置文件失败: 文件或文件夹不存在（错误码 2）");
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// Keys left out of the TOML still appear in the JSON with their defaults. The category keeps its
// TOML spelling, org, while dictRaw carries the label 企.
TEST(DepartmentToml, ImportAnswersCompactJson) {
  auto r = parse_department_toml("[[dictionary]]\nprimary = \"甲\"\ncategory = \"org\"\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_text(*r),
            R"({"version":1,"whitelist":[],"dictionary":[{"primary":"甲","aliases":[],)"
            R"("category":"org","autoAdded":false}],"dictRaw":"甲 => 企"})");
}

}  // namespace
}  // namespace qr
