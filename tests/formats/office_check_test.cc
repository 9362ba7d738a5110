// Rewritten documents must open in a real office suite. This check runs only in the office lane
// (QR_OFFICE_CHECK=1, with LibreOffice installed by that lane): it converts rewritten DOCX and XLSX
// files to text with `soffice --headless` and looks for the tokens and for the names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "commands/document_export.h"
#include "formats/check/metafile_fixtures.h"
#include "formats/docx_rewrite.h"
#include "formats/drawing_fixtures.h"
#include "formats/export.h"
#include "formats/leak_check.h"
#include "formats/package_fixture.h"
#include "formats/pdf_text.h"
#include "formats/place_fixtures.h"
#include "formats/text_decode.h"
#include "formats/workbook_name_fixtures.h"
#include "formats/writer_fixture.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xlsx_text.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;
using writer_testing::read_file;
using writer_testing::TempDir;

constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Namespace of the .rels parts themselves. Relationship types and r:id attributes use the
// officeDocument namespace instead, and the two are not interchangeable.
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// Two declarations in one string, so a root element gets both by adding it after the tag name. The
// r prefix is needed by any part that points at another one through r:id.
constexpr char kSheetNs[] =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A relationships part with the one relationship a workbook fixture's part needs.
std::string rels(const std::string& kind, const std::string& target) {
  // The id is fixed to rId1, which is enough because relationship ids need to be unique only
  // within one .rels part. A part with several relationships has to write its own XML, as the
  // pivot workbook does.
  return std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs +
         "\"><Relationship Id=\"rId1\" Type=\"" + testing::kOfficeRel + kind + "\" Target=\"" +
         target + "\"/></Relationships>";
}
// The relationship type by which _rels/.rels names the main part of a package. The same type
// serves DOCX and XLSX; the content type of the target tells them apart.
constexpr char kOfficeDoc[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// The token of the last pair holds markup characters. Written into a part without escaping it
// would break the XML, so a converted text that shows <A&B> proves that the rewrite escaped it.
// The pairs are also used backwards, through restoring(), so each token must stand for one
// original.
const MapReplacer kReplacer{{{"北京星河科技有限公司", "〔企01〕"},
                             {"张三", "〔人01〕"},
                             {"王五", "〔人02〕"},
                             {"13812345678", "〔号01〕"},
                             {"上海市浦东新区张江路 88 号", "〔址01〕"},
                             {"A&B", "<A&B>"}}};

// Only the exact value 1 turns the lane on; unset, 0 or true all skip. The null test comes first
// because building a std::string from a null pointer is undefined.
bool office_lane() {
  const char* v = std::getenv("QR_OFFICE_CHECK");
  return v && std::string(v) == "1";
}

// Converts `file` into `dir` with LibreOffice and returns the converted text; `infilter` names
// the import filter when LibreOffice must not guess it (a UTF-8 CSV).
std::string convert(const TempDir& dir, const std::string& file, const std::string& filter,
                    const std::string& ext, const std::string& infilter = "") {
  // The command changes into `dir` first, so `file`, conv and soffice.log are relative to it. The
  // profile lies in the same directory, which keeps a run apart from the user's own LibreOffice
  // profile and from tests with another directory. Arguments stand in single quotes, so a path or
  // filter must not contain one.
  const std::string cmd =
      "cd '" + dir.path().string() + "' && soffice -env:UserInstallation=file://" +
      dir.path().string() + "/profile --headless --norestore " +
      (infilter.empty() ? "" : "--infilter='" + infilter + "' ") + "--convert-to '" + filter +
      "' --outdir conv '" + file + "' >soffice.log 2>&1";
  // EXPECT, not ASSERT: a function that returns a value cannot use the ASSERT macros. After a
  // failed run the test therefore goes on, and the log printed here explains the failures that
  // follow.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir / "soffice.log");
  // LibreOffice drops the directory of the input: out/contract.docx converted to txt becomes
  // conv/contract.txt. Two inputs with the same stem and target extension overwrite each other, so
  // the text of the first must be read before the second is converted. Returning the content, not
  // the path, does that.
  const auto stem = std::filesystem::path(file).stem().string();
  return read_file(dir / ("conv/" + stem + "." + ext));
}

// The company name is cut between a bold and a plain run, the address over three runs, and the
// first person name between a plain and an italic run. A rewrite that looked at one run at a time
// would find none of these three. The phone number stands whole in its run, after a tab element
// that the converted text must show as a tab character.
TEST(OfficeCheck, RewrittenDocxOpensWithRedactedText) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  const std::string document =
      std::string(kDecl) + "<w:document " + w + "><w:body>" +
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>甲方：北京星河</w:t></w:r><w:r><w:t>科技有限公司</w:t></"
      "w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">地址：上海市浦东新区张江路 </w:t></w:r><w:r><w:t "
      "xml:space=\"preserve\">88 </w:t></w:r><w:r><w:t>号</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>联系人：张</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>三</w:t></"
      "w:r><w:r><w:tab/>"
      "<w:t>电话 13812345678</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>特殊字符：A&amp;B "
      "&#x4E2D;</w:t></w:r></w:p><w:sectPr/></w:body></w:document>";
  writer_testing::write_zip(
      dir / "contract.docx",
      {{"[Content_Types].xml",
        std::string(kDecl) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
            "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd."
            "openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
       {"_rels/.rels", std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs +
                           "\"><Relationship Id=\"rId1\" Type=\"" + kOfficeDoc +
                           "\" Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml", document}});
  ASSERT_TRUE(transform_docx_file_with_options(
      (dir / "contract.docx").string(), (dir / "out/contract.docx").string(), kReplacer, true));
  const std::string text = convert(dir, "out/contract.docx", "txt:Text (encoded):UTF8", "txt");
  // The last expectation also covers character references: the source spells one character as
  // &#x4E2D;, and the converted text must show it as the character itself, after the token that
  // replaced A&amp;B.
  for (const char* want : {"甲方：〔企01〕", "地址：〔址01〕", "联系人：〔人01〕\t电话 〔号01〕",
                           "特殊字符：<A&B> 中"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
  // These are mostly fragments, not whole originals. The first is the part of the company name
  // that fills its first run, so a rewrite that put in the token but left the text of one run
  // behind fails here, even though the search for the token succeeds.
  for (const char* gone : {"北京星河", "张三", "13812345678", "张江路"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
  }
}

// Covers both ways a cell can hold text. A1, B1 and A2 point into the shared strings by index: 0
// is the header, 1 the person name cut into two rich-text runs, 2 the company followed by A&amp;B.
// B2 carries its phone number as an inline string in the sheet. Each original therefore has to be
// found in the part that really stores it.
TEST(OfficeCheck, RewrittenXlsxOpensWithRedactedText) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string rel_ns =
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  writer_testing::write_zip(
      dir / "sales.xlsx",
      {{"[Content_Types].xml",
        std::string(kDecl) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
            "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
            "officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/"
            "sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
            "worksheet+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"},
       {"_rels/.rels", std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs +
                           "\"><Relationship Id=\"rId1\" Type=\"" + kOfficeDoc +
                           "\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml", std::string(kDecl) + "<workbook " + ns + " " + rel_ns +
                               "><sheets><sheet name=\"销售数据\" sheetId=\"1\" r:id=\"rId1\"/>"
                               "</sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs +
            "\"><Relationship Id=\"rId1\" Type=\"" + rel +
            "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
            rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
       {"xl/sharedStrings.xml",
        std::string(kDecl) + "<sst " + ns +
            " count=\"3\" uniqueCount=\"3\"><si><t>客户</t></si><si><r><rPr><b/></rPr><t>张</t></r>"
            "<r><t>三</t></r></si><si><t xml:space=\"preserve\">北京星河科技有限公司 "
            "A&amp;B</t></si></sst>"},
       {"xl/worksheets/sheet1.xml",
        std::string(kDecl) + "<worksheet " + ns +
            "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
            "t=\"s\"><v>1</v></c>"
            "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>"
            "电话 13812345678</t></is></c></row></sheetData></worksheet>"}});
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "sales.xlsx").string(),
                                               (dir / "out/sales.xlsx").string(), kReplacer, true));
  // The filter options ask for comma-separated UTF-8 text with double quotes. What is checked is
  // thus the cell text LibreOffice resolved through the shared string indexes, so an index left
  // pointing at the wrong string would show up too.
  const std::string csv =
      convert(dir, "out/sales.xlsx", "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
  for (const char* want : {"〔人01〕", "〔企01〕 <A&B>", "电话 〔号01〕"}) {
    EXPECT_NE(csv.find(want), std::string::npos) << want << "\n" << csv;
  }
  // The single character is the first run of the split name. No token and no other cell contains
  // it, so finding it means that a piece of the rich text survived.
  for (const char* gone : {"张", "北京星河", "13812345678"}) {
    EXPECT_EQ(csv.find(gone), std::string::npos) << gone << "\n" << csv;
  }
}

// A Word chart as Word writes it, anchored in the body, drawn from its caches, with the workbook
// that holds its data embedded beside it: the rewritten document opens, and the chart LibreOffice
// draws (title, legend, categories) shows the tokens and none of the names.
TEST(OfficeCheck, RewrittenDocxChartDrawsRedactedLabels) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  // Ends in a slash so that a relationship type can be formed by appending its kind. Where the
  // same address is needed as a namespace, for xmlns:r, substr cuts that slash off; leaving it on
  // would declare a different namespace, and r:id would no longer be recognised.
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string c = "http://schemas.openxmlformats.org/drawingml/2006/chart";
  // The body holds no chart text, only a reference: rId5 leads through
  // word/_rels/document.xml.rels to charts/chart1.xml. The names are therefore reached only if the
  // rewrite also handles the chart part.
  const std::string body =
      "<w:p><w:r><w:t>见下图</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline><wp:extent "
      "cx=\"5486400\" cy=\"3200400\"/><wp:docPr id=\"1\" name=\"图表 1\"/><a:graphic "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData uri=\"" +
      c + "\"><c:chart xmlns:c=\"" + c + "\" xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
      "\" r:id=\"rId5\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  const std::string doc =
      std::string(kDecl) +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
      "wordprocessingDrawing\"><w:body>" +
      body + "</w:body></w:document>";
  // Builds a cell reference followed by its cached strings. Two values for Sheet1!$A$2:$A$3 give a
  // ptCount of 2 and points with idx 0 and 1; the count and the indexes must agree with the
  // values. Values go in unescaped, so they must not hold markup characters.
  const auto series = [](const std::string& f, const std::vector<std::string>& v) {
    std::string out =
        "<c:f>" + f + "</c:f><c:strCache><c:ptCount val=\"" + std::to_string(v.size()) + "\"/>";
    for (std::size_t i = 0; i < v.size(); ++i) {
      out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + v[i] + "</c:v></c:pt>";
    }
    return out + "</c:strCache>";
  };
  // Each visible label comes from a different place: the title from rich text whose person name is
  // cut between two runs, the legend from the cached series name, and the axis labels from the
  // cached categories, one of them a phone number. The bar heights, 3 and 4, are numbers with
  // nothing to replace.
  const std::string chart =
      std::string(kDecl) + "<c:chartSpace xmlns:c=\"" + c +
      "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
      rel.substr(0, rel.size() - 1) +
      "\"><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t>张</a:t>"
      "</a:r><a:r><a:t>三的季度业绩</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/>"
      "</c:title><c:autoTitleDeleted val=\"0\"/><c:plotArea><c:barChart><c:barDir val=\"col\"/>"
      "<c:grouping val=\"clustered\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx>"
      "<c:strRef>" +
      series("Sheet1!$B$1", {"北京星河科技有限公司"}) + "</c:strRef></c:tx><c:cat><c:strRef>" +
      series("Sheet1!$A$2:$A$3", {"王五", "13812345678"}) +
      "</c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$3</c:f><c:numCache><c:formatCode>"
      "General</c:formatCode><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>3</c:v></c:pt><c:pt "
      "idx=\"1\"><c:v>4</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser><c:axId "
      "val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling>"
      "<c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"b\"/>"
      "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling><c:orientation "
      "val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"l\"/><c:crossAx "
      "val=\"1\"/></c:valAx></c:plotArea><c:legend><c:legendPos val=\"r\"/></c:legend>"
      "<c:plotVisOnly val=\"1\"/></c:chart><c:externalData r:id=\"rId1\"/></c:chartSpace>";
  const std::string types =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
      "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"xlsx\" ContentType=\"application/vnd.openxmlformats-"
      "officedocument.spreadsheetml.sheet\"/><Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
      "main+xml\"/><Override PartName=\"/word/charts/chart1.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.drawingml.chart+xml\"/></Types>";
  // Hides the namespace-level rels() within this test. This one takes finished Relationship
  // elements, because the ids here differ: the document uses rId5 for its chart.
  const auto rels = [&](const std::string& inner) {
    return std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs + "\">" + inner +
           "</Relationships>";
  };
  // The embedded workbook holds the same names; only its bytes matter here.
  writer_testing::write_zip(
      dir / "book.xlsx",
      {{"[Content_Types].xml",
        std::string(kDecl) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd."
            "openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
       {"xl/workbook.xml",
        std::string(kDecl) +
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheets><sheet name=\"Sheet1\" sheetId=\"1\"/></sheets></workbook>"},
       {"xl/sharedStrings.xml",
        std::string(kDecl) +
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>"
            "王五</t></si><si><t>北京星河科技有限公司</t></si></sst>"}});
  // The embedded workbook is written to disk first and then stored as an entry of the document, a
  // zip inside a zip. The chart refers to it as its external data, so the package has the shape of
  // a chart with editable data.
  writer_testing::write_zip(
      dir / "chart.docx",
      {{"[Content_Types].xml", types},
       {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + std::string(kOfficeDoc) +
                            "\" Target=\"word/document.xml\"/>")},
       {"word/document.xml", doc},
       {"word/_rels/document.xml.rels",
        rels("<Relationship Id=\"rId5\" Type=\"" + rel + "chart\" Target=\"charts/chart1.xml\"/>")},
       {"word/charts/chart1.xml", chart},
       {"word/charts/_rels/chart1.xml.rels",
        rels("<Relationship Id=\"rId1\" Type=\"" + rel +
             "package\" Target=\"../embeddings/Microsoft_Excel_Worksheet.xlsx\"/>")},
       {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", read_file(dir / "book.xlsx")}});
  ASSERT_TRUE(transform_docx_file_with_options((dir / "chart.docx").string(),
                                               (dir / "out/chart.docx").string(), kReplacer, true));
  // The returned string is not used, since PDF bytes cannot be searched for text. The call matters
  // for the file it leaves in conv, which the extraction then opens.
  convert(dir, "out/chart.docx", "pdf", "pdf");
  auto drawn = extract_pdf_text((dir / "conv/chart.pdf").string());
  ASSERT_TRUE(drawn) << drawn.error();
  // A chart's labels are drawn glyph group by glyph group, which the extraction spaces apart.
  std::string text = *drawn;
  std::erase(text, ' ');
  // The first string is plain body text and shows that the page was drawn at all. The others are
  // the title, the series name in the legend and the two categories. None contains a space, so
  // erasing the spaces from the extracted text cannot hide a match.
  for (const char* want : {"见下图", "〔人01〕的季度业绩", "〔企01〕", "〔人02〕", "〔号01〕"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
  for (const char* gone : {"张三", "王五", "北京星河", "13812345678"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
  }
}

// A PDF made by LibreOffice from a paragraph that repeats a company name: the page wraps some
// occurrences between two lines, and reading joins them so every occurrence can be matched.
TEST(OfficeCheck, PdfLineWrapsDoNotSplitATerm) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  const std::string term = "北京星河科技有限公司";
  // Each repeat has 17 characters, five before the ten of the name and two after it, so 24 repeats
  // make one paragraph of 408 characters. That runs over many lines of a page, and the name does
  // not keep the same position in them.
  const int times = 24;
  std::string paragraph;
  for (int i = 0; i < times; ++i) paragraph += "合同约定由" + term + "负责";
  { std::ofstream(dir / "wrap.txt") << paragraph << "\n"; }
  // The stream was a temporary, destroyed at the end of its statement, so the text is written out
  // and the file closed before LibreOffice opens it.
  convert(dir, "wrap.txt", "pdf", "pdf");
  const std::string pdf = (dir / "conv/wrap.pdf").string();
  const auto count = [&](const std::string& text) {
    int n = 0;
    // Counts whole matches without overlap, moving on by the length of the name in bytes. A name
    // with a line break inside does not match and lowers the count.
    for (std::size_t at = 0; (at = text.find(term, at)) != std::string::npos; at += term.size()) {
      ++n;
    }
    return n;
  };
  auto raw = extract_pdf_text(pdf);
  ASSERT_TRUE(raw) << raw.error();
  // Checks the premise of the test: the plain extraction must miss at least one of the 24 names.
  // If fonts or page width changed so that no name was wrapped, the count below would be right
  // without any joining, and the test would prove nothing.
  EXPECT_LT(count(*raw), times) << "the fixture wraps no occurrence:\n" << *raw;
  auto read = read_pdf_text(pdf);
  ASSERT_TRUE(read) << read.error();
  // An exact count catches errors in both directions: a name still split would give fewer than 24,
  // and text repeated while joining lines would give more.
  EXPECT_EQ(count(*read), times) << *read;
}

// The replacer of a restore: every token back to its original.
MapReplacer restoring(const MapReplacer& redacting) {
  // Swaps each pair and keeps the order of the list. This works only while tokens are distinct:
  // two originals sharing a token would leave two entries with the same key, and the restore could
  // not tell which one to put back.
  MapReplacer back;
  for (const auto& [orig, token] : redacting.map) back.map.emplace_back(token, orig);
  return back;
}

// A ledger LibreOffice writes itself from a CSV: the phones and amounts are stored as numbers.
// They are read, replaced in the export and come back as numbers in the restored copy.
TEST(OfficeCheck, NumbersOfALibreOfficeLedgerAreRedactedAndRestored) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  {
    std::ofstream(dir / "ledger.csv") << "客户,电话,金额\n李秀英,16627085273,1250000\n"
                                         "陈志强,13812345678,386500\n刘芳,13912345678,92000\n";
  }
  // The import filter is named so that the file is read as comma-separated UTF-8. LibreOffice then
  // turns the digits into numeric cells itself, so the workbook under test is one that a real
  // office suite wrote. It lands in conv and serves as the source from here on.
  convert(dir, "ledger.csv", "xlsx:Calc MS Excel 2007 XML", "xlsx", "CSV:44,34,76");
  const std::string source = (dir / "conv/ledger.xlsx").string();
  auto read = read_xlsx_text(source);
  ASSERT_TRUE(read) << read.error();
  // The numbers must be read digit for digit. An eleven-digit phone number shown with an exponent,
  // or an amount with thousands separators, would not match the originals that the replacer looks
  // for.
  for (const char* number : {"16627085273", "1250000", "386500", "92000"}) {
    EXPECT_NE(read->find(number), std::string::npos) << number << "\n" << *read;
  }
  // Phones and amounts are given as digit strings although the cells hold numbers. Replacing one
  // therefore changes the kind of the cell as well: a token cannot be stored as a number.
  const MapReplacer redact{{{"李秀英", "〔人01〕"},
                            {"陈志强", "〔人02〕"},
                            {"刘芳", "〔人03〕"},
                            {"16627085273", "〔号01〕"},
                            {"13812345678", "〔号02〕"},
                            {"13912345678", "〔号03〕"},
                            {"1250000", "〔金01〕"},
                            {"386500", "〔金02〕"},
                            {"92000", "〔金03〕"}}};
  ASSERT_TRUE(
      transform_xlsx_file_with_options(source, (dir / "out/ledger.xlsx").string(), redact, true));
  std::vector<std::string> origs;
  for (const auto& [orig, token] : redact.map) origs.push_back(orig);
  // Compared with an empty list rather than tested for emptiness, so that a failure prints the
  // originals that were found. It looks at the redacted file itself, before LibreOffice has
  // converted it.
  EXPECT_EQ(testing::find_originals(dir / "out/ledger.xlsx", origs), std::vector<std::string>{});
  const std::string csv =
      convert(dir, "out/ledger.xlsx", "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
  // Matching three neighbouring fields with their commas shows that each token stands in the cell
  // of its original, which separate searches would not.
  EXPECT_NE(csv.find("〔人01〕,〔号01〕,〔金01〕"), std::string::npos) << csv;

  // The restore begins from the redacted file alone. What it needs to turn a text cell back into a
  // number has to come from that file and the reversed pairs.
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "out/ledger.xlsx").string(),
                                               (dir / "back/ledger.xlsx").string(),
                                               restoring(redact), true));
  const std::string back =
      convert(dir, "back/ledger.xlsx", "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
  EXPECT_NE(back.find("李秀英,16627085273,1250000"), std::string::npos) << back;
  // Written as numbers again: no cell of the restored sheet is a string holding a number.
  for (const auto& entry : writer_testing::read_zip(dir / "back/ledger.xlsx")) {
    if (!entry.name.starts_with("xl/worksheets/")) continue;
    EXPECT_EQ(entry.data.find("inlineStr"), std::string::npos) << entry.data;
  }
}

// A workbook whose sheet name, defined name and table column hold names: LibreOffice opens the
// redacted copy with the renamed sheet, defined name, table column and structured reference and
// saves them again (so the new names are valid), and the restored copy shows the source's names.
TEST(OfficeCheck, RenamedWorkbookNamesStayValidAndComeBack) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  const std::string ns = kSheetNs;
  // Each name stands in places that must change together. The sheet name is also quoted in the
  // defined name's reference; the defined name is used in COUNTA; the column name stands in header
  // cell A1, in the table part and in the structured reference. Changing one place alone breaks
  // the link. The cached result follows from the cells: SUM gives 5 + 6 = 11, COUNTA counts two
  // filled cells, and together they make 13.
  writer_testing::write_zip(
      dir / "names.xlsx",
      testing::describe_package<writer_testing::FixtureEntry>(
          {{"xl/workbook.xml",
            std::string(kDecl) + "<workbook " + ns +
                "><sheets><sheet name=\"北京星河科技有限公司\" sheetId=\"1\" r:id=\"rId1\"/>"
                "</sheets><definedNames><definedName name=\"张三名单\">"
                "'北京星河科技有限公司'!$A$2:$A$3</definedName></definedNames></workbook>"},
           {"xl/_rels/workbook.xml.rels", rels("worksheet", "worksheets/sheet1.xml")},
           {"xl/worksheets/sheet1.xml",
            std::string(kDecl) + "<worksheet " + ns +
                "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>欧阳思远</t></is>"
                "</c></row><row r=\"2\"><c r=\"A2\"><v>5</v></c></row><row r=\"3\"><c "
                "r=\"A3\"><v>6</v></c></row><row r=\"5\"><c r=\"A5\"><f>SUM(业绩表[欧阳思远])+"
                "COUNTA(张三名单)</f><v>13</v></c></row></sheetData><tableParts count=\"1\">"
                "<tablePart r:id=\"rId1\"/></tableParts></worksheet>"},
           {"xl/worksheets/_rels/sheet1.xml.rels", rels("table", "../tables/table1.xml")},
           {"xl/tables/table1.xml",
            std::string(kDecl) + "<table " + ns +
                " id=\"1\" name=\"业绩表\" displayName=\"业绩表\" ref=\"A1:A3\"><autoFilter "
                "ref=\"A1:A3\"/><tableColumns count=\"1\"><tableColumn id=\"1\" name=\"欧阳思远\"/>"
                "</tableColumns></table>"}}));
  const MapReplacer redact{
      {{"北京星河科技有限公司", "〔企01〕"}, {"张三", "〔人01〕"}, {"欧阳思远", "〔人02〕"}}};
  // The parts LibreOffice writes when it saves `file` as a workbook again.
  const auto saved_by_office = [&](const std::string& file) {
    // The assertions read what LibreOffice saved, not what the rewrite wrote, so a name it could
    // not accept or resolve would be missing or changed. The two calls use the stems redacted and
    // restored; equal stems would write to the same file in conv.
    convert(dir, file, "xlsx:Calc MS Excel 2007 XML", "xlsx");
    const auto stem = std::filesystem::path(file).stem().string();
    return writer_testing::read_zip(dir / ("conv/" + stem + ".xlsx"));
  };
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "names.xlsx").string(),
                                               (dir / "out/redacted.xlsx").string(), redact, true));
  auto saved = saved_by_office("out/redacted.xlsx");
  const std::string book = writer_testing::entry_data(saved, "xl/workbook.xml");
  // A sheet name may contain the token's brackets, so it shows the token as it is.
  EXPECT_NE(book.find("name=\"〔企01〕\""), std::string::npos) << book;
  // A defined name takes the token in another spelling: the brackets, U+3014 and U+3015, become
  // _u3014_ and _u3015_, while the text between them and the rest of the name stay. The sheet name
  // and the table column keep the brackets themselves.
  EXPECT_NE(book.find("_u3014_人01_u3015_名单"), std::string::npos) << book;
  EXPECT_NE(writer_testing::entry_data(saved, "xl/tables/table1.xml").find("name=\"〔人02〕\""),
            std::string::npos);
  // The formula must have followed both renames, each in its own spelling: the column reference
  // with brackets and the defined name with the escaped form. The name of the table holds no
  // original and is unchanged.
  EXPECT_NE(writer_testing::entry_data(saved, "xl/worksheets/sheet1.xml")
                .find("SUM(业绩表[〔人02〕])+COUNTA(_u3014_人01_u3015_名单)"),
            std::string::npos);

  // The input is the redacted file, not the copy LibreOffice saved. The reversed pairs know the
  // token only with its brackets, so the restore also has to recognise the escaped spelling inside
  // the defined name and the formula.
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "out/redacted.xlsx").string(),
                                               (dir / "back/restored.xlsx").string(),
                                               restoring(redact), true));
  saved = saved_by_office("back/restored.xlsx");
  const std::string restored = writer_testing::entry_data(saved, "xl/workbook.xml");
  EXPECT_NE(restored.find("name=\"北京星河科技有限公司\""), std::string::npos) << restored;
  EXPECT_NE(restored.find("name=\"张三名单\""), std::string::npos) << restored;
  EXPECT_NE(writer_testing::entry_data(saved, "xl/tables/table1.xml").find("name=\"欧阳思远\""),
            std::string::npos);
  // With both names back in the formula as well, the references resolve as they did in the source;
  // restoring the declarations alone would leave the formula pointing at names that no longer
  // exist.
  EXPECT_NE(writer_testing::entry_data(saved, "xl/worksheets/sheet1.xml")
                .find("SUM(业绩表[欧阳思远])+COUNTA(张三名单)"),
            std::string::npos);
}

