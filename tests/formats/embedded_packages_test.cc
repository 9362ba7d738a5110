/*
 * Tests documents that carry other documents: how embedded objects are found and classified, and
 * how their text is read, rewritten, inspected or refused along with the outer file. Helpers build
 * packages from the inside out, each finished zip becoming an entry of the next. Most tests write
 * such a file to a temporary directory, export it with the shared replacer kNames, then search the
 * output for the names in kOriginals or compare it with a fresh reading. Where an export must
 * fail, the tests check the message and that no output file exists. The last one works on an
 * archive in memory to watch its byte allowance.
 */
#include "formats/embedded_packages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/docx_rewrite.h"
#include "formats/docx_text.h"
#include "formats/drawing_fixtures.h"
#include "formats/leak_check.h"
#include "formats/metadata_inspect.h"
#include "formats/office_package.h"
#include "formats/writer_fixture.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xlsx_text.h"

namespace qr {
namespace {

using testing::ZipFixtureEntry;
using writer_testing::MapReplacer;
using writer_testing::TempDir;

// No replacement contains any of the names, so a name found in an output was left behind and not
// put there by the rewrite.
const MapReplacer kNames{{{"张三", "〔人01〕"},
                          {"王五", "〔人02〕"},
                          {"欧阳明轩", "〔人03〕"},
                          {"北京星河科技有限公司", "〔企01〕"}}};
// Holds the same four names as the keys of kNames. Keep the two in step: a name added only to the
// replacer would be replaced but not searched for in the exported files.
const std::vector<std::string> kOriginals = {"张三", "王五", "欧阳明轩", "北京星河科技有限公司"};

// The text goes into the markup unescaped. RefusesWhatItCannotRewrite relies on this to place the
// reference &nbsp; in a document, so text with a literal & or < must be escaped by the caller.
std::string paragraph(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// A Word document nested `levels` packages deep under the outermost one.
std::string nested_documents(int levels) {
  // Ends the recursion, so levels must not be negative. nested_documents(3) makes four documents
  // in all, the outermost and three inside it, and only the innermost holds a name to replace. The
  // embedded ones share one path, which is why the error for four levels repeats inner.docx.
  if (levels == 0) return testing::document_bytes(paragraph("最里层：王五"));
  return testing::document_bytes(paragraph("第 " + std::to_string(levels) + " 层"),
                                 {{"word/embeddings/inner.docx", nested_documents(levels - 1)}});
}

// A report with a chart whose data lives in an embedded workbook, which itself embeds a Word
// document and draws a chart of its own; beside them an OLE object and its preview picture.
std::string report_bytes() {
  // Sits two packages deep in the finished report, inside the workbook that is itself embedded.
  // Its name can only be reached by opening both.
  const std::string inner_doc = testing::document_bytes(paragraph("附件：欧阳明轩的说明"));
  // The title of this chart splits 欧阳明轩 over two runs, while the inner document holds the same
  // name in one piece, so both forms occur below the outermost level.
  const std::string workbook = testing::workbook_bytes(
      {"北京星河科技有限公司", "王五"},
      {{"xl/charts/chart1.xml", testing::chart_xml("欧阳", "明轩", "销售额", {"张三"}, {"1"})},
       {"xl/embeddings/Microsoft_Word_Document.docx", inner_doc}});
  // The OLE object and the picture contain none of the names. According to the inspection text
  // checked further down, an object that cannot be rewritten is exported unchanged only on that
  // condition, so a name placed in the OLE object would turn the export into a refusal.
  return testing::document_bytes(
      paragraph("见下图。"),
      {{"word/charts/chart1.xml",
        testing::chart_xml("张", "三的业绩", "北京星河科技有限公司", {"王五", "李四"}, {"3", "4"})},
       {"word/charts/_rels/chart1.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Target=\"../embeddings/"
        "Microsoft_Excel_Worksheet.xlsx\"/></Relationships>"},
       {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", workbook},
       {"word/embeddings/oleObject1.bin", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)},
       {"word/media/image1.emf", "EMF"}});
}

// The embedded objects are those the package relates to as packages or OLE objects, or whose
// content type says what they are; their kind comes from the content type, not the name.
TEST(EmbeddedPackages, ObjectsAndKindsComeFromThePackage) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string types =
      "<Types><Default Extension=\"xlsx\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/><Default Extension=\"bin\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
      "<Override PartName=\"/word/embeddings/Makro.docm\" ContentType=\"application/"
      "vnd.ms-word.document.macroEnabled.12\"/><Override PartName=\"/word/embeddings/Data\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>"
      "</Types>";
  // Data has no extension and is a workbook through its override alone. Deck.pptx has no content
  // type here and is found through the package relationship, Chart.xls through the oleObject one.
  // book.xlsx.png has neither and is no embedded object, whatever its name contains. The contents
  // are mere stubs, as the classification does not depend on opening them.
  const auto archive_bytes = testing::build_zip({
      {"[Content_Types].xml", types},
      {"word/_rels/document.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
           "package\" Target=\"embeddings/Deck.pptx\"/><Relationship Id=\"rId2\" Type=\"" + rel +
           "oleObject\" Target=\"objects/Chart.xls\"/></Relationships>"},
      {"word/document.xml", "<w:document/>"},
      {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", "PK"},
      {"word/embeddings/Makro.docm", "PK"},
      {"word/embeddings/Data", "PK"},
      {"word/embeddings/oleObject1.bin", "OLE"},
      {"word/embeddings/Deck.pptx", "PK"},
      {"word/objects/Chart.xls", "OLE"},
      {"word/media/book.xlsx.png", "PNG"},
  });
  auto archive = ZipArchive::open_memory(archive_bytes);
  ASSERT_TRUE(archive);
  // Without a content type that says workbook or Word document the kind is kOther, so Chart.xls is
  // not taken for a workbook on the strength of its extension.
  EXPECT_EQ(
      find_embedded_objects(OfficePackage::read(*archive)),
      (EmbeddedObjects{{"word/embeddings/Data", EmbeddedKind::kWorkbook},
                       {"word/embeddings/Deck.pptx", EmbeddedKind::kOther},
                       {"word/embeddings/Makro.docm", EmbeddedKind::kWordDocument},
                       {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", EmbeddedKind::kWorkbook},
                       {"word/embeddings/oleObject1.bin", EmbeddedKind::kOther},
                       {"word/objects/Chart.xls", EmbeddedKind::kOther}}));
}

// The text of charts and of embedded packages at every level is read with the document's, and
// the export rewrites all of it with the same replacer, scrubbing or not.
TEST(EmbeddedPackages, ReadAndRewrittenAtEveryLevel) {
  TempDir dir("qr_embedded");
  testing::write_file((dir / "report.docx").string(), report_bytes());
  // Read once from the source and used again below as the basis for the expected text of both
  // exports.
  auto text = read_docx_text((dir / "report.docx").string());
  ASSERT_TRUE(text) << text.error();
  // "张三的业绩" comes from two runs of the document's chart, "欧阳明轩" from the chart inside the
  // workbook, and the line starting with 附件 from the document inside that workbook, so each level
  // has to be read.
  for (const char* shown : {"见下图。", "张三的业绩", "李四", "北京星河科技有限公司", "王五",
                            "欧阳明轩", "附件：欧阳明轩的说明"}) {
    EXPECT_NE(text->find(shown), std::string::npos) << shown << "\n" << *text;
  }
  for (const bool scrub : {false, true}) {
    const auto out = dir / (scrub ? "scrubbed.docx" : "kept.docx");
    ASSERT_TRUE(transform_docx_file_with_options((dir / "report.docx").string(), out.string(),
                                                 kNames, scrub));
    EXPECT_EQ(testing::find_originals(out, kOriginals), std::vector<std::string>{}) << scrub;
    auto again = read_docx_text(out.string());
    ASSERT_TRUE(again) << again.error();
    // The search for originals would also pass if the export had simply lost text. Comparing the
    // whole reading shows that nothing was dropped, added or moved apart from the replacements.
    EXPECT_EQ(*again, kNames(*text)) << "what reading shows is what was rewritten";
  }
}

// A Word chart's formulas refer to the sheets of the workbook embedded beside it: when scrubbing
// renames a sheet, the chart refers to it by its new name.
TEST(EmbeddedPackages, ChartFormulasFollowTheEmbeddedWorkbooksRenamedSheet) {
  TempDir dir("qr_embedded");
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The sheet name is the only place in this workbook that holds 张三, so its replacement in
  // xl/workbook.xml can only come from renaming the sheet.
  const std::string workbook = testing::build_zip(testing::describe_package<ZipFixtureEntry>({
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
       "<sheet name=\"张三\" sheetId=\"1\"/></sheets></workbook>"},
      {"xl/sharedStrings.xml", testing::shared_strings("<si><t>王五</t></si>")},
  }));
  // The sheet is passed with its quotes, so the chart's formulas read '张三'!$A$2:$A$2, a single row
  // because there is one category. The chart's relationship target is relative to word/charts and
  // leads to the workbook under word/embeddings.
  testing::write_file(
      (dir / "a.docx").string(),
      testing::document_bytes(
          paragraph("x"),
          {{"word/charts/chart1.xml",
            testing::chart_xml("销", "售", "系列", {"王五"}, {"1"}, "'张三'")},
           {"word/charts/_rels/chart1.xml.rels",
            "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                "package\" Target=\"../embeddings/Microsoft_Excel_Worksheet.xlsx\"/>"
                "</Relationships>"},
           {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", workbook}}));
  ASSERT_TRUE(transform_docx_file_with_options((dir / "a.docx").string(), (dir / "b.docx").string(),
                                               kNames, true));
  EXPECT_EQ(testing::find_originals(dir / "b.docx", kOriginals), std::vector<std::string>{});
  const auto out = writer_testing::read_zip(dir / "b.docx");
  const std::string chart = writer_testing::entry_data(out, "word/charts/chart1.xml");
  // Two steps are needed to get at the sheet name: take the embedded workbook's bytes out of the
  // exported document, then open those bytes as a zip of their own.
  const std::string book =
      writer_testing::entry_data(writer_testing::read_zip_bytes(writer_testing::entry_data(
                                     out, "word/embeddings/Microsoft_Excel_Worksheet.xlsx")),
                                 "xl/workbook.xml");
  EXPECT_NE(book.find("<sheet name=\"〔人01〕\""), std::string::npos) << book;
  // The rewritten formula carries its apostrophes as &apos;, which XML reads as the same
  // character, so the search has to use the escaped form.
  EXPECT_NE(chart.find("<c:f>&apos;〔人01〕&apos;!$A$2:$A$2</c:f>"), std::string::npos) << chart;
}

TEST(EmbeddedPackages, InspectionListsWhatCannotBeRewrittenFirst) {
  TempDir dir("qr_embedded");
  // Mixes both outcomes in one package: the author can be scrubbed, while the OLE object inside
  // cannot be rewritten. Book1.xlsx should therefore turn up in both items checked below.
  const std::string workbook = testing::workbook_bytes(
      {"x"}, {{"xl/embeddings/oleObject2.bin", "OLE"},
              {"docProps/core.xml", testing::core_xml("<dc:creator>张三</dc:creator>")}});
  testing::write_file(
      (dir / "a.docx").string(),
      testing::document_bytes(paragraph("x"), {{"word/embeddings/oleObject1.bin", "OLE"},
                                               {"word/embeddings/Book1.xlsx", workbook},
                                               {"word/embeddings/Deck.pptx", "PK"}}));
  const auto summary = inspect_document_metadata((dir / "a.docx").string()).value();
  // Guards the indexing of items[0] and items[1] that follows.
  ASSERT_GE(summary.items.size(), 2u);
  EXPECT_EQ(summary.items[0].kind, "embedded_objects");
  EXPECT_EQ(summary.items[0].label, "无法脱敏的嵌入对象");
  // Deck.pptx holds no zip: the export's last check reads it as bytes, as the OLE objects.
  EXPECT_EQ(summary.items[0].detail,
            "无法脱敏的嵌入对象 3 个（oleObject1.bin、Book1.xlsx → oleObject2.bin、Deck.pptx），"
            "不含已脱敏原文时原样导出，否则拒绝导出");
  EXPECT_EQ(summary.items[0].handling, MetadataHandling::unrewritable);
  EXPECT_EQ(summary.items[1].kind, "embedded_metadata");
  EXPECT_EQ(summary.items[1].detail, "嵌入文档 Book1.xlsx：作者「张三」");
  EXPECT_EQ(summary.items[1].handling, MetadataHandling::scrubbed);
  // The total counts items, not objects: the three objects in the first item add one.
  EXPECT_EQ(summary.totalCount, summary.items.size());
}

// What cannot be rewritten fails the document's export with a text naming it, and nothing is
// written; reading refuses it the same way.
TEST(EmbeddedPackages, RefusesWhatItCannotRewrite) {
  TempDir dir("qr_embedded");
  // An empty export_error marks a case that has to succeed. Three levels of nesting are the
  // deepest that still pass, and four are refused with the path through each level, so these two
  // cases pin both sides of the limit.
  struct Case {
    const char* name;
    std::string bytes;
    std::string export_error;  // a prefix
  } cases[] = {
      {"three levels deep", nested_documents(3), ""},
      {"four levels deep", nested_documents(4),
       "嵌入文档 word/embeddings/inner.docx → word/embeddings/inner.docx → "
       "word/embeddings/inner.docx → word/embeddings/inner.docx 无法脱敏导出: 嵌套超过 3 层"},
      {"embedded workbook that is no archive",
       testing::document_bytes(paragraph("x"), {{"word/embeddings/Book1.xlsx", "not a zip"}}),
       "嵌入文档 word/embeddings/Book1.xlsx 无法脱敏导出: 解压失败: "},
      {"embedded document with an undeclared entity",
       testing::document_bytes(
           paragraph("x"),
           {{"word/embeddings/a.docx", testing::document_bytes(paragraph("王五&nbsp;先生"))}}),
       "嵌入文档 word/embeddings/a.docx 无法脱敏导出: XML 解码失败: 未定义的实体引用: "
       "&nbsp;（部件 word/document.xml）"},
      {"chart with an undeclared entity",
       testing::document_bytes(
           paragraph("x"),
           {{"word/charts/chart1.xml", "<c:chartSpace><c:v>张三&nbsp;</c:v></c:chartSpace>"}}),
       "XML 解码失败: 未定义的实体引用: &nbsp;（部件 word/charts/chart1.xml）"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto source = dir / "in.docx";
    // Each case gets its own output name. With a shared name, the file written by the successful
    // first case would still be there when a later case checks that nothing was written.
    const auto out = dir / ("out" + std::to_string(++n) + ".docx");
    testing::write_file(source.string(), c.bytes);
    auto status = transform_docx_file_with_options(source.string(), out.string(), kNames, true);
    // Reads the source, not the output, so reading is held to the same limits as the export even
    // where no output exists.
    auto read = read_docx_text(source.string());
    if (c.export_error.empty()) {
      EXPECT_TRUE(status) << c.name << ": " << status.error();
      EXPECT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(testing::find_originals(out, kOriginals), std::vector<std::string>{}) << c.name;
      continue;
    }
    // The message is taken from the status next, so a case that unexpectedly succeeds ends the
    // test here.
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().rfind(c.export_error, 0), 0u) << c.name << ": " << status.error();
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    EXPECT_FALSE(read) << c.name;
  }
}

// A part that declares a document type can define entities a reader expands into names the
// rewrite never saw: such a part is refused, in a workbook as in a document.
TEST(EmbeddedPackages, APartDeclaringADocumentTypeIsRefused) {
  TempDir dir("qr_embedded");
  // The shared string below reads "联系人 &who;", which contains no name until a reader expands the
  // entity. A replacer working on the text as written would find nothing there to replace.
  const std::string dtd = "<!DOCTYPE sst [<!ENTITY who \"张三\">]>";
  const std::string strings =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + dtd +
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>联系人 "
      "&who;</t></si></sst>";
  const std::string workbook = testing::build_zip(testing::describe_package<ZipFixtureEntry>({
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
       "<sheet name=\"Sheet1\" sheetId=\"1\"/></sheets></workbook>"},
      {"xl/sharedStrings.xml", strings},
  }));
  testing::write_file((dir / "book.xlsx").string(), workbook);
  // The same workbook is exported twice, first by itself without scrubbing and then embedded in a
  // document with scrubbing, so the refusal does not depend on that option.
  auto status = transform_xlsx_file_with_options((dir / "book.xlsx").string(),
                                                 (dir / "out.xlsx").string(), kNames, false);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            "xl/sharedStrings.xml 含有文档类型声明（DTD），无法安全解析，未导出此文档");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.xlsx"));
  testing::write_file(
      (dir / "a.docx").string(),
      testing::document_bytes(paragraph("x"), {{"word/embeddings/b.xlsx", workbook}}));
  status = transform_docx_file_with_options((dir / "a.docx").string(), (dir / "out.docx").string(),
                                            kNames, true);
  ASSERT_FALSE(status);
  // The outer document puts the embedded path in front and keeps the workbook's own message, which
  // still names the part at fault.
  EXPECT_EQ(status.error(),
            "嵌入文档 word/embeddings/b.xlsx 无法脱敏导出: xl/sharedStrings.xml "
            "含有文档类型声明（DTD），无法安全解析，未导出此文档");
}

// However deep the packages nest, together they inflate no more than the outermost archive may.
TEST(EmbeddedPackages, NestedPackagesShareTheDocumentsAllowance) {
  // One text of 200,000 bytes is below the smaller allowance of 300,000, but the two together,
  // 400,000 bytes, are above it. Counting each embedded document separately against the full
  // allowance could let both texts through.
  const std::string big(200000, 'x');
  const std::string bytes = testing::document_bytes(
      paragraph("x"), {{"word/embeddings/a.docx", testing::document_bytes(paragraph(big))},
                       {"word/embeddings/b.docx", testing::document_bytes(paragraph(big))}});
  for (const std::uint64_t allowance : {std::uint64_t{10} << 20, std::uint64_t{300000}}) {
    // The limit for a single part stays at its usual value and only the archive's total varies, so
    // the refusal expected below is about the sum.
    auto archive = ZipArchive::open_memory(bytes, {kMaxZipPartBytes, allowance});
    ASSERT_TRUE(archive);
    // Works on the open archive instead of a file path, so that its byte count can be read
    // afterwards.
    auto rewritten = rewrite_docx_entries(*archive, kNames, false, 0);
    // The bound only tells the two allowances apart: 10 << 20 is 10,485,760 bytes and leaves room
    // for both documents, 300,000 does not.
    if (allowance > 1000000) {
      EXPECT_TRUE(rewritten) << rewritten.error();
    } else {
      ASSERT_FALSE(rewritten);
      EXPECT_NE(rewritten.error().find("文档解压后总计超过"), std::string::npos)
          << rewritten.error();
    }
    // Holds for the refused run as well: reading has to stop before the count passes the
    // allowance, not once it has been exceeded.
    EXPECT_LE(archive->bytes_read(), allowance);
  }
}

}  // namespace
}  // namespace qr
