/*
 * Follows drawing parts from discovery through reading to rewriting. The first test finds them
 * through content types and relationships, the next ones read their text in document order, and
 * the rest pass the same kind of XML through transform_drawing_xml with a replacer. The main check
 * ties both directions together: reading a rewritten part must give what the replacer makes of the
 * text read before. Markup that reading does not show, such as formulas and shape names, is
 * checked by searching the output itself.
 */
#include "formats/drawing_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/drawing_fixtures.h"
#include "formats/drawing_rewrite.h"
#include "formats/office_package.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

// The parts are those the package says hold drawings, by content type or by the relationship
// that leads to them, whatever they are called; a part that only looks like one is not.
TEST(DrawingText, PartsAreTheChartsDrawingsAndDiagramsThePackageNames) {
  const std::string dml = "application/vnd.openxmlformats-officedocument.drawingml.";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // dml stops before the last word of the type, so each override that uses it adds its own ending.
  // The sheet drawing and the newer chart kind have types outside that prefix and are spelled out
  // in full.
  const std::string types =
      "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/charts/chart1.xml\" ContentType=\"" +
      dml +
      "chart+xml\"/>"
      "<Override PartName=\"/xl/drawings/Shapes.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.drawing+xml\"/>"
      "<Override PartName=\"/word/diagrams/data1.xml\" ContentType=\"" +
      dml +
      "diagramData+xml\"/><Override PartName=\"/word/charts/chartEx1.xml\" "
      "ContentType=\"application/vnd.ms-office.chartex+xml\"/></Types>";
  // Umsatz.xml has only the default XML type and is found through the chart relationship, whose
  // target is relative to word/. chart2.xml has a typical chart path and root element, but neither
  // a type of its own nor a relationship, so it must be missing from the result. The style and
  // layout parts are left out in the same way.
  const auto archive_bytes = testing::build_zip({
      {"[Content_Types].xml", types},
      {"word/_rels/document.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
           "chart\" Target=\"graphs/Umsatz.xml\"/></Relationships>"},
      {"word/document.xml", "<w:document/>"},
      {"word/charts/chart1.xml", "<c:chartSpace/>"},
      {"word/charts/chartEx1.xml", "<cx:chartSpace/>"},
      {"word/charts/style1.xml", "<cs:chartStyle/>"},
      {"word/graphs/Umsatz.xml", "<c:chartSpace/>"},
      {"xl/drawings/Shapes.xml", "<xdr:wsDr/>"},
      {"word/diagrams/data1.xml", "<dgm:dataModel/>"},
      {"word/diagrams/layout1.xml", "<dgm:layoutDef/>"},
      {"xl/charts/chart2.xml", "<c:chartSpace/>"},
  });
  auto archive = ZipArchive::open_memory(archive_bytes);
  ASSERT_TRUE(archive);
  const DrawingTextParts parts = find_drawing_text_parts(OfficePackage::read(*archive));
  EXPECT_EQ(parts, (DrawingTextParts{"word/charts/chart1.xml", "word/charts/chartEx1.xml",
                                     "word/diagrams/data1.xml", "word/graphs/Umsatz.xml",
                                     "xl/drawings/Shapes.xml"}));
}

TEST(DrawingText, ReadsTitlesSeriesNamesCachesAndLiterals) {
  // Runs of one paragraph are joined, so "张" and "三的季度业绩" make one line, and a line break inside a
  // paragraph becomes "\n" within the same string. Formulas, the number format and shape names
  // such as "TextBox 1" are not lines. A point that holds only a space is dropped, which leaves
  // two lines in the literal case.
  struct Case {
    const char* name;
    std::string xml;
    std::vector<std::string> lines;
  } cases[] = {
      {"bar chart as Word writes it",
       testing::chart_xml("张", "三的季度业绩", "北京星河科技有限公司", {"王五", "赵六"},
                          {"13812345678", "92000"}),
       {"张三的季度业绩", "北京星河科技有限公司", "王五", "赵六", "13812345678", "92000",
        "单位\n万元"}},
      {"series name and categories as string literals",
       "<c:chartSpace><c:ser><c:tx><c:v>李四</c:v></c:tx><c:cat><c:strLit><c:pt idx=\"0\">"
       "<c:v>A&amp;B</c:v></c:pt><c:pt idx=\"1\"><c:v> </c:v></c:pt></c:strLit></c:cat>"
       "</c:ser></c:chartSpace>",
       {"李四", "A&B"}},
      {"newer chart kind: points hold their text",
       "<cx:chartSpace><cx:chartData><cx:data id=\"0\"><cx:strDim type=\"cat\"><cx:f>Sheet1!A2"
       "</cx:f><cx:lvl ptCount=\"1\"><cx:pt idx=\"0\">欧阳明轩</cx:pt></cx:lvl></cx:strDim>"
       "</cx:data></cx:chartData></cx:chartSpace>",
       {"欧阳明轩"}},
      {"text box of a sheet drawing",
       "<xdr:wsDr><xdr:twoCellAnchor><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"TextBox 1\"/>"
       "</xdr:nvSpPr><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>联系人 张三</a:t></a:r></a:p>"
       "</xdr:txBody></xdr:sp></xdr:twoCellAnchor></xdr:wsDr>",
       {"联系人 张三"}},
  };
  for (const auto& c : cases) {
    auto lines = extract_drawing_texts(c.xml);
    ASSERT_TRUE(lines) << c.name << ": " << lines.error();
    EXPECT_EQ(*lines, c.lines) << c.name;
  }
}

