/*
 * Tests the rewriting of worksheet cells, where a change of value can also change the cell's type.
 * Table-driven cases go through expect_rewrites, which wraps cell fragments in a sheet, calls
 * transform_worksheet_xml with fixed renames and styles, and compares the whole result. One test
 * redacts, one restores, and the last extracts the text of a sheet, rewrites it and extracts it
 * again to show that reader and writer cover the same values.
 */
#include "formats/xlsx_sheet_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/writer_fixture.h"
#include "formats/xlsx_text.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

const CellStyles kStyles{{false, true, false}};  // style 1 is a date

// Wraps cells in the smallest sheet around them. Input and expectation both pass through it, so a
// change outside the cells fails the comparison too.
std::string sheet(const std::string& cells) {
  return "<worksheet><sheetData><row r=\"3\">" + cells + "</row></sheetData></worksheet>";
}

// Holds only the cells; the sheet around them is added when the case runs.
struct Case {
  const char* name;
  std::string in, out;
};

// The shared map goes from a shared string's index to the number that string was restored to.
// Cells pointing at an index it lacks are left alone.
void expect_rewrites(const Replacer& replacer, const std::map<std::size_t, std::string>& shared,
                     const std::vector<Case>& cases) {
  // The renames are given ready-made and are independent of the replacer: 欧阳思远 is in no replacer
  // map here, yet the structured reference to that column must change.
  WorkbookRenames renames;
  renames.names = {{"业绩表", "_u3014_人03_u3015_表"}};
  renames.columns = {{"欧阳思远", "〔人03〕"}};
  for (const auto& c : cases) {
    auto got = transform_worksheet_xml(sheet(c.in), {replacer, renames, kStyles, shared});
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, sheet(c.out)) << c.name;
  }
}

