/*
 * Tests text extraction from spreadsheets at two levels. The first test hands XML strings straight
 * to extract_grouped_text; the others build a package in memory, write it to a temporary file and
 * give its path to read_xlsx_text, so they also cover which parts are read and in what order. Both
 * functions return a value or a message, and success is checked before the result is dereferenced.
 * Error texts are compared in full, byte offsets included.
 */
#include "formats/xlsx_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/office_fixtures.h"

namespace qr {
namespace {

using testing::build_zip;
using testing::shared_strings;
using testing::temp_file;
using testing::worksheet;

// A group is an element whose local name equals the tag. The t texts inside it are joined into one
// string, and a group that is empty or blank adds none, so two runs in one si give one result
// while two si elements give two.
TEST(XlsxTextTest, ContainerRules) {
  struct Case {
    const char* name;
    std::string xml;
    std::string tag;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"plain strings keep their spaces; blank ones give nothing",
       shared_strings("<si><t xml:space=\"preserve\"> 张三 </t></si><si><t>  </t></si><si/>"
                      "<si><t></t></si><si><t/></si>"),
       "si",
       {" 张三 "}},
      {"rich text and phonetic runs join",
       shared_strings("<si><r><rPr><b/></rPr><t>张</t></r><r><t>三</t></r></si>"
                      "<si><t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh></si>"),
       "si",
       {"张三", "東京トウキョウ"}},
      {"references: predefined and numeric resolve, an undeclared one stays as written",
       shared_strings("<si><t>A&amp;B</t></si><si><t>第一行&#10;第二行</t></si>"
                      "<si><t>x&nbsp;y</t><t>留下</t></si>"),
       "si",
       {"A&B", "第一行\n第二行", "x&nbsp;y留下"}},
      {"prefixed names count",
       "<x:sst xmlns:x=\"urn:x\"><x:si><x:t>前缀</x:t></x:si></x:sst>",
       "si",
       {"前缀"}},
      {"CDATA is not collected",
       shared_strings("<si><t><![CDATA[隐藏]]>可见</t></si>"),
       "si",
       {"可见"}},
      {"inline strings only; formulas, values and stray t give nothing",
       worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>内联</t></is></c>"
                 "<c r=\"B1\"><f>SUM(1,2)</f><v>3</v></c><c r=\"C1\" t=\"s\"><v>0</v></c></row>"
                 "<t>孤立</t>"),
       "is",
       {"内联"}},
  };
  for (const auto& c : cases) {
    auto got = extract_grouped_text(c.xml, c.tag);
    // ASSERT ends the whole test here because the next line dereferences the result; a failed
    // EXPECT lets the remaining cases run.
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
  }
  // Offsets count from zero: the sst tag takes bytes 0 to 4, si 5 to 8, t 9 to 11 and the x is
  // byte 12, so the wrong end tag starts at 13.
  auto bad = extract_grouped_text("<sst><si><t>x</si></sst>", "si");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "解析 XLSX XML 失败: 第 13 字节处的结束标签 </si> 与开始标签 <t> 不匹配");
}

// The shared strings come last in the archive yet lead the text, and the blank one leaves no empty
// line. Sheets follow by archive position, not by number, so sheet10 precedes sheet2. The
// encrypted sheet3 is passed over without failing the read.
TEST(XlsxTextTest, SharedStringsThenSheetsInArchiveOrder) {
  const auto inline_row = [](const char* t) {
    return worksheet(std::string("<row><c t=\"inlineStr\"><is><t>") + t + "</t></is></c></row>");
  };
  // Sheets named in the content types; one sheet nothing names is not read.
  auto entries = testing::describe_package<testing::ZipFixtureEntry>(
      {{"xl/worksheets/sheet10.xml", inline_row("十")},
       {"xl/workbook.xml", "<workbook/>"},
       {"xl/worksheets/sheet2.xml", inline_row("二")},
       {"xl/worksheets/Sheet1.xml", inline_row("大写")},
       {"xl/worksheets/sheet.xml", inline_row("无号")},
       {"xl/worksheets/sheet3.xml", inline_row("加密"), true},
       {"xl/worksheets/orphan/sheet4.xml", inline_row("无人指向")},
       {"xl/sharedStrings.xml",
        shared_strings("<si><t>客户</t></si><si><t>张三</t></si><si><t>  </t></si>")}});
  auto text = read_xlsx_text(temp_file("order.xlsx", build_zip(entries)));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "客户\n张三\n十\n二\n大写\n无号");
}

