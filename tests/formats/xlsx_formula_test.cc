#include "formats/xlsx_formula.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

TEST(XlsxFormulaTest, PiecesThatCarryANameFollowTheirRenames) {
  const Replacer literals = MapReplacer{{{"欧阳明轩", "〔人01〕"}, {"张三", "〔人02〕"}}};
  WorkbookRenames renames;
  renames.sheets = {{"北京星河", "〔企01〕"}, {"Sheet1", "表1"}};
  renames.names = {{"张三名单", "_u3014_人02_u3015_名单"}, {"业绩表", "_u3014_人03_u3015_表"}};
  renames.columns = {{"欧阳思远", "〔人03〕"}, {"A[1]", "B#2"}};
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"literals joined", "\"欧阳明轩\"&\"的订单\"", "\"〔人01〕\"&\"的订单\""},
      {"a name split across literals", "IF(A1,\"欧阳\"&\"明轩\"&\"的订单\",\"\")",
       "IF(A1,\"〔人01〕的订单\",\"\")"},
      {"blanks around the joins", "\"欧阳\" & \"明轩\"&B1", "\"〔人01〕\"&B1"},
      {"a tighter operator keeps the literals apart", "1+\"欧阳\"&\"明轩\"", "1+\"欧阳\"&\"明轩\""},
      {"a doubled quote inside a literal", "\"say \"\"张三\"\"\"", "\"say \"\"〔人02〕\"\"\""},
      {"an unclosed literal stays open", "\"张三", "\"〔人02〕"},
      {"quoted sheet", "'北京星河'!A1+'北京星河'!$B$2", "'〔企01〕'!A1+'〔企01〕'!$B$2"},
      {"unquoted sheet gets quotes", "SUM(Sheet1!A1:A9)", "SUM('表1'!A1:A9)"},
      {"a span of sheets", "SUM('Sheet1:北京星河'!A1)", "SUM('表1:〔企01〕'!A1)"},
      {"an unquoted span of sheets", "SUM(Sheet1:北京星河!A1)", "SUM('表1:〔企01〕'!A1)"},
      {"a span ending on a renamed sheet", "SUM(Sheet2:Sheet1!A1:B2)", "SUM('Sheet2:表1'!A1:B2)"},
      {"a span of sheets none renamed", "SUM(Sheet2:Sheet3!A1)", "SUM(Sheet2:Sheet3!A1)"},
      {"a range on a sheet is no span", "Sheet1!A1:B2", "'表1'!A1:B2"},
      {"a sheet name as a literal stays", "\"Sheet1\"", "\"Sheet1\""},
      {"a defined name", "COUNTA(张三名单)+1", "COUNTA(_u3014_人02_u3015_名单)+1"},
      {"a name in a sheet's scope", "Sheet1!张三名单", "'表1'!_u3014_人02_u3015_名单"},
      {"a table and its column", "SUM(业绩表[欧阳思远])", "SUM(_u3014_人03_u3015_表[〔人03〕])"},
      {"this row", "业绩表[[#This Row],[欧阳思远]]",
       "_u3014_人03_u3015_表[[#This Row],[〔人03〕]]"},
      {"this row written with @", "业绩表[@欧阳思远]", "_u3014_人03_u3015_表[@〔人03〕]"},
      {"@ with a bracketed column", "[@[欧阳思远]]", "[@[〔人03〕]]"},
      {"a column range", "业绩表[[欧阳思远]:[其他]]", "_u3014_人03_u3015_表[[〔人03〕]:[其他]]"},
      {"keywords stay", "业绩表[#All]", "_u3014_人03_u3015_表[#All]"},
      {"escaped column characters", "T[A'[1']]", "T[B'#2]"},
      {"an external workbook's index", "[1]Sheet1!A1", "[1]'表1'!A1"},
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
  for (const char* same :
       {"", "'", "[", "]]", "业绩表[[", "\"\"\"", "'a''b'!A1", "{\"a\",\"b\"}"}) {
    EXPECT_EQ(rewrite_formula(same, nullptr, WorkbookRenames{}), same) << same;
  }
}

TEST(XlsxFormulaTest, StringLiteralsAreReadInOrder) {
  EXPECT_EQ(formula_string_literals("IF(A1=\"\",\"欧阳明轩\"&\"的订单\",'Sheet \"1\"'!B2)"),
            (std::vector<std::string>{"", "欧阳明轩的订单"}));
  EXPECT_EQ(formula_string_literals("\"欧阳\" & \"明轩\"&A1&\"经理\""),
            (std::vector<std::string>{"欧阳明轩", "经理"}));
  EXPECT_EQ(formula_string_literals("1+\"欧阳\"&\"明轩\""),
            (std::vector<std::string>{"欧阳", "明轩"}));
  EXPECT_EQ(formula_string_literals("\"a\"\"b\""), std::vector<std::string>{"a\"b"});
  EXPECT_EQ(formula_string_literals("{\"张三\",\"李四\"}"),
            (std::vector<std::string>{"张三", "李四"}));
  EXPECT_EQ(formula_string_literals("T[A\"B]"), std::vector<std::string>{});
  EXPECT_EQ(formula_string_literals("SUM(1,2)"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qr
