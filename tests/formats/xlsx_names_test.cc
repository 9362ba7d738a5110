/*
 * Checks the rules for renaming sheets, defined names, tables and their columns without breaking
 * the workbook. Names are first read from the workbook, table, slicer cache and external link
 * parts; a plan then maps each name that has to change to a new one that is valid and not yet
 * taken. Defined names cannot hold the tokens' brackets, so they are decoded before replacement
 * and encoded after it. The plan's scope decides whether sheets and ordinary defined names take
 * part or only tables and their columns, while caches and external names are renamed under both
 * scopes.
 */
#include "formats/xlsx_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

// The replacer of a redaction and the one of its restore, as the export builds them.
const MapReplacer kRedact{{{"张三", "〔人01〕"},
                           {"北京星河科技有限公司", "〔企01〕"},
                           {"欧阳思远", "【人02】"},
                           {"长名", "〔人03〕〔人03〕〔人03〕〔人03〕〔人03〕〔人03〕〔人03〕"}}};
// The last pair of kRedact has no way back here: it serves only to make a sheet name too long, and
// its fallback name holds no token to restore.
const MapReplacer kRestore{
    {{"〔人01〕", "张三"}, {"〔企01〕", "北京星河科技有限公司"}, {"【人02】", "欧阳思远"}}};

TEST(XlsxNamesTest, DefinedNamesCarryTheTokenEscapedAndComeBack) {
  struct Case {
    const char* name;
    const char* original;
    const char* redacted;
  };
  // In the third case two underscores meet: the first closes the escape of the bracket, the second
  // belongs to the original name. Decoding must take only the first, or the name would not come
  // back.
  const Case cases[] = {
      {"token inside", "张三名单", "_u3014_人01_u3015_名单"},
      {"token first and last", "北京星河科技有限公司", "_u3014_企01_u3015_"},
      {"the other bracket style", "欧阳思远_业绩", "_u3010_人02_u3011__业绩"},
      {"a name that holds nothing mapped", "Print_Titles2", "Print_Titles2"},
  };
  for (const auto& c : cases) {
    // Decoding has to come before the replacer in both directions. On the way back the name holds
    // _u3014_人01_u3015_, which the map does not know until it is 〔人01〕 again.
    const std::string there = encode_defined_name(kRedact(decode_defined_name(c.original)));
    EXPECT_EQ(there, c.redacted) << c.name;
    EXPECT_TRUE(is_valid_defined_name(there)) << c.name;
    EXPECT_EQ(encode_defined_name(kRestore(decode_defined_name(there))), c.original) << c.name;
  }
  // Decoding reads only what encoding writes: escapes of characters a name may hold stay.
  EXPECT_EQ(decode_defined_name("_u0041_x_u3014"), "_u0041_x_u3014");
  // Only an escape with four digits and a closing underscore is decoded, so _u20_ stays as it is
  // while _u3000_ becomes the wide space.
  EXPECT_EQ(decode_defined_name("a_u20_b_u3000_"), "a_u20_b\u3000");
}

TEST(XlsxNamesTest, NameRules) {
  // A name that reads as a cell address is refused: XFD9 is in the last column, while ABCD1 lies
  // beyond it and is free to use. R, C and forms such as R1C1 are addresses in the other notation,
  // in either case, but Rate is only a word starting with R.
  const std::pair<const char*, bool> defined[] = {
      {"名单", true},  {"_x", true},     {"\\x", true},  {"a.b_c", true}, {"A1", false},
      {"XFD9", false}, {"ABCD1", true},  {"R", false},   {"c", false},    {"R1C1", false},
      {"RC", false},   {"1名单", false}, {".a", false},  {"a b", false},  {"a〔b", false},
      {"", false},     {"a-b", false},   {"Rate", true},
  };
  for (const auto& [name, want] : defined) EXPECT_EQ(is_valid_defined_name(name), want) << name;
  EXPECT_FALSE(is_valid_defined_name(std::string(256, 'a')));
  // An apostrophe is allowed inside a sheet name but not at either end. History is reserved
  // whatever its case.
  const std::pair<const char*, bool> sheets[] = {
      {"〔企01〕", true}, {"销售数据", true}, {"a[b", false}, {"a:b", false},
      {"a*b", false},     {"a?b", false},     {"a/b", false}, {"a\\b", false},
      {"'a", false},      {"a'", false},      {"a'b", true},  {"", false},
      {"History", false}, {"history", false},
  };
  for (const auto& [name, want] : sheets) EXPECT_EQ(is_valid_sheet_name(name), want) << name;
  // The limit is 31 characters; 32 fail.
  EXPECT_TRUE(is_valid_sheet_name(std::string(31, 'x')));
  EXPECT_FALSE(is_valid_sheet_name(std::string(32, 'x')));
}