// A workbook whose pivot table summarises names and phones typed as numbers: redacted, LibreOffice
// still opens its pivot table and draws it from the tokens; restored, from the originals.
TEST(OfficeCheck, RewrittenPivotTableStillOpens) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  const std::string ns = kSheetNs;
  // The name goes in as an inline string, while the phone cell has no type attribute and is
  // therefore numeric. Both values are inserted unescaped.
  const auto row = [](int r, const std::string& name, const std::string& phone) {
    const std::string n = std::to_string(r);
    return "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + name +
           "</t></is></c><c r=\"B" + n + "\"><v>" + phone + "</v></c></row>";
  };
  // Two paths lead to the same cache: the workbook reaches its definition through rId3, and the
  // second sheet reaches the pivot table, which has a relationship to that definition. The records
  // hold no names, only indexes into the shared items: the first is name 0 with phone 0, the
  // second name 1 with phone 0. The phone stands in the cache as an item and also as minValue and
  // maxValue, so replacing the item alone would leave it in the attributes.
  writer_testing::write_zip(
      dir / "pivot.xlsx",
      testing::describe_package<writer_testing::FixtureEntry>(
          {{"xl/workbook.xml",
            std::string(kDecl) + "<workbook " + ns +
                "><sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"汇总\" "
                "sheetId=\"2\" r:id=\"rId2\"/></sheets><pivotCaches><pivotCache cacheId=\"1\" "
                "r:id=\"rId3\"/></pivotCaches></workbook>"},
           {"xl/_rels/workbook.xml.rels",
            std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs +
                "\"><Relationship Id=\"rId1\" Type=\"" + testing::kOfficeRel +
                "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                testing::kOfficeRel +
                "worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\"" +
                testing::kOfficeRel +
                "pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition1.xml\"/>"
                "</Relationships>"},
           {"xl/worksheets/sheet1.xml",
            std::string(kDecl) + "<worksheet " + ns + "><sheetData>" +
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c><c r=\"B1\" "
                "t=\"inlineStr\"><is><t>电话</t></is></c></row>" +
                row(2, "张三", "13812345678") + row(3, "王五", "13812345678") +
                "</sheetData></worksheet>"},
           {"xl/worksheets/sheet2.xml",
            std::string(kDecl) + "<worksheet " + ns + "><sheetData/></worksheet>"},
           {"xl/worksheets/_rels/sheet2.xml.rels",
            rels("pivotTable", "../pivotTables/pivotTable1.xml")},
           {"xl/pivotTables/pivotTable1.xml",
            std::string(kDecl) + "<pivotTableDefinition " + ns +
                " name=\"透视表1\" cacheId=\"1\" dataCaption=\"值\"><location ref=\"A1:B4\" "
                "firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/><pivotFields "
                "count=\"2\"><pivotField axis=\"axisRow\" showAll=\"0\"><items count=\"3\"><item "
                "x=\"0\"/><item x=\"1\"/><item t=\"default\"/></items></pivotField><pivotField "
                "axis=\"axisRow\" showAll=\"0\"><items count=\"2\"><item x=\"0\"/><item "
                "t=\"default\"/></items></pivotField></pivotFields><rowFields count=\"2\"><field "
                "x=\"0\"/><field x=\"1\"/></rowFields></pivotTableDefinition>"},
           {"xl/pivotTables/_rels/pivotTable1.xml.rels",
            rels("pivotCacheDefinition", "../pivotCache/pivotCacheDefinition1.xml")},
           {"xl/pivotCache/pivotCacheDefinition1.xml",
            std::string(kDecl) + "<pivotCacheDefinition " + ns +
                " r:id=\"rId1\" recordCount=\"2\"><cacheSource type=\"worksheet\"><worksheetSource "
                "ref=\"A1:B3\" sheet=\"数据\"/></cacheSource><cacheFields count=\"2\"><cacheField "
                "name=\"姓名\" numFmtId=\"0\"><sharedItems count=\"2\"><s v=\"张三\"/><s "
                "v=\"王五\"/></sharedItems></cacheField><cacheField name=\"电话\" "
                "numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" containsString=\"0\" "
                "containsNumber=\"1\" containsInteger=\"1\" minValue=\"13812345678\" "
                "maxValue=\"13812345678\" count=\"1\"><n v=\"13812345678\"/></sharedItems>"
                "</cacheField></cacheFields></pivotCacheDefinition>"},
           {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
            rels("pivotCacheRecords", "pivotCacheRecords1.xml")},
           {"xl/pivotCache/pivotCacheRecords1.xml",
            std::string(kDecl) + "<pivotCacheRecords " + ns +
                " count=\"2\"><r><x v=\"0\"/><x v=\"0\"/></r><r><x v=\"1\"/><x v=\"0\"/></r>"
                "</pivotCacheRecords>"}}));
  const auto saved_by_office = [&](const std::string& file) {
    convert(dir, file, "xlsx:Calc MS Excel 2007 XML", "xlsx");
    const auto stem = std::filesystem::path(file).stem().string();
    return writer_testing::read_zip(dir / ("conv/" + stem + ".xlsx"));
  };
  // Joins the pivot table and pivot cache parts, whose paths share the prefix xl/pivot. Cells of
  // the sheets are left out on purpose of the search: a token in the source data must not count as
  // one in the pivot table. The part name before each piece shows in a failure where the text came
  // from.
  const auto pivot_parts = [](const std::vector<writer_testing::ReadEntry>& entries) {
    std::string all;
    for (const auto& e : entries) {
      if (e.name.starts_with("xl/pivot")) all += e.name + ": " + e.data + "\n";
    }
    return all;
  };
  // The fixture itself is one LibreOffice keeps its pivot table of.
  ASSERT_NE(pivot_parts(saved_by_office("pivot.xlsx")).find("张三"), std::string::npos);

  ASSERT_TRUE(transform_xlsx_file_with_options(
      (dir / "pivot.xlsx").string(), (dir / "out/redacted.xlsx").string(), kReplacer, true));
  const std::string redacted = pivot_parts(saved_by_office("out/redacted.xlsx"));
  // Both rows have the same phone number and so share one item, which is why three tokens cover
  // four cells. The phone field was purely numeric in the source and has to hold text now.
  for (const char* token : {"〔人01〕", "〔人02〕", "〔号01〕"}) {
    EXPECT_NE(redacted.find(token), std::string::npos) << token << "\n" << redacted;
  }
  for (const char* name : {"张三", "王五", "13812345678"}) {
    EXPECT_EQ(redacted.find(name), std::string::npos) << name << "\n" << redacted;
  }
  // Restored from the redacted package with the reversed pairs. The phone must come back in the
  // pivot parts as well, not only in the data sheet.
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "out/redacted.xlsx").string(),
                                               (dir / "back/restored.xlsx").string(),
                                               restoring(kReplacer), true));
  const std::string restored = pivot_parts(saved_by_office("back/restored.xlsx"));
  for (const char* name : {"张三", "王五", "13812345678"}) {
    EXPECT_NE(restored.find(name), std::string::npos) << name << "\n" << restored;
  }
}