// A number has no room for a token, so a plain cell becomes an inline string, while a formula cell
// keeps its formula and becomes a text result. The replacer sees plain digits: 1.6627085273E10 is
// looked up as 16627085273. If nothing matches, the value keeps its spelling, so 1.6E1 is not
// rewritten as 16. The date-styled cell keeps 1250000 although the map holds it.
TEST(XlsxSheetRewriteTest, EveryValueTheUserSawIsRewritten) {
  const Replacer redact = MapReplacer{{{"张三", "〔人01〕"},
                                       {"16627085273", "〔号01〕"},
                                       {"1250000", "〔金01〕"},
                                       {"欧阳明轩", "〔人02〕"}}};
  expect_rewrites(
      redact, {},
      {
          {"a typed number becomes an inline string", "<c r=\"C3\" s=\"2\"><v>16627085273</v></c>",
           "<c r=\"C3\" s=\"2\" t=\"inlineStr\"><is><t "
           "xml:space=\"preserve\">〔号01〕</t></is></c>"},
          {"a number stored with an exponent", "<c r=\"C3\" t=\"n\"><v>1.6627085273E10</v></c>",
           "<c r=\"C3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">〔号01〕</t></is></c>"},
          {"an untouched number stays as written", "<c r=\"D3\"><v>1.6E1</v></c>",
           "<c r=\"D3\"><v>1.6E1</v></c>"},
          {"a date-styled number stays", "<c r=\"E3\" s=\"1\"><v>1250000</v></c>",
           "<c r=\"E3\" s=\"1\"><v>1250000</v></c>"},
          {"a formula's number result becomes text beside it",
           "<c r=\"F3\"><f>C3</f><v>1250000</v></c>",
           "<c r=\"F3\" t=\"str\"><f>C3</f><v>〔金01〕</v></c>"},
          {"a text formula: literals and cached value alike",
           "<c r=\"G3\" t=\"str\"><f>\"欧阳明轩\"&amp;\"的订单\"</f><v>欧阳明轩的订单</v></c>",
           "<c r=\"G3\" t=\"str\"><f>&quot;〔人02〕&quot;&amp;&quot;的订单&quot;</f>"
           "<v>〔人02〕的订单</v></c>"},
          {"a literal string cell without a formula", "<c r=\"H3\" t=\"str\"><v>张三@x.cn</v></c>",
           "<c r=\"H3\" t=\"str\"><v>〔人01〕@x.cn</v></c>"},
          {"an inline string run by run",
           "<c t=\"inlineStr\"><is><r><rPr><b/></rPr><t>张</t></r><r><t>三</t></r></is></c>",
           "<c t=\"inlineStr\"><is><r><rPr><b/></rPr><t xml:space=\"preserve\">〔人01〕</t></r><r>"
           "<t xml:space=\"preserve\"></t></r></is></c>"},
          {"a structured reference follows the renamed table and column",
           "<c r=\"I3\"><f>SUM(业绩表[欧阳思远])</f><v>3</v></c>",
           "<c r=\"I3\"><f>SUM(_u3014_人03_u3015_表[〔人03〕])</f><v>3</v></c>"},
          {"prefixed elements", "<x:c r=\"A3\"><x:v>16627085273</x:v></x:c>",
           "<x:c r=\"A3\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\">〔号01〕</x:t></x:is>"
           "</x:c>"},
          {"booleans, errors and shared strings stay",
           "<c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"s\"><v>0</v></c>",
           "<c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"s\"><v>0</v></c>"},
          {"a shared formula's child and an empty cell stay",
           "<c r=\"J3\"><f t=\"shared\" si=\"0\"/><v>7</v></c><c r=\"K3\" s=\"2\"/>",
           "<c r=\"J3\"><f t=\"shared\" si=\"0\"/><v>7</v></c><c r=\"K3\" s=\"2\"/>"},
      });
  // A cell left open at the end of the part is rewritten as far as it goes.
  auto open = transform_worksheet_xml("<sheetData><c r=\"A1\"><v>1250000</v>",
                                      {redact, WorkbookRenames{}, kStyles, {}});
  ASSERT_TRUE(open) << open.error();
  // The inserted elements are closed, but the end tags that the input lacks are not added.
  EXPECT_EQ(
      *open,
      "<sheetData><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">〔金01〕</t></is>");
}

// The type attribute has to go when a token turns back into a number, or the cell would stay text.
// Three things keep it text: other characters around the token, a literal string cell without a
// formula, and too many digits. 110101199003077777 has 18, more than a double keeps exactly, so as
// a number its last digits would be lost.
TEST(XlsxSheetRewriteTest, RestoredNumbersAreNumbersAgain) {
  const Replacer restore = MapReplacer{
      {{"〔号01〕", "16627085273"}, {"〔人01〕", "张三"}, {"〔证01〕", "110101199003077777"}}};
  // Index 3 stands for a shared string that became a number: a cell can't point at the string
  // table for that, so it takes the value itself. Index 4 is absent and its cell stays.
  expect_rewrites(
      restore, {{3, "1250000"}},
      {
          {"an inline string holding a token",
           "<c r=\"C3\" s=\"2\" t=\"inlineStr\"><is><t "
           "xml:space=\"preserve\">〔号01〕</t></is></c>",
           "<c r=\"C3\" s=\"2\"><v>16627085273</v></c>"},
          {"a formula's text result", "<c r=\"F3\" t=\"str\"><f>C3</f><v>〔号01〕</v></c>",
           "<c r=\"F3\"><f>C3</f><v>16627085273</v></c>"},
          {"a shared string restored to a number", "<c r=\"A3\" t=\"s\"><v>3</v></c>",
           "<c r=\"A3\"><v>1250000</v></c>"},
          {"another shared string stays", "<c r=\"A3\" t=\"s\"><v>4</v></c>",
           "<c r=\"A3\" t=\"s\"><v>4</v></c>"},
          {"a literal string cell stays text", "<c t=\"str\"><v>〔号01〕</v></c>",
           "<c t=\"str\"><v>16627085273</v></c>"},
          {"text around the token stays text",
           "<c t=\"inlineStr\"><is><t>电话〔号01〕</t></is></c>",
           "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">电话16627085273</t></is></c>"},
          {"more digits than a cell holds stay text",
           "<c t=\"inlineStr\"><is><t>〔证01〕</t></is></c>",
           "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">110101199003077777</t></is></c>"},
      });
}

// Reading and rewriting agree: whatever a sheet shows is handed to the replacer in the rewrite,
// so a replacer that knows every text read leaves none of them behind.
TEST(XlsxSheetRewriteTest, EverythingReadIsRewritten) {
  const std::string xml = sheet(
      "<c r=\"A3\" t=\"inlineStr\"><is><t>内联甲</t></is></c><c r=\"B3\"><v>16627085273</v></c>"
      "<c r=\"C3\" t=\"str\"><f>IF(A3=\"\",\"公式乙\",\"公式丙\")</f><v>公式丙</v></c>"
      "<c r=\"D3\" t=\"str\"><v>字面丁</v></c><c r=\"E3\"><f>LEN(\"长度戊\")</f><v>3</v></c>"
      "<c r=\"F3\" s=\"1\"><v>45413</v></c><c r=\"G3\" t=\"b\"><v>1</v></c>"
      "<c r=\"H3\"><v>-0.5E2</v></c>");
  auto read = extract_sheet_text(xml, kStyles);
  ASSERT_TRUE(read) << read.error();
  // Formula literals come before the cached result, which is why 公式丙 appears twice. The empty
  // literal, the date and the boolean are not read, and -0.5E2 is read as -50.
  EXPECT_EQ(*read, (std::vector<std::string>{"内联甲", "16627085273", "公式乙", "公式丙", "公式丙",
                                             "字面丁", "长度戊", "3", "-50"}));
  MapReplacer marks;
  // Each text gets a numbered mark. The repeated text gets two, and either will do, since only the
  // start of a mark is checked below.
  for (std::size_t i = 0; i < read->size(); ++i) {
    marks.map.emplace_back((*read)[i], "〔词" + std::to_string(i) + "〕");
  }
  auto rewritten = transform_worksheet_xml(xml, {marks, WorkbookRenames{}, kStyles, {}});
  ASSERT_TRUE(rewritten) << rewritten.error();
  auto again = extract_sheet_text(*rewritten, kStyles);
  ASSERT_TRUE(again) << again.error();
  for (const std::string& line : *again) {
    EXPECT_NE(line.find("〔词"), std::string::npos) << line << "\n" << *rewritten;
  }
  // The loop alone would also pass if lines had vanished, so the count must match too.
  EXPECT_EQ(again->size(), read->size()) << *rewritten;
}

}  // namespace
}  // namespace qr