TEST(XlsxNamesTest, PlanRenamesNamesThatHoldAMappedText) {
  // The same defined name occurs twice with different sheet scopes and is read twice, while the
  // built-in _xlnm name is left out. The third sheet and the last defined name already have the
  // form that redaction would give to another name, which sets up the clashes below.
  const WorkbookNames book = read_workbook_names(
      "<workbook><sheets><sheet name=\"北京星河科技有限公司\" sheetId=\"1\"/><sheet name=\"张三\"/>"
      "<sheet name=\"〔人01〕\"/><sheet name=\"长名\"/></sheets><definedNames>"
      "<definedName name=\"_xlnm.Print_Area\">x</definedName>"
      "<definedName name=\"张三名单\" localSheetId=\"0\">x</definedName>"
      "<definedName name=\"张三名单\" localSheetId=\"1\">x</definedName>"
      "<definedName name=\"名称1\">x</definedName>"
      "<definedName name=\"_u3014_人01_u3015_名单\">x</definedName></definedNames></workbook>");
  EXPECT_EQ(book.sheets,
            (std::vector<std::string>{"北京星河科技有限公司", "张三", "〔人01〕", "长名"}));
  EXPECT_EQ(book.defined,
            (std::vector<std::string>{"张三名单", "张三名单", "名称1", "_u3014_人01_u3015_名单"}));
  // The table's name and display name are the same text, and only one rename for it is expected in
  // the plan.
  const std::vector<TableNames> tables = {read_table_names(
      "<table name=\"欧阳思远表\" displayName=\"欧阳思远表\"><tableColumns>"
      "<tableColumn id=\"1\" name=\"欧阳思远\"/><tableColumn id=\"2\" name=\"金额\"/>"
      "</tableColumns></table>")};
  EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"欧阳思远", "金额"}));

  // Sheet 张三 would become 〔人01〕, which the third sheet holds, so it falls back to 工作表1. The
  // replacement for 长名 is seven tokens of five characters, 35 in all and over the limit of 31, so
  // it takes the next number.
  const WorkbookRenames all =
      plan_workbook_renames(book, tables, kRedact, RenameScope::kEverything);
  // A sheet whose new name another sheet holds, or one too long once replaced, takes a neutral
  // name; so does a defined name whose new name is taken.
  EXPECT_EQ(
      all.sheets,
      (NameMap{{"北京星河科技有限公司", "〔企01〕"}, {"张三", "工作表1"}, {"长名", "工作表2"}}));
  // Both scoped copies of 张三名单 share one entry. Its encoded form is already taken by another
  // defined name, and so is 名称1, which is why the neutral name is 名称2. The table's new name is in
  // the same map, as formulas refer to both alike.
  EXPECT_EQ(all.names, (NameMap{{"张三名单", "名称2"}, {"欧阳思远表", "_u3010_人02_u3011_表"}}));
  // Only changed names are listed, so the amount column is absent.
  EXPECT_EQ(all.columns, (NameMap{{"欧阳思远", "【人02】"}}));

  // Without scrubbing only the tables follow their cells.
  const WorkbookRenames tables_only =
      plan_workbook_renames(book, tables, kRedact, RenameScope::kTablesOnly);
  EXPECT_TRUE(tables_only.sheets.empty());
  EXPECT_EQ(tables_only.names, (NameMap{{"欧阳思远表", "_u3010_人02_u3011_表"}}));
  EXPECT_EQ(tables_only.columns, all.columns);
}