// Converts every file of `files` (names in `dir`) with one LibreOffice run, which costs about as
// much as converting one; returns the converted files' paths in the same order.
std::vector<std::filesystem::path> convert_all(const TempDir& dir,
                                               const std::vector<std::string>& files,
                                               const std::string& filter, const std::string& ext) {
  // The output names follow from the stems, so the files of one call must have different stems
  // even if their directories differ.
  std::string cmd = "cd '" + dir.path().string() + "' && soffice -env:UserInstallation=file://" +
                    dir.path().string() + "/profile --headless --norestore --convert-to '" +
                    filter + "' --outdir conv";
  for (const std::string& f : files) cmd += " '" + f + "'";
  EXPECT_EQ(std::system((cmd + " >soffice.log 2>&1").c_str()), 0) << read_file(dir / "soffice.log");
  std::vector<std::filesystem::path> out;
  for (const std::string& f : files) {
    // These paths are worked out from the input names, not read from the output directory. A file
    // that LibreOffice skipped without a failing exit code shows only when its path is opened.
    out.push_back(dir / ("conv/" + std::filesystem::path(f).stem().string() + "." + ext));
  }
  return out;
}

// The places a package keeps text in besides the body (place_fixtures.h), redacted and then
// restored. LibreOffice opens every copy. Where it shows the place's text — a content control it
// fills again from the custom XML bound to it, an altChunk document, a field's result, a
// conditional format it saves again — the redacted copy shows the token and the restored copy
// the name, and no redacted copy shows any name.
TEST(OfficeCheck, EveryPlaceOpensWithTheTokenWhereTheNameWas) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  const MapReplacer redact{{{"北京星河科技有限公司", "〔企01〕"},
                            {"欧阳明轩", "〔人03〕"},
                            {"张三", "〔人01〕"},
                            {"王五", "〔人02〕"},
                            {"赵六", "〔人04〕"},
                            {"zhangsan@xinghe.com", "〔邮01〕"},
                            {"13812345678", "〔号01〕"}}};
  // The same struct serves both tables, but `shown` is searched in different text: for documents
  // in the plain text LibreOffice converted, for workbooks in the XML of the first sheet it saved.
  struct Case {
    const char* stem;
    std::string bytes;
    std::vector<const char*> shown;  // lines of the redacted copy's text
  };
  // The line breaks around the first expectation require the token to fill a line of its own, as
  // the content control does; a token elsewhere in a sentence would not satisfy it.
  const Case documents[] = {
      {"custom", testing::custom_xml_docx(), {"\n〔人01〕\n", "参考文献：〔人03〕（2020）"}},
      {"glossary", testing::glossary_docx(), {"联系人：〔人01〕，〔企01〕"}},
      {"chunk", testing::alt_chunk_docx(), {"嵌入文档块：〔人03〕与〔人04〕，〔企01〕"}},
      {"field", testing::field_code_docx(), {"«〔企01〕»写信给〔人01〕"}},
      {"watermark", testing::watermark_docx(), {"甲方：〔企01〕"}},
      {"base", testing::hyperlink_base_docx(), {"联系人：〔人01〕，邮箱 〔邮01〕"}},
  };
  // Expected strings are XML here, so the quotes in the formula are spelled &quot;. The
  // conditional format needs the token in two places, the text attribute and the SEARCH formula of
  // the rule. An empty list leaves only the search for leftover originals and the check of the
  // restored copy.
  const Case workbooks[] = {
      {"vml", testing::vml_xlsx(), {}},
      {"cf",
       testing::conditional_format_xlsx(),
       {"text=\"〔人01〕\"", "SEARCH(&quot;〔人01〕&quot;"}},
      {"basex", testing::hyperlink_base_xlsx(), {}},
  };
  std::vector<std::string> origs;
  for (const auto& [orig, token] : redact.map) origs.push_back(orig);
  // Each case as source, redacted and restored copy, under names LibreOffice keeps apart.
  const auto write_copies = [&](const Case& c, const std::string& ext, auto transform) {
    const std::string source = (dir / (std::string("src_") + c.stem + ext)).string();
    testing::write_file(source, c.bytes);
    const std::string redacted = (dir / (std::string("red_") + c.stem + ext)).string();
    ASSERT_TRUE(transform(source, redacted, redact, true)) << c.stem;
    EXPECT_EQ(testing::find_originals(redacted, origs), std::vector<std::string>{}) << c.stem;
    ASSERT_TRUE(transform(redacted, (dir / (std::string("back_") + c.stem + ext)).string(),
                          restoring(redact), true))
        << c.stem;
  };
  std::vector<std::string> files;
  for (const Case& c : documents) {
    write_copies(c, ".docx", transform_docx_file_with_options);
    for (const char* copy : {"src_", "red_", "back_"})
      files.push_back(copy + std::string(c.stem) + ".docx");
  }
  const auto texts = convert_all(dir, files, "txt:Text (encoded):UTF8", "txt");
  for (std::size_t i = 0; i < std::size(documents); ++i) {
    const Case& c = documents[i];
    // The files were listed in threes: case i has its source at 3 * i, its redacted copy at 3 * i
    // + 1 and its restored copy at 3 * i + 2. For the second case that is 3, 4 and 5. The order of
    // the prefixes in the loop that fills the list must match this.
    const std::string source = read_file(texts[3 * i]), redacted = read_file(texts[3 * i + 1]);
    // Guards the comparison at the end of the loop: two empty texts would be equal and pass.
    EXPECT_FALSE(source.empty()) << c.stem;
    for (const char* want : c.shown) {
      EXPECT_NE(redacted.find(want), std::string::npos) << c.stem << ": " << want << "\n"
                                                        << redacted;
    }
    for (const std::string& orig : origs) {
      EXPECT_EQ(redacted.find(orig), std::string::npos) << c.stem << ": " << orig << "\n"
                                                        << redacted;
    }
    // LibreOffice ends the line of a control bound to an author it finds blank (the restore
    // blanks the properties) without a carriage return; the text is the same.
    const auto lines = [](std::string text) {
      std::erase(text, '\r');
      return text;
    };
    EXPECT_EQ(lines(read_file(texts[3 * i + 2])), lines(source)) << c.stem;
  }

  // The list is reused, so the document names must go first, or they would be converted again and
  // shift the indexes. Workbooks are listed in pairs without the source: redacted at 2 * i,
  // restored at 2 * i + 1.
  files.clear();
  for (const Case& c : workbooks) {
    write_copies(c, ".xlsx", transform_xlsx_file_with_options);
    for (const char* copy : {"red_", "back_"})
      files.push_back(copy + std::string(c.stem) + ".xlsx");
  }
  const auto saved = convert_all(dir, files, "xlsx:Calc MS Excel 2007 XML", "xlsx");
  for (std::size_t i = 0; i < std::size(workbooks); ++i) {
    const Case& c = workbooks[i];
    const auto redacted = writer_testing::read_zip(saved[2 * i]);
    // Searches the package that LibreOffice saved. The redacted file itself was searched when it
    // was written; this second search covers what LibreOffice shows of it after loading it.
    EXPECT_EQ(testing::find_originals_in(redacted, origs), std::vector<std::string>{}) << c.stem;
    const auto back = writer_testing::read_zip(saved[2 * i + 1]);
    for (const char* want : c.shown) {
      const std::string sheet = writer_testing::entry_data(redacted, "xl/worksheets/sheet1.xml");
      EXPECT_NE(sheet.find(want), std::string::npos) << c.stem << ": " << want << "\n" << sheet;
    }
    // LibreOffice moves cell text into the shared strings when it saves, so the restored name is
    // looked for there, wherever the source kept it.
    const std::string strings = writer_testing::entry_data(back, "xl/sharedStrings.xml");
    EXPECT_NE(strings.find("张三"), std::string::npos) << c.stem << "\n" << strings;
  }
  // Index 3 is the restored copy of the second workbook, the conditional format: 2 * 1 + 1. A
  // workbook added before it, or a third copy per workbook, would make this read another file.
  const std::string rule =
      writer_testing::entry_data(writer_testing::read_zip(saved[3]), "xl/worksheets/sheet1.xml");
  EXPECT_NE(rule.find("text=\"张三\""), std::string::npos) << rule;
}