// What other programs write: numbers typed into cells, literal string cells without a formula,
// text formulas, and dates, which stay out because their stored number is not what is shown.
TEST(XlsxTextTest, CellValuesAreReadAsTheUserSeesThem) {
  // C1 has s="1", which picks the second xf, a date format, so 45413 is dropped; B1 and I1 carry
  // no style and are kept. A1 points at shared string 0, which is already listed, and adds no
  // second line. The boolean and error cells leave nothing either.
  const std::string sheet = worksheet(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>16627085273</v></c>"
      "<c r=\"C1\" s=\"1\"><v>45413</v></c><c r=\"D1\" t=\"str\"><v>hello@example.com</v></c>"
      "<c r=\"E1\" t=\"str\"><f>\"欧阳明轩\"&amp;\"的订单\"</f><v>欧阳明轩的订单</v></c>"
      "<c r=\"F1\"><f>SUM(1250000,386500)</f><v>1636500</v></c><c r=\"G1\" t=\"b\"><v>1</v></c>"
      "<c r=\"H1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"I1\"><v>9.2E4</v></c></row>");
  auto text = read_xlsx_text(
      temp_file("cells.xlsx", build_zip(testing::describe_package<testing::ZipFixtureEntry>(
                                  {{"xl/workbook.xml", "<workbook/>"},
                                   {"xl/styles.xml",
                                    "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf "
                                    "numFmtId=\"14\"/></cellXfs></styleSheet>"},
                                   {"xl/sharedStrings.xml", shared_strings("<si><t>客户</t></si>")},
                                   {"xl/worksheets/Sheet0.xml", sheet}}))));
  ASSERT_TRUE(text) << text.error();
  // E1 gives two lines, one from the literals in its formula and one from its stored value. F1 has
  // no string literal in its formula, so it gives 1636500 alone. 9.2E4 is written out as 92000.
  EXPECT_EQ(*text,
            // The formula's joined literals are one text, as the export rewrites them.
            "客户\n16627085273\nhello@example.com\n欧阳明轩的订单\n欧阳明轩的订单\n1636500\n92000");
}

TEST(XlsxTextTest, EmptyWorkbooksAndFailures) {
  // Puts a workbook part in front of the entries under test, since a package without one is
  // refused. The "no workbook" case below therefore builds its package directly.
  const auto package = [](std::vector<testing::ZipFixtureEntry> entries) {
    entries.insert(entries.begin(), {"xl/workbook.xml", "<workbook/>"});
    return build_zip(testing::describe_package(std::move(entries)));
  };
  auto empty = read_xlsx_text(temp_file("empty.xlsx", package({})));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, "");
  // An encrypted shared-string table is passed over like a missing one.
  auto enc = read_xlsx_text(temp_file(
      "enc.xlsx", package({{"xl/sharedStrings.xml", shared_strings("<si><t>x</t></si>"), true}})));
  ASSERT_TRUE(enc) << enc.error();
  EXPECT_EQ(*enc, "");

  struct Case {
    const char* name;
    std::string path;
    std::string error;
  };
  // The mismatched sheet follows readable shared strings, so its case shows that a later failure
  // discards the text already gathered.
  const Case cases[] = {
      {"missing", ::testing::TempDir() + "no-such.xlsx",
       "打开 XLSX 失败: 文件或文件夹不存在（错误码 2）"},
      {"not a zip", temp_file("plain.xlsx", "a,b,c\n"), "解压 XLSX 失败: 不是有效的 ZIP 压缩包"},
      {"mismatched tag in a sheet after good shared strings",
       temp_file("bad.xlsx",
                 package({{"xl/sharedStrings.xml", shared_strings("<si><t>好</t></si>")},
                          {"xl/worksheets/sheet1.xml", "<worksheet><row></worksheet>"}})),
       "解析 XLSX XML 失败: 第 16 字节处的结束标签 </worksheet> 与开始标签 <row> 不匹配"},
      {"shared strings not UTF-8",
       temp_file("gbk.xlsx",
                 package({{"xl/sharedStrings.xml", shared_strings("<si><t>\xD5\xC5</t></si>")}})),
       "读取 xl/sharedStrings.xml 失败: 内容不是有效的 UTF-8 文本"},
      {"no workbook",
       temp_file("bookless.xlsx", build_zip(testing::describe_package<testing::ZipFixtureEntry>(
                                      {{"xl/worksheets/sheet1.xml", "<worksheet/>"}}))),
       "读取 XLSX 失败: 文件中没有工作簿部分（xl/workbook.xml），可能已损坏或不是 Excel 工作簿"},
  };
  for (const auto& c : cases) {
    auto text = read_xlsx_text(c.path);
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace qr
