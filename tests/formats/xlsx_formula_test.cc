/*
 * Checks how a formula is taken apart and put together again with new names in it. String literals
 * and numbers go through a replacer, while sheets, defined names, table columns and other
 * workbooks' names each have their own renames, given either as planned maps or derived from a
 * replacer. The listing functions return the texts a formula can hold, and should see the same
 * pieces as the rewrite does. Everything else must come through unchanged.
 */
#include "formats/xlsx_formula.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

TEST(XlsxFormulaTest, PiecesThatCarryANameFollowTheirRenames) {
  // The last pair occurs only as a folder in a path, which shows that the path and file name of
  // another workbook are rewritten by this replacer and not by the rename maps.
  const Replacer literals = MapReplacer{{{"欧阳明轩", "〔人01〕"},
                                         {"张三", "〔人02〕"},
                                         {"13812345678", "〔号01〕"},
                                         {"共享", "〔址01〕"}}};
  WorkbookRenames renames;
  // The three new names cover three ways of writing a sheet: brackets force quotes, 表1 needs none,
  // and the apostrophe in the last has to be doubled inside quotes.
  renames.sheets = {{"北京星河", "〔企01〕"}, {"Sheet1", "表1"}, {"王五", "王'五"}};
  // Brackets cannot stand in a defined name, so a token appears here with them escaped as _u3014_
  // and _u3015_. Tables share this map with defined names.
  renames.names = {{"张三名单", "_u3014_人02_u3015_名单"}, {"业绩表", "_u3014_人03_u3015_表"}};
  // Brackets and # are special in a table reference and take an apostrophe before them. T[A'[1']]
  // is read as column A[1], renamed to B#2 and written as T[B'#2].
  renames.columns = {{"欧阳思远", "〔人03〕"}, {"A[1]", "B#2"}};
  // Sheet2 is renamed only for other workbooks, and the defined name below ends differently from
  // the workbook's own. Using the wrong map would therefore show up in the result.
  renames.external_sheets = {{"客户", "〔人04〕"}, {"Sheet2", "外表"}};
  renames.external_names = {{"张三名单", "_u3014_人02_u3015_外"}};
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  // Literals are merged only when a mapped text crosses their border: 欧阳 and 明轩 become one
  // literal, but a name that fits in the first literal leaves the join alone. In 1+"欧阳"&"明轩" the
  // plus binds first, so the two were never one text and stay apart. A span of sheets is quoted as
  // a whole, not sheet by sheet. An index such as [1] selects the other workbook's names, while
  // [0] means this workbook.
  const Case cases[] = {
      {"literals joined", "\"欧阳明轩\"&\"的订单\"", "\"〔人01〕\"&\"的订单\""},
      {"a name split across literals", "IF(A1,\"欧阳\"&\"明轩\"&\"的订单\",\"\")",
       "IF(A1,\"〔人01〕的订单\",\"\")"},
      {"blanks around the joins", "\"欧阳\" & \"明轩\"&B1", "\"〔人01〕\"&B1"},
      {"a tighter operator keeps the literals apart", "1+\"欧阳\"&\"明轩\"", "1+\"欧阳\"&\"明轩\""},
      {"a doubled quote inside a literal", "\"say \"\"张三\"\"\"", "\"say \"\"〔人02〕\"\"\""},
      {"an unclosed literal stays open", "\"张三", "\"〔人02〕"},
      {"a number that turns into text becomes a literal", "IF(B2=13812345678,1,0)",
       "IF(B2=\"〔号01〕\",1,0)"},
      {"rows are no numbers", "SUM(1:3)+SUM(Sheet2!$1:$1)", "SUM(1:3)+SUM(Sheet2!$1:$1)"},
      {"quoted sheet", "'北京星河'!A1+'北京星河'!$B$2", "'〔企01〕'!A1+'〔企01〕'!$B$2"},
      {"a renamed sheet that needs quotes gets them", "SUM(北京星河!A1:A9)",
       "SUM('〔企01〕'!A1:A9)"},
      {"one that needs none is written without", "SUM(Sheet1!A1)+'Sheet1'!B1",
       "SUM(表1!A1)+表1!B1"},
      {"an apostrophe doubled", "王五!A1", "'王''五'!A1"},
      {"a span of sheets", "SUM('Sheet1:北京星河'!A1)", "SUM('表1:〔企01〕'!A1)"},
      {"an unquoted span of sheets", "SUM(Sheet1:北京星河!A1)", "SUM('表1:〔企01〕'!A1)"},
      {"a span ending on a renamed sheet", "SUM(Sheet2:Sheet1!A1:B2)", "SUM(Sheet2:表1!A1:B2)"},
      {"a span of sheets none renamed", "SUM(Sheet2:Sheet3!A1)", "SUM(Sheet2:Sheet3!A1)"},
      {"a range on a sheet is no span", "北京星河!A1:B2", "'〔企01〕'!A1:B2"},
      {"a sheet name as a literal stays", "\"Sheet1\"", "\"Sheet1\""},
      {"a defined name", "COUNTA(张三名单)+1", "COUNTA(_u3014_人02_u3015_名单)+1"},
      {"a name in a sheet's scope", "Sheet1!张三名单", "表1!_u3014_人02_u3015_名单"},
      {"a table and its column", "SUM(业绩表[欧阳思远])", "SUM(_u3014_人03_u3015_表[〔人03〕])"},
      {"this row", "业绩表[[#This Row],[欧阳思远]]",
       "_u3014_人03_u3015_表[[#This Row],[〔人03〕]]"},
      {"this row written with @", "业绩表[@欧阳思远]", "_u3014_人03_u3015_表[@〔人03〕]"},
      {"@ with a bracketed column", "[@[欧阳思远]]", "[@[〔人03〕]]"},
      {"a column range", "业绩表[[欧阳思远]:[其他]]", "_u3014_人03_u3015_表[[〔人03〕]:[其他]]"},
      {"keywords stay", "业绩表[#All]", "_u3014_人03_u3015_表[#All]"},
      {"escaped column characters", "T[A'[1']]", "T[B'#2]"},
      {"another workbook's sheet by index", "[1]客户!A1*2", "'[1]〔人04〕'!A1*2"},
      {"quoted with its index", "'[1]客户'!A1", "'[1]〔人04〕'!A1"},
      {"another workbook's sheet needs no quotes", "[2]Sheet2!B2", "[2]外表!B2"},
      {"its sheets are not the workbook's own", "[1]Sheet1!A1+[1]北京星河!A1",
       "[1]Sheet1!A1+[1]北京星河!A1"},
      {"another workbook's defined name", "SUM([1]!张三名单)", "SUM([1]!_u3014_人02_u3015_外)"},
      {"by path and file name", "'D:\\共享\\[张三.xlsx]客户'!$A$1",
       "'D:\\〔址01〕\\[〔人02〕.xlsx]〔人04〕'!$A$1"},
      {"by file name alone", "[张三.xlsx]客户!A1", "'[〔人02〕.xlsx]〔人04〕'!A1"},
      {"the workbook itself by [0]", "[0]Sheet1!A1", "[0]表1!A1"},
      {"error values stay", "IF(ISERROR(北京星河!A1),#N/A,#REF!)",
       "IF(ISERROR('〔企01〕'!A1),#N/A,#REF!)"},
      {"functions, numbers and references stay", "IF(A1>1.5E+3,TRUE,#N/A)",
       "IF(A1>1.5E+3,TRUE,#N/A)"},
      {"an unknown name stays", "其他名单*2", "其他名单*2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewrite_formula(c.in, &literals, renames), c.want) << c.name;
  }
  // Without a replacer for literals, only the references follow.
  EXPECT_EQ(rewrite_formula("\"张三\"&业绩表[欧阳思远]", nullptr, renames),
            "\"张三\"&_u3014_人03_u3015_表[〔人03〕]");
  // Nothing renamed: the formula comes back as it was, whatever it holds.
  for (const char* same : {"", "'", "[", "]]", "业绩表[[", "\"\"\"", "'a''b'!A1", "{\"a\",\"b\"}",
                           "'[1'!A1", "[1]", "#", "#REF!A1", "'[1]'!x"}) {
    // Several of these are broken formulas with unclosed quotes or brackets. The reader must still
    // reach the end and give back every character.
    EXPECT_EQ(rewrite_formula(same, nullptr, WorkbookRenames{}), same) << same;
  }
}

// Restoring reads the tokens back: a literal that was a number becomes a number again, the names
// take their source's names, and a sheet name is quoted as the source's was when it needed it.
TEST(XlsxFormulaTest, RestoringGivesTheSourceFormulaBack) {
  // No rename plan is built here; both directions derive the names straight from the replacer.
  const Replacer redact = MapReplacer{{{"张三", "〔人01〕"}, {"13812345678", "〔号01〕"}}};
  const Replacer restore = MapReplacer{{{"〔人01〕", "张三"}, {"〔号01〕", "13812345678"}}};
  for (const char* source :
       {"IF(B2=13812345678,\"张三\",张三的表!A1)", "SUM('张三 的表'!A1)+[1]张三!B2",
        "COUNTA(张三名单)+[1]张三的表!C3", "SUM(业绩表[张三])"}) {
    // The bare sheet reference gains quotes in this step, because its new name has brackets, and
    // must lose them on the way back. The sheet whose name has a blank was quoted already and
    // keeps its quotes.
    const std::string there = rewrite_formula(
        source, FormulaRewrite{&redact, replaced_names(redact, OwnNames::kRenamed)});
    // Neither the name nor the number may survive anywhere, including in sheet, defined, table
    // column and external names.
    EXPECT_EQ(there.find("张三"), std::string::npos) << there;
    EXPECT_EQ(there.find("13812345678"), std::string::npos) << there;
    const std::string back = rewrite_formula(
        there, FormulaRewrite{&restore, replaced_names(restore, OwnNames::kRenamed)});
    EXPECT_EQ(back, source) << there;
  }
}

TEST(XlsxFormulaTest, TextsAreEveryPieceThatCanHoldAName) {
  const char* formula = "IF('张三的表'!A1=\"王\"&\"五\",[1]客户!B2,张三名单)+13812345678";
  // Joined literals are listed piece by piece and then as a whole, so a name is found whether it
  // fits in one piece or spans both. The list is broad on purpose: function names and cell
  // addresses are in it too, but the workbook index 1 is not.
  EXPECT_EQ(formula_texts(formula, OwnNames::kRenamed),
            (std::vector<std::string>{"IF", "张三的表", "A1", "王", "五", "王五", "客户", "B2",
                                      "张三名单", "13812345678"}));
  // The workbook's own sheets and names are left out where they are kept.
  EXPECT_EQ(formula_texts(formula, OwnNames::kKept),
            (std::vector<std::string>{"王", "五", "王五", "客户", "B2", "13812345678"}));
  // Texts are listed as a reader would see them: escaped brackets are decoded and the apostrophe
  // before # is dropped. Otherwise a search for the token or the name would miss them.
  EXPECT_EQ(formula_texts("_u3014_人01_u3015_名单+业绩表[欧阳'#1]", OwnNames::kRenamed),
            (std::vector<std::string>{"〔人01〕名单", "业绩表", "欧阳#1"}));
  // What the check rewrites names what a plan would have renamed; kept names stay.
  const Replacer r = MapReplacer{{{"张三", "〔人01〕"}}};
  // With own names kept, nothing is left for this replacer to change: the mapped text occurs only
  // in the workbook's own sheet and defined name.
  EXPECT_EQ(rewrite_formula(formula, FormulaRewrite{&r, replaced_names(r, OwnNames::kKept)}),
            "IF('张三的表'!A1=\"王\"&\"五\",[1]客户!B2,张三名单)+13812345678");
  // The joined literals and the number are not in the map and stay as written, still as two
  // literals.
  EXPECT_EQ(rewrite_formula(formula, FormulaRewrite{&r, replaced_names(r, OwnNames::kRenamed)}),
            "IF('〔人01〕的表'!A1=\"王\"&\"五\",[1]客户!B2,_u3014_人01_u3015_名单)+13812345678");
}

TEST(XlsxFormulaTest, StringLiteralsAreReadInOrder) {
  // Unlike formula_texts, this gives a joined run only once, as its whole text. An empty literal
  // is kept, and double quotes inside a quoted sheet name do not start a literal.
  EXPECT_EQ(formula_string_literals("IF(A1=\"\",\"欧阳明轩\"&\"的订单\",'Sheet \"1\"'!B2)"),
            (std::vector<std::string>{"", "欧阳明轩的订单"}));
  // The cell reference ends the run, so the text after A1 is a literal of its own.
  EXPECT_EQ(formula_string_literals("\"欧阳\" & \"明轩\"&A1&\"经理\""),
            (std::vector<std::string>{"欧阳明轩", "经理"}));
  // The same precedence rule as in the rewrite: the plus takes the first literal, so the two are
  // not joined.
  EXPECT_EQ(formula_string_literals("1+\"欧阳\"&\"明轩\""),
            (std::vector<std::string>{"欧阳", "明轩"}));
  EXPECT_EQ(formula_string_literals("\"a\"\"b\""), std::vector<std::string>{"a\"b"});
  EXPECT_EQ(formula_string_literals("{\"张三\",\"李四\"}"),
            (std::vector<std::string>{"张三", "李四"}));
  // A double quote within column brackets is part of the column's name.
  EXPECT_EQ(formula_string_literals("T[A\"B]"), std::vector<std::string>{});
  EXPECT_EQ(formula_string_literals("SUM(1,2)"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qr