// A VML text box whose shape carries o:gfxdata (Word's cached copy of the shape, a zip holding the
// text box again): the rewrite leaves the copy out, and the document opens with the box showing
// the token, blanking on or off.
TEST(OfficeCheck, AShapeWithoutItsCachedCopyOpensWithItsTextBox) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  // The cached copy hides the name twice over, in a zip and then in base64, so a search of the
  // document XML for the name would not see it. That is why the test looks for the attribute
  // itself after the rewrite.
  const std::string cache = base64_encode(
      testing::build_zip({{"[Content_Types].xml", "<Types/>"},
                          {"drs/shapexml.xml",
                           "<xml><v:shape><v:textbox><div>经办：张三</div></v:textbox></v:shape>"
                           "</xml>"}}));
  const std::string body =
      "<w:p><w:r><w:t>正文</w:t></w:r></w:p><w:p><w:r><w:pict "
      "xmlns:o=\"urn:schemas-microsoft-com:office:office\"><v:shape id=\"box\" "
      "style=\"width:200pt;height:60pt\" o:gfxdata=\"" +
      cache +
      "\"><v:textbox><w:txbxContent><w:p><w:r><w:t>经办：张三</w:t></w:r></w:p></w:txbxContent>"
      "</v:textbox></v:shape></w:pict></w:r></w:p><w:sectPr/>";
  testing::write_file((dir / "shape.docx").string(), testing::document_bytes(body));
  std::vector<std::string> files;
  // The cached copy has to go whichever way the flag is set, since it holds body text and not a
  // property. The two outputs get different stems because they are converted in one run.
  for (const bool scrub : {true, false}) {
    const std::string out = std::string(scrub ? "on" : "off") + "_shape.docx";
    ASSERT_TRUE(transform_docx_file_with_options((dir / "shape.docx").string(),
                                                 (dir / out).string(), kReplacer, scrub));
    EXPECT_EQ(writer_testing::entry_data(writer_testing::read_zip(dir / out), "word/document.xml")
                  .find("gfxdata"),
              std::string::npos);
    files.push_back(out);
  }
  // A fodt file is a single uncompressed XML document, so the content of the text box can be
  // searched as a plain string. The token must show, which proves that dropping the attribute did
  // not cost the box its visible text.
  for (const auto& flat : convert_all(dir, files, "fodt", "fodt")) {
    const std::string text = read_file(flat);
    EXPECT_NE(text.find("经办：〔人01〕"), std::string::npos) << flat << "\n" << text;
    EXPECT_EQ(text.find("张三"), std::string::npos) << flat;
  }
}