// Whatever the scrub flag, a slicer's or timeline's cache is renamed as the defined name it is,
// and another workbook's sheets and names as formulas name them.
TEST(XlsxNamesTest, CachesAndOtherWorkbooksAreRenamedWhateverTheFlag) {
  // Not const, since the calls below add the names of further parts to what the workbook part
  // gave.
  WorkbookNames book = read_workbook_names(
      "<workbook><sheets><sheet name=\"张三\"/></sheets><definedNames>"
      "<definedName name=\"切片器_张三\">#N/A</definedName><definedName name=\"张三名单\">x"
      "</definedName></definedNames></workbook>");
  add_cache_name("<slicerCacheDefinition name=\"切片器_张三\" sourceName=\"张三\"/>", book);
  // A slicers part only refers to its cache by name, so it adds nothing, and caches holds a single
  // entry afterwards.
  add_cache_name("<slicers><slicer name=\"张三\" cache=\"切片器_张三\"/></slicers>", book);
  // The last sheet holds no mapped text: it is read like the others but must not appear in the
  // plan.
  add_external_link_names(
      "<externalLink><externalBook><sheetNames><sheetName val=\"张三\"/><sheetName "
      "val=\"长名\"/><sheetName val=\"Sheet1\"/></sheetNames><definedNames><definedName "
      "name=\"张三名单\" refersTo=\"=张三!$A$1\"/></definedNames></externalBook></externalLink>",
      book);
  EXPECT_EQ(book.caches, std::vector<std::string>{"切片器_张三"});
  EXPECT_EQ(book.external_sheets, (std::vector<std::string>{"张三", "长名", "Sheet1"}));
  for (const RenameScope scope : {RenameScope::kTablesOnly, RenameScope::kEverything}) {
    // The cache's name is also a defined name, so it has to change under both scopes; the ordinary
    // defined name changes only under kEverything. For the external sheets the overlong
    // replacement falls back to a neutral name, numbered from 1.
    const WorkbookRenames r = plan_workbook_renames(book, {}, kRedact, scope);
    EXPECT_EQ(r.names.at("切片器_张三"), "切片器__u3014_人01_u3015_");
    EXPECT_EQ(r.names.contains("张三名单"), scope == RenameScope::kEverything);
    EXPECT_EQ(r.external_sheets, (NameMap{{"张三", "〔人01〕"}, {"长名", "工作表1"}}));
    EXPECT_EQ(r.external_names, (NameMap{{"张三名单", "_u3014_人01_u3015_名单"}}));
  }
  // The one rename a defined name gets wherever it stands.
  EXPECT_EQ(replaced_defined_name("切片器_张三", kRedact), "切片器__u3014_人01_u3015_");
  // The restore gets the name in its escaped form and must decode it before looking up the token.
  EXPECT_EQ(replaced_defined_name("切片器__u3014_人01_u3015_", kRestore), "切片器_张三");
  EXPECT_EQ(replaced_defined_name("其他", kRedact), "其他");
}

TEST(XlsxNamesTest, SheetNamesAreQuotedOnlyWhereAFormulaNeedsIt) {
  // A bare name must not be readable as anything else: A1 and R1C1 look like cells, TRUE like a
  // logical value, and 1月 starts with a digit. 表1 may stand bare, since a digit at the end does no
  // harm.
  const std::pair<const char*, bool> cases[] = {
      {"销售数据", false}, {"Sheet1", false}, {"表1", false}, {"_x", false},  {"〔企01〕", true},
      {"a b", true},       {"1月", true},     {"A1", true},   {"R1C1", true}, {"a.b", true},
      {"王'五", true},     {"TRUE", true},    {"", true},     {"a-b", true},
  };
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(sheet_name_needs_quotes(name), quoted) << name;
  }
}

}  // namespace
}  // namespace qr