TEST(DrawingText, ReadingAndRewritingFailOnAReferenceThatCannotBeResolved) {
  // One bad reference sits in a plain value and the other in a run of a rich text paragraph, so
  // both kinds of text are covered.
  const std::string cases[] = {
      "<c:chartSpace><c:tx><c:v>张三&nbsp;</c:v></c:tx></c:chartSpace>",
      "<c:chartSpace><c:rich><a:p><a:r><a:t>张三&nbsp;</a:t></a:r></a:p></c:rich></c:chartSpace>",
  };
  // Has no pairs and so changes nothing: the rewrite has to fail on the reference itself, even
  // when there is nothing to replace.
  const MapReplacer identity;
  for (const auto& xml : cases) {
    auto read = extract_drawing_texts(xml);
    ASSERT_FALSE(read) << xml;
    EXPECT_EQ(read.error(), "XML 解码失败: 未定义的实体引用: &nbsp;");
    auto written = transform_drawing_xml(xml, identity);
    ASSERT_FALSE(written) << xml;
    EXPECT_EQ(written.error(), "XML 解码失败: 未定义的实体引用: &nbsp;");
  }
  auto broken = extract_drawing_texts("<c:chartSpace><c:v>x</c:chartSpace>");
  ASSERT_FALSE(broken);
  // rfind with start 0 can match only at the beginning, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(broken.error().rfind("解析图表 XML 失败: ", 0), 0u) << broken.error();
}

// What the export rewrites is what reading showed: reading the rewritten part gives the read
// texts with the replacements made, and the runs, formulas and structure stay where they were.
TEST(DrawingRewrite, RewritesExactlyWhatReadingShows) {
  const MapReplacer r{{{"张三", "〔人01〕"},
                       {"王五", "〔人02〕"},
                       {"北京星河科技有限公司", "〔企01〕"},
                       {"13812345678", "〔号01〕"}}};
  // The sheet is called 张三 as well, so the name occurs split over the title's runs and whole in
  // each formula.
  const std::string in = testing::chart_xml("张", "三的季度业绩", "北京星河科技有限公司",
                                            {"王五", "赵六"}, {"13812345678", "92000"}, "张三");
  DrawingRewriteOptions options;
  // Renames the sheet only where the name stands directly before "!". size() counts bytes, six for
  // these two characters in UTF-8, so "张三!$A$2:$A$3" keeps everything from the "!" on.
  options.formula = [](std::string_view f) {
    std::string s(f);
    return s.starts_with("张三!") ? "〔人01〕" + s.substr(std::string("张三").size()) : s;
  };
  auto out = transform_drawing_xml(in, r, options);
  ASSERT_TRUE(out) << out.error();
  auto before = extract_drawing_texts(in);
  auto after = extract_drawing_texts(*out);
  ASSERT_TRUE(before && after);
  std::vector<std::string> expected;
  // The replacer gets the joined line, in which the split name is whole. The rewrite must
  // therefore match across runs to give the same result.
  for (const auto& line : *before) expected.push_back(r(line));
  EXPECT_EQ(*after, expected);
  // Covers the formulas, which reading does not return. A name still split over two runs would
  // slip past this search, but the comparison above would catch it.
  EXPECT_EQ(out->find("张三"), std::string::npos) << *out;
  // The name split over the title's two runs: the bold run takes the token, the plain run keeps
  // the rest; the references follow the renamed sheet; the value format stays.
  EXPECT_NE(out->find("<a:rPr lang=\"zh-CN\" b=\"1\"/><a:t xml:space=\"preserve\">〔人01〕</a:t>"
                      "</a:r><a:r><a:rPr lang=\"zh-CN\"/><a:t xml:space=\"preserve\">的季度业绩"),
            std::string::npos)
      << *out;
  // The two categories fill rows 2 to 3, hence the range that ends at $A$3.
  EXPECT_NE(out->find("<c:f>〔人01〕!$A$2:$A$3</c:f>"), std::string::npos) << *out;
  EXPECT_NE(out->find("<c:formatCode>General</c:formatCode>"), std::string::npos);
  EXPECT_NE(out->find("<a:br><a:rPr lang=\"zh-CN\"/></a:br>"), std::string::npos);
  // Without replacements the part comes back byte for byte.
  auto same = transform_drawing_xml(in, MapReplacer{});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, in);
}

TEST(DrawingRewrite, ScrubbingRewritesShapeNamesAndAltText) {
  const std::string in =
      "<xdr:wsDr><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" name=\"张三照片\" descr=\"张三\" "
      "title=\"张三\"/></xdr:nvPicPr></xdr:pic></xdr:wsDr>";
  const MapReplacer r{{{"张三", "〔人01〕"}}};
  for (const bool scrub : {false, true}) {
    auto out = transform_drawing_xml(in, r, {{}, scrub});
    ASSERT_TRUE(out) << out.error();
    // With scrubbing, one name left in any of the three attributes fails the check. Without it the
    // name must still be present, as these attributes are not part of the text that reading shows.
    EXPECT_EQ(out->find("张三") == std::string::npos, scrub) << *out;
  }
}

}  // namespace
}  // namespace qr