// --- Names that stand in several parts of a workbook ---------------------------------------------

// A workbook whose formulas name a renamed sheet, a defined name over it and another workbook's
// sheet, and whose number format spells the company with escaped characters
// (workbook_name_fixtures.h). LibreOffice computes every formula of the redacted copies (blanking
// on, where the sheet and defined name are renamed, and off, where they stay) as in the source,
// shows the token through the number format, and computes the restored copy as the source.
TEST(OfficeCheck, FormulasNamingRenamedAndExternalSheetsComputeAsInTheSource) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  testing::write_file((dir / "names.xlsx").string(), testing::sheet_names_xlsx());
  // Both redacted copies are made from the source, and the restored one from the copy with the
  // flag on. That is the harder case, because there the sheet and the defined name were renamed
  // and must be renamed back.
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "names.xlsx").string(),
                                               (dir / "on.xlsx").string(), kReplacer, true));
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "names.xlsx").string(),
                                               (dir / "off.xlsx").string(), kReplacer, false));
  ASSERT_TRUE(transform_xlsx_file_with_options(
      (dir / "on.xlsx").string(), (dir / "back.xlsx").string(), restoring(kReplacer), true));
  // The results below are read by position: 0 is the source, 1 and 2 the redacted copies with the
  // flag on and off, 3 the restored copy.
  const auto csv = convert_all(dir, {"names.xlsx", "on.xlsx", "off.xlsx", "back.xlsx"},
                               "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
  const auto lines = [](const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::string text = read_file(file);
    std::erase(text, '\r');
    for (std::size_t from = 0; from < text.size();) {
      // If no line break is left, find returns npos and min cuts it to the end of the text, so a
      // last line without a break is kept. A break at the very end adds no empty line: "a\nb\n"
      // gives two lines, not three.
      const std::size_t end = std::min(text.find('\n', from), text.size());
      out.push_back(text.substr(from, end - from));
      from = end + 1;
    }
    return out;
  };
  const std::vector<std::string> source = lines(csv[0]);
  // ASSERT, because the code below takes begin() + 1 and indexes by row; with fewer lines it would
  // read past the end.
  ASSERT_EQ(source.size(), 7u) << read_file(csv[0]);
  // The source results are pinned to real values. Comparing the copies with the source alone would
  // also pass if a formula gave the same error in each of them.
  EXPECT_EQ(std::vector<std::string>(source.begin() + 1, source.end()),
            (std::vector<std::string>{"15", "12", "20", "1", "1", "北京星河科技有限公司42"}))
      << read_file(csv[0]);
  for (const std::size_t copy : {1u, 2u}) {
    const std::vector<std::string> redacted = lines(csv[copy]);
    ASSERT_EQ(redacted.size(), source.size()) << read_file(csv[copy]);
    EXPECT_EQ(redacted[0], "联系人：〔人01〕，〔企01〕") << copy;
    // Runs over rows 1 to 5, the five formula results, which must not change. The first and last
    // rows are checked apart because they show originals and so differ from the source.
    for (std::size_t row = 1; row + 1 < source.size(); ++row) {
      EXPECT_EQ(redacted[row], source[row]) << copy << " row " << row + 1;
    }
    // The cell holds only the number 42; the company in front of it comes from the number format.
    // The token must therefore have been written into the format, and the value must still be a
    // number for the format to apply.
    EXPECT_EQ(redacted.back(), "〔企01〕42") << copy;
  }
  EXPECT_EQ(lines(csv[3]), source);
}

// ---- Metafile pictures (EMF, EMF+, WMF) ------------------------------------------------------
// A Word document showing an EMF (with EMF+ strings, as Office writes it) and a WMF in GBK whose
// text records draw names, exported through the last check: LibreOffice opens the export, and the
// page it draws shows the tokens where the pictures drew the names, and no name.
TEST(OfficeCheck, MetafilePicturesDrawTheTokens) {
  if (!office_lane()) GTEST_SKIP() << "office lane only (QR_OFFICE_CHECK=1)";
  TempDir dir("qr_office");
  // Each entry gives the token first and the original second, the reverse of the pairs in
  // MapReplacer.
  const std::vector<MappingEntry> mappings = {
      {"〔人01〕", "张三", EntityCategory::person, MatchSource::dict, std::nullopt},
      {"〔企01〕", "北京星河科技有限公司", EntityCategory::org, MatchSource::dict, std::nullopt}};
  const TextSet whitelist;
  const RuleConfig rules;
  const MappingApplier applier(mappings, whitelist);
  const Replacer replacer = redacting_replacer(applier, rules);
  // Built from the same applier as the replacer, so the check and the replacement work from the
  // same mappings. The export receives it by pointer, so it must stay alive until that call
  // returns.
  const OriginalCheck check = original_check(applier, replacer);
  // A WMF text record holds bytes in the font's character set, not Unicode, so the text is encoded
  // before it goes in. For these characters GB18030 gives the same bytes as GBK.
  const std::string gbk = encode_with("GB18030", "联系人：张三").value();
  testing::EmfBuilder emf;
  // The company name is drawn twice in this one picture, by an EMF+ string inside a comment record
  // and by a plain EMF text record. A viewer may play either form, so both must carry the token.
  emf.font(1, 134)
      .plus_comment(testing::plus_header() + testing::plus_font("SimSun") +
                    testing::plus_draw_string("甲方：北京星河科技有限公司"))
      .text_out_w("甲方：北京星河科技有限公司", 10, 40);
  const std::string v =
      "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  // The run holds no text, only a reference to an image part by relationship id: rId2 leads to the
  // EMF and rId3 to the WMF.
  const auto picture = [](const char* id) {
    return std::string(
               "<w:p><w:r><w:pict><v:shape style=\"width:300pt;height:150pt\">"
               "<v:imagedata r:id=\"") +
           id + "\"/></v:shape></w:pict></w:r></w:p>";
  };
  const std::string document =
      std::string(kDecl) +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" " + v +
      "><w:body><w:p><w:r><w:t>甲方：北京星河科技有限公司，联系人张三。</w:t></w:r></w:p>" +
      picture("rId2") + picture("rId3") + "<w:sectPr/></w:body></w:document>";
  const std::string image = std::string(testing::kOfficeRel) + "image";
  writer_testing::write_zip(
      dir / "pictures.docx",
      {{"[Content_Types].xml",
        std::string(kDecl) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
            "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"
            "<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd."
            "openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
       {"_rels/.rels", std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs +
                           "\"><Relationship Id=\"rId1\" Type=\"" + kOfficeDoc +
                           "\" Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml", document},
       {"word/_rels/document.xml.rels",
        std::string(kDecl) + "<Relationships xmlns=\"" + kRelNs +
            "\"><Relationship Id=\"rId2\" Type=\"" + image +
            "\" Target=\"media/image1.emf\"/><Relationship Id=\"rId3\" Type=\"" + image +
            "\" Target=\"media/image2.wmf\"/></Relationships>"},
       {"word/media/image1.emf", emf.bytes()},
       {"word/media/image2.wmf", testing::WmfBuilder().font(134).text_out(gbk, 10, 40).bytes()}});
  // Goes through the export with the check attached, where the other tests call the transforms
  // directly. The result carries an error text on failure, which the next assertion prints.
  const auto exported =
      export_document_with_options((dir / "pictures.docx").string(), "docx", "", replacer,
                                   (dir / "out/pictures.docx").string(), true, &check);
  ASSERT_TRUE(exported) << exported.error();
  convert(dir, "out/pictures.docx", "pdf", "pdf");
  auto text = extract_pdf_text((dir / "conv/pictures.pdf").string());
  ASSERT_TRUE(text) << text.error();
  std::erase(*text, ' ');  // the PDF's text is laid out as drawn, a space between some glyphs
  for (const char* gone : {"张三", "北京星河"}) {
    EXPECT_EQ(text->find(gone), std::string::npos) << gone << "\n" << *text;
  }
  // The body says 甲方：〔企01〕 too; the EMF draws it again, the WMF draws 联系人：〔人01〕.
  const std::size_t first = text->find("甲方：〔企01〕");
  ASSERT_NE(first, std::string::npos) << *text;
  EXPECT_NE(text->find("甲方：〔企01〕", first + 1), std::string::npos) << *text;
  // The colon makes this text unique to the WMF: the body sentence has the same word directly
  // followed by the name, so it cannot satisfy the search.
  EXPECT_NE(text->find("联系人：〔人01〕"), std::string::npos) << *text;
}
// ---- end of metafile pictures ----------------------------------------------------------------

}  // namespace
}  // namespace qr
