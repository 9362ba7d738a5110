// What a redacted export leaves behind, driven as the page drives it: load, redact, export with
// the scrub flag on, then search every entry of the written package for every mapped original.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/leak_road.h"
#include "formats/docx_rewrite.h"
#include "formats/docx_text.h"
#include "formats/drawing_fixtures.h"
#include "formats/leak_check.h"
#include "formats/metadata_inspect.h"
#include "formats/office_fixtures.h"
#include "formats/place_fixtures.h"
#include "formats/writer_fixture.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xlsx_text.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr char kDict[] =
    "张三 => 人\n王五 => 人\n欧阳明轩 => 人\n赵六 => 人\n北京星河科技有限公司 => 企";

class ExportLeakTest : public testing::LeakRoadTest {
 protected:
  ExportLeakTest() : LeakRoadTest(kDict) {}

  // The exported package as the invariant reads it. With scrub on that is the file itself; with it
  // off the listed metadata places may keep originals, so they are blanked first: blanking them,
  // and nothing else, must leave no original.
  fs::path metadata_blanked(const Exported& e, bool scrub) const {
    if (scrub) return e.out;
    const bool workbook = e.out.extension() == ".xlsx";
    const fs::path blanked = root_ / (workbook ? "metadata_blanked.xlsx" : "metadata_blanked.docx");
    const auto blank =
        workbook ? transform_xlsx_file_with_options : transform_docx_file_with_options;
    EXPECT_TRUE(blank(e.out.string(), blanked.string(), writer_testing::MapReplacer{}, true));
    return blanked;
  }
};

// An amount whose parts a Word tab separates is found in the export exactly as in the preview:
// the exported text equals the preview's redacted text, whatever the shape.
TEST_F(ExportLeakTest, AmountsAcrossATabAreReplacedAsInThePreview) {
  const std::pair<const char*, const char*> shapes[] = {
      {"合同总价RMB", "88,000"}, {"总价¥", "1,000元"},  {"共计12,345", "元整"},
      {"预付USD", "5,000美元"},  {"押金3,000", "万元"}, {"尾款 CNY", "2,500.50 元"},
  };
  std::string body;
  for (const auto& [left, right] : shapes) {
    body += std::string("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">") + left +
            "</w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\">" + right + "</w:t></w:r></w:p>";
  }
  const fs::path file = root_ / "金额.docx";
  writer_testing::write_zip(file, testing::describe_package<writer_testing::FixtureEntry>(
                                      {{"word/document.xml", testing::word_document(body)}}));
  const Exported e = load_redact_export(file);
  ASSERT_FALSE(e.out.empty());
  ASSERT_EQ(e.batch["globalMappings"].size(), std::size(shapes)) << e.batch.dump();
  auto text = read_docx_text(e.out.string());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, e.batch["results"][0]["redactedText"].get<std::string>());
}

// A contact list whose numbers stand one character apart (the line break between two cells of a
// column, 、 or a comma in a text): every number gets its own token in the preview, and none is
// left in the exported file.
TEST_F(ExportLeakTest, NumbersOneCharacterApartAreEachReplaced) {
  const std::vector<std::string> numbers = {"13812345678", "13912345678", "15912345678",
                                            "11010519491231002X"};
  std::string rows;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string cell = "A" + std::to_string(i + 1);
    const std::string value = i + 1 < numbers.size()
                                  ? "<c r=\"" + cell + "\"><v>" + numbers[i] + "</v></c>"
                                  : "<c r=\"" + cell + "\" t=\"str\"><v>" + numbers[i] + "</v></c>";
    rows += "<row r=\"" + std::to_string(i + 1) + "\">" + value + "</row>";
  }
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool package;
  } cases[] = {
      {"contact sheet, numbers in consecutive rows", "通讯录.xlsx",
       testing::build_zip(testing::describe_package<testing::ZipFixtureEntry>(
           {{"[Content_Types].xml", "<Types/>"},
            {"xl/workbook.xml",
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<sheets><sheet name=\"Sheet1\" sheetId=\"1\"/></sheets></workbook>"},
            {"xl/worksheets/sheet1.xml", testing::worksheet(rows)}})),
       true},
      {"text, numbers after 、 and a comma", "名单.txt",
       "联系电话：13812345678、13912345678,15912345678\n11010519491231002X\n", false},
  };
  for (const Case& c : cases) {
    const fs::path file = root_ / c.file;
    testing::write_file(file.string(), c.bytes);
    const Exported e = load_redact_export(file);
    ASSERT_FALSE(e.out.empty()) << c.name << e.summary.dump();
    const auto origs = originals(e.batch);
    const std::string preview = e.batch["results"][0]["redactedText"].get<std::string>();
    for (const std::string& number : numbers) {
      EXPECT_NE(std::find(origs.begin(), origs.end(), number), origs.end())
          << c.name << ": " << number << e.batch.dump();
      EXPECT_EQ(preview.find(number), std::string::npos) << c.name << ": " << preview;
    }
    if (c.package) {
      EXPECT_EQ(testing::find_originals(e.out, numbers), std::vector<std::string>{}) << c.name;
    } else {
      const std::string exported = writer_testing::read_file(e.out);
      EXPECT_EQ(exported, preview) << c.name;
    }
  }
}

// A Word file with the names in every place besides the body that can carry them.
TEST_F(ExportLeakTest, DocxKeepsNoOriginalAnywhere) {
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string link =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
  const std::string body =
      "<w:p><w:r><w:t>甲方：北京星河科技有限公司，联系人张三，电话13812345678，邮箱 "
      "zhangsan@xinghe.com。</w:t></w:r>"
      "<w:ins w:id=\"1\" w:author=\"张三\" w:date=\"2024-05-01T00:00:00Z\"><w:r><w:t>补充</w:t>"
      "</w:r></w:ins><w:del w:id=\"2\" w:author=\"王五\"><w:r><w:delText>王五 13812345678"
      "</w:delText></w:r></w:del>"
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> "
      "HYPERLINK \"mailto:zhangsan@xinghe.com\" </w:instrText></w:r><w:r><w:fldChar "
      "w:fldCharType=\"separate\"/></w:r><w:hyperlink r:id=\"rId7\" w:tooltip=\"写信给张三\"><w:r>"
      "<w:t>写信</w:t></w:r></w:hyperlink><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
      "<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"张三照片\" title=\"张三\" "
      "descr=\"北京星河科技有限公司 标志\"/><a:graphic><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" "
      "name=\"张三.png\" descr=\"北京星河科技有限公司\"/></pic:nvPicPr></pic:pic></a:graphic>"
      "</wp:inline></w:drawing></w:r></w:p>"
      "<w:sdt><w:sdtPr><w:alias w:val=\"张三\"/><w:tag w:val=\"北京星河科技有限公司\"/></w:sdtPr>"
      "<w:sdtContent><w:p><w:r><w:t>签章</w:t></w:r></w:p></w:sdtContent></w:sdt>";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const fs::path file = root_ / "合同.docx";
  writer_testing::write_zip(
      file,
      testing::describe_package<writer_testing::FixtureEntry>(
          {{"[Content_Types].xml", decl + "<Types/>"},
           {"docProps/core.xml", testing::core_xml("<dc:creator>张三</dc:creator>")},
           {"docProps/app.xml",
            decl + "<Properties><Company>北京星河科技有限公司</Company></Properties>"},
           {"docProps/custom.xml",
            decl + "<Properties xmlns:vt=\"urn:vt\"><property fmtid=\"{D5CDD505}\" pid=\"2\" "
                   "name=\"客户 "
                   "北京星河科技有限公司\"><vt:lpwstr>张三</vt:lpwstr></property></Properties>"},
           {"word/document.xml", testing::word_document(body)},
           {"word/_rels/document.xml.rels",
            decl + "<Relationships xmlns=\"" + rel_ns + "\"><Relationship Id=\"rId7\" Type=\"" +
                link +
                "\" Target=\"mailto:zhangsan@xinghe.com?subject=%E5%BC%A0%E4%B8%89\" "
                "TargetMode=\"External\"/><Relationship Id=\"rId8\" Type=\"" +
                link +
                "\" "
                "Target=\"https://xinghe.example/"
                "%e5%8c%97%e4%ba%ac%e6%98%9f%e6%b2%b3%e7%a7%91%e6%8a"
                "%80%e6%9c%89%e9%99%90%e5%85%ac%e5%8f%b8\" "
                "TargetMode=\"External\"/></Relationships>"},
           {"word/comments.xml", decl + "<w:comments " + testing::kW +
                                     "><w:comment w:id=\"0\" w:author=\"张三\" "
                                     "w:initials=\"张\"><w:p><w:r><w:t>请王五核对"
                                     "</w:t></w:r></w:p></w:comment></w:comments>"},
           {"word/people.xml",
            decl + "<w15:people xmlns:w15=\"urn:w15\"><w15:person "
                   "w15:author=\"张三\"><w15:presenceInfo "
                   "w15:providerId=\"None\" w15:userId=\"张三\"/></w15:person></w15:people>"}}));
  // The export sheet lists what the export will change or blank beyond the body.
  std::vector<std::string> kinds;
  const auto summary = inspect_document_metadata(file.string());
  ASSERT_TRUE(summary) << summary.error();
  for (const auto& item : summary->items) kinds.push_back(item.kind);
  for (const char* kind : {"custom_properties", "hyperlinks", "authors", "alt_text"}) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
  }
  const Exported e = load_redact_export(file);
  ASSERT_FALSE(e.out.empty());
  const auto origs = originals(e.batch);
  ASSERT_GE(origs.size(), 5u) << e.batch.dump();
  EXPECT_EQ(testing::find_originals(e.out, origs), std::vector<std::string>{});
}

// A workbook with the names in its strings, a string with an undeclared entity, formulas and
// their cached values, header and footer, a validation list, a hyperlink, a comment (a name
// that only the comment holds, and one split over two runs), comment authors, a sheet name and
// a defined name that formulas refer to, and the titles of parts; a phone typed as a number (and
// one stored with an exponent), an e-mail in a literal string cell, a name only in a formula's
// literal and one split across two literals, a table whose column holds a name and a formula that
// refers to it, and a filter that keeps a name, on a sheet stored under another program's name.
fs::path write_workbook_with_names_everywhere(const fs::path& root) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string ns =
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships\"";
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const fs::path file = root / "客户.xlsx";
  writer_testing::write_zip(
      file,
      testing::describe_package<writer_testing::FixtureEntry>(
          {{"[Content_Types].xml", decl + "<Types/>"},
           {"docProps/app.xml",
            decl + "<Properties "
                   "xmlns:vt=\"urn:vt\"><TitlesOfParts><vt:vector><vt:lpstr>北京星河科技有限公司"
                   "</vt:lpstr><vt:lpstr>张三名单</vt:lpstr></vt:vector></TitlesOfParts></"
                   "Properties>"},
           {"docProps/core.xml", testing::core_xml("<dc:creator>张三</dc:creator>")},
           {"xl/workbook.xml",
            decl + "<workbook " + ns +
                "><sheets><sheet name=\"北京星河科技有限公司\" sheetId=\"1\" "
                "r:id=\"rId1\"/></sheets><definedNames><definedName name=\"张三名单\">"
                "'北京星河科技有限公司'!$A$1:$A$2</definedName></definedNames></workbook>"},
           {"xl/sharedStrings.xml",
            decl + "<sst " + ns +
                "><si><t>合同方：北京星河科技有限公司&nbsp;联系人张三</t></si>"
                "<si><r><rPr><b/></rPr><t>电话</t></r><r><t>13812345678</t></r></si></sst>"},
           {"xl/worksheets/sheet1.xml",
            decl + "<worksheet " + ns +
                "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                "<c r=\"B1\" "
                "t=\"str\"><f>IF(A1=\"\",\"张三\",'北京星河科技有限公司'!A2)</f><v>张三</v></c>"
                "<c r=\"C1\"><f>COUNTA(张三名单)</f><v>2</v></c></row><row r=\"2\"><c r=\"A2\">"
                "<v>13912345678</v></c><c r=\"B2\" t=\"str\"><v>lisi@xinghe.com</v></c><c "
                "r=\"C2\" t=\"str\"><f>\"赵六\"&amp;\"的订单\"</f><v>赵六的订单</v></c><c "
                "r=\"D2\"><f>SUM(客户表[王五])</f><v>0</v></c><c "
                "r=\"E2\"><f>LEN(\"欧阳\"&amp;\"明轩\")"
                "</f><v>4</v></c></row></sheetData>"
                "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\" "
                "display=\"张三的主页\"/></hyperlinks>"
                "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"D1\"><formula1>"
                "\"张三,王五\"</formula1></dataValidation></dataValidations>"
                "<headerFooter><oddHeader>&amp;L北京星河科技有限公司</"
                "oddHeader><oddFooter>&amp;R张三"
                "</oddFooter></headerFooter></worksheet>"},
           {"xl/worksheets/_rels/sheet1.xml.rels",
            decl + "<Relationships xmlns=\"" + rel_ns +
                "\"><Relationship Id=\"rId1\" Type=\"urn:link\" "
                "Target=\"mailto:zhangsan@xinghe.com\" TargetMode=\"External\"/></Relationships>"},
           {"xl/comments1.xml",
            decl + "<comments " + ns +
                "><authors><author>张三</author></authors><commentList>"
                "<comment ref=\"A1\" authorId=\"0\"><text><r><rPr><b/></rPr><t>北京星河</t></r><r>"
                "<t>科技有限公司 王五 zhangsan@xinghe.com</t></r></text></comment></commentList>"
                "</comments>"},
           {"xl/worksheets/Sheet0.xml",
            decl + "<worksheet " + ns +
                "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>王五</t></is></c>"
                "</row><row r=\"2\"><c r=\"A2\"><v>1.5912345678E10</v></c></row></sheetData>"
                "<autoFilter ref=\"A1:A2\"><filterColumn colId=\"0\"><filters><filter "
                "val=\"王五\"/></filters></filterColumn></autoFilter>"
                "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>"},
           {"xl/tables/table1.xml",
            decl + "<table " + ns +
                " id=\"1\" name=\"客户表\" displayName=\"客户表\" ref=\"A1:A2\"><tableColumns "
                "count=\"1\"><tableColumn id=\"1\" name=\"王五\"/></tableColumns></table>"}}));
  return file;
}

TEST_F(ExportLeakTest, XlsxKeepsNoOriginalAnywhere) {
  const fs::path file = write_workbook_with_names_everywhere(root_);

  const Exported e = load_redact_export(file);
  ASSERT_FALSE(e.out.empty());
  const auto origs = originals(e.batch);
  for (const char* want : {"张三", "王五", "赵六", "欧阳明轩", "北京星河科技有限公司",
                           "13812345678", "13912345678", "15912345678", "lisi@xinghe.com"}) {
    EXPECT_NE(std::find(origs.begin(), origs.end(), want), origs.end()) << want << e.batch.dump();
  }
  EXPECT_EQ(testing::find_originals(e.out, origs), std::vector<std::string>{});
  // The renamed sheet and defined name are referred to by their new names; the defined name
  // carries the token with its brackets escaped, as a name may hold no brackets.
  const auto entries = writer_testing::read_zip(e.out);
  const std::string book = writer_testing::entry_data(entries, "xl/workbook.xml");
  const std::string sheet = writer_testing::entry_data(entries, "xl/worksheets/sheet1.xml");
  EXPECT_NE(book.find("<sheet name=\"〔企01〕\""), std::string::npos) << book;
  EXPECT_NE(book.find("<definedName name=\"_u3014_人01_u3015_名单\">&apos;〔企01〕&apos;!$A$1:$A$2"
                      "</definedName>"),
            std::string::npos)
      << book;
  EXPECT_NE(sheet.find("&apos;〔企01〕&apos;!A2"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("COUNTA(_u3014_人01_u3015_名单)"), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("明轩"), std::string::npos) << sheet;  // the split name, joined and replaced
  EXPECT_NE(sheet.find("<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">〔号"),
            std::string::npos)
      << sheet;
}

// Without scrubbing, the originals may stay only in the metadata the export sheet lists: sheet and
// defined names (and the formulas' references to them, which must keep naming them), document
// properties, link targets and comment authors. Every text the preview showed (cells, numbers,
// formulas' literals, comments, table columns) leaves redacted all the same.
TEST_F(ExportLeakTest, XlsxWithoutScrubbingKeepsOriginalsOnlyInListedMetadata) {
  const fs::path file = write_workbook_with_names_everywhere(root_);
  const Exported e = load_redact_export(file, /*scrub=*/false);
  ASSERT_FALSE(e.out.empty());
  const auto origs = originals(e.batch);
  const auto erase_all = [](std::string& s, const std::string& what) {
    for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
  };
  for (auto entry : writer_testing::read_zip(e.out)) {
    if (entry.name == "xl/workbook.xml" || entry.name.starts_with("docProps/") ||
        entry.name.ends_with(".rels")) {
      continue;
    }
    erase_all(entry.data, "&apos;北京星河科技有限公司&apos;!");  // a reference to the sheet
    erase_all(entry.data, "'北京星河科技有限公司'!");
    erase_all(entry.data, "张三名单");  // a reference to the defined name
    if (entry.name == "xl/comments1.xml") {
      const std::size_t from = entry.data.find("<authors>");
      entry.data.erase(from, entry.data.find("</authors>") - from);
    }
    for (const std::string& orig : origs) {
      EXPECT_EQ(entry.data.find(orig), std::string::npos) << entry.name << ": " << orig;
    }
  }
}

// The invariant over what a Word document holds beyond its body: comments, footnotes and
// endnotes, a chart, and the workbook embedded behind it, which embeds a document of its own.
// Scrubbing on: no original anywhere, nested packages included. Scrubbing off: no original
// outside the metadata the export sheet listed, which blanking those alone (what scrubbing adds)
// removes.
TEST_F(ExportLeakTest, NotesChartsAndEmbeddedPackagesKeepNoOriginalScrubbingOrNot) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const auto notes = [&](const std::string& kind, const std::string& text) {
    return decl + "<w:" + kind + "s " + testing::kW + "><w:" + kind + " w:id=\"1\"" +
           (kind == "comment" ? " w:author=\"张三\"" : "") + "><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:" + kind + "></w:" + kind + "s>";
  };
  const std::string inner_doc =
      testing::build_zip(testing::describe_package<testing::ZipFixtureEntry>(
          {{"word/document.xml",
            testing::word_document("<w:p><w:r><w:t>附件：赵六签收</w:t></w:r></w:p>")},
           {"word/footnotes.xml", notes("footnote", "经办人 欧阳明轩")},
           {"docProps/core.xml", testing::core_xml("<dc:creator>王五</dc:creator>")}}));
  const std::string workbook = testing::workbook_bytes(
      {"北京星河科技有限公司", "欧阳明轩"},
      {{"xl/comments1.xml",
        decl + "<comments><authors><author>张三</author></authors><commentList><comment "
               "ref=\"A1\" authorId=\"0\"><text><t>核对 赵六</t></text></comment></commentList>"
               "</comments>"},
       {"xl/charts/chart1.xml", testing::chart_xml("欧阳", "明轩", "王五", {"赵六"}, {"1"})},
       {"xl/embeddings/Microsoft_Word_Document.docx", inner_doc}});
  const fs::path file = root_ / "报告.docx";
  testing::write_file(
      file.string(),
      testing::build_zip(testing::describe_package<testing::ZipFixtureEntry>(
          {{"[Content_Types].xml", decl + "<Types/>"},
           {"docProps/core.xml", testing::core_xml("<dc:creator>张三</dc:creator>")},
           {"word/document.xml",
            testing::word_document("<w:p><w:r><w:t>甲方：北京星河科技有限公司，联系人张三。"
                                   "</w:t></w:r></w:p>")},
           {"word/comments.xml", notes("comment", "请王五核对")},
           {"word/footnotes.xml", notes("footnote", "脚注：张三的电话")},
           {"word/endnotes.xml", notes("endnote", "尾注：北京星河科技有限公司")},
           {"word/charts/chart1.xml",
            testing::chart_xml("张", "三", "北京星河科技有限公司", {"王五"}, {"2"})},
           {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", workbook}})));
  // Names only the chart or the embedded packages hold are found, since they are read.
  for (const bool scrub : {true, false}) {
    const Exported e = load_redact_export(file, scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const auto origs = originals(e.batch);
    for (const char* want : {"张三", "王五", "欧阳明轩", "赵六", "北京星河科技有限公司"}) {
      EXPECT_NE(std::find(origs.begin(), origs.end(), want), origs.end()) << want;
    }
    EXPECT_EQ(testing::find_originals(metadata_blanked(e, scrub), origs),
              std::vector<std::string>{})
        << scrub;
  }
  std::vector<std::string> kinds;
  const auto summary = inspect_document_metadata(file.string());
  ASSERT_TRUE(summary) << summary.error();
  for (const auto& item : summary->items) {
    kinds.push_back(item.kind);
  }
  for (const char* kind : {"embedded_metadata", "author", "comments", "footnotes", "authors"}) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
  }
}

// The same for a workbook: its comment text, its chart and the document embedded in it.
TEST_F(ExportLeakTest, WorkbookCommentsChartsAndEmbeddedDocumentsKeepNoOriginal) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const fs::path file = root_ / "台账.xlsx";
  testing::write_file(
      file.string(),
      testing::workbook_bytes(
          {"北京星河科技有限公司 张三"},
          {{"xl/comments1.xml",
            decl + "<comments><authors><author>张三</author></authors><commentList><comment "
                   "ref=\"A1\" authorId=\"0\"><text><r><t>核对</t></r><r><t>王五</t></r></text>"
                   "</comment></commentList></comments>"},
           {"xl/charts/chart1.xml",
            testing::chart_xml("欧阳", "明轩", "张三", {"赵六", "王五"}, {"1", "2"})},
           {"xl/embeddings/Microsoft_Word_Document.docx",
            testing::document_bytes("<w:p><w:r><w:t>说明：赵六与欧阳明轩</w:t></w:r></w:p>")}}));
  for (const bool scrub : {true, false}) {
    const Exported e = load_redact_export(file, scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const auto origs = originals(e.batch);
    ASSERT_GE(origs.size(), 5u) << e.batch.dump();
    EXPECT_EQ(testing::find_originals(metadata_blanked(e, scrub), origs),
              std::vector<std::string>{})
        << scrub;
  }
}

// A workbook whose data a pivot table summarises: the pivot cache (its field names, its shared
// items, its records with phones typed as numbers), the pivot table's own captions, the cached
// values of another workbook that a formula refers to, a data connection, a slicer and the person
// behind a threaded comment. Scrubbing or not, no original is left outside the listed metadata; the
// cache's field name is the header cell's text as rewritten, so the pivot table still finds it.
TEST_F(ExportLeakTest, PivotCachesAndOtherCellCopiesKeepNoOriginal) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string ns =
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  const auto rels = [&](const std::vector<std::array<std::string, 3>>& to) {
    std::string out = decl + "<Relationships xmlns=\"" + testing::kPackageRelNs + "\">";
    for (const auto& [id, kind, target] : to) {
      out += "<Relationship Id=\"" + id + "\" Type=\"" + testing::kOfficeRel + kind +
             "\" Target=\"" + target + "\"" +
             (target.starts_with("file:") ? " TargetMode=\"External\"" : "") + "/>";
    }
    return out + "</Relationships>";
  };
  const fs::path file = root_ / "客户透视.xlsx";
  writer_testing::write_zip(
      file,
      testing::describe_package<writer_testing::FixtureEntry>(
          {{"[Content_Types].xml", ""},
           {"xl/workbook.xml",
            decl + "<workbook " + ns +
                "><sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
                "name=\"汇总\" sheetId=\"2\" r:id=\"rId2\"/></sheets><pivotCaches><pivotCache "
                "cacheId=\"1\" r:id=\"rId3\"/></pivotCaches><externalReferences>"
                "<externalReference r:id=\"rId4\"/></externalReferences></workbook>"},
           {"xl/_rels/workbook.xml.rels",
            rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                  {"rId2", "worksheet", "worksheets/sheet2.xml"},
                  {"rId3", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"},
                  {"rId4", "externalLink", "externalLinks/externalLink1.xml"},
                  {"rId5", "sharedStrings", "sharedStrings.xml"},
                  {"rId6", "connections", "connections.xml"},
                  {"rId7", "person", "persons/person.xml"},
                  {"rId8", "slicerCache", "slicerCaches/slicerCache1.xml"}})},
           {"xl/sharedStrings.xml",
            decl + "<sst " + ns +
                "><si><t>姓名</t></si><si><t>王五的电话</t></si><si><t>单位</t></si><si><t>张三"
                "</t></si><si><t>王五</t></si><si><t>北京星河科技有限公司</t></si></sst>"},
           {"xl/worksheets/sheet1.xml",
            decl + "<worksheet " + ns +
                "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
                "t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row><row r=\"2\"><c "
                "r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\"><v>13812345678</v></c><c r=\"C2\" "
                "t=\"inlineStr\"><is><t>北京星河科技有限公司</t></is></c></row><row r=\"3\"><c "
                "r=\"A3\" t=\"s\"><v>4</v></c><c "
                "r=\"B3\"><v>15987654321</v></c><c r=\"C3\" t=\"s\"><v>5</v></c></row><row "
                "r=\"4\"><c r=\"A4\" t=\"str\"><f>[1]客户!A1</f><v>张三</v></c></row>"
                "</sheetData></worksheet>"},
           {"xl/worksheets/sheet2.xml",
            decl + "<worksheet " + ns +
                "><sheetData><row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" "
                "t=\"inlineStr\"><is><t>计数项:王五的电话</t></is></c></row><row r=\"4\"><c "
                "r=\"A4\" t=\"s\"><v>3</v></c><c r=\"B4\"><v>1</v></c></row><row r=\"5\"><c "
                "r=\"A5\" t=\"s\"><v>4</v></c><c r=\"B5\"><v>1</v></c></row></sheetData>"
                "</worksheet>"},
           {"xl/worksheets/_rels/sheet2.xml.rels",
            rels({{"rId1", "pivotTable", "../pivotTables/pivotTable1.xml"},
                  {"rId2", "slicer", "../slicers/slicer1.xml"}})},
           {"xl/slicerCaches/slicerCache1.xml",
            decl + "<slicerCacheDefinition "
                   "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
                   "name=\"切片器_电话\" sourceName=\"王五的电话\"><pivotTables><pivotTable "
                   "tabId=\"2\" name=\"张三的透视表\"/></pivotTables><data><tabular "
                   "pivotCacheId=\"1\"><items count=\"2\"><i x=\"0\" s=\"1\"/><i x=\"1\" "
                   "s=\"1\"/></items></tabular></data></slicerCacheDefinition>"},
           {"xl/slicers/slicer1.xml",
            decl +
                "<slicers "
                "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><slicer "
                "name=\"电话\" cache=\"切片器_电话\" caption=\"王五的电话\" "
                "rowHeight=\"241300\"/></slicers>"},
           {"xl/pivotTables/pivotTable1.xml",
            decl + "<pivotTableDefinition " + ns +
                " name=\"张三的透视表\" cacheId=\"1\" dataCaption=\"值\" "
                "rowHeaderCaption=\"北京星河科技有限公司\"><location ref=\"A3:B5\" "
                "firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/><pivotFields "
                "count=\"3\"><pivotField axis=\"axisRow\" showAll=\"0\"><items count=\"3\">"
                "<item n=\"张三（负责人）\" x=\"0\"/><item x=\"1\"/><item t=\"default\"/>"
                "</items></pivotField><pivotField dataField=\"1\" showAll=\"0\"/><pivotField "
                "showAll=\"0\"/></pivotFields><rowFields count=\"1\"><field x=\"0\"/>"
                "</rowFields><dataFields count=\"1\"><dataField name=\"计数项:王五的电话\" "
                "fld=\"1\" subtotal=\"count\"/></dataFields></pivotTableDefinition>"},
           {"xl/pivotTables/_rels/pivotTable1.xml.rels",
            rels({{"rId1", "pivotCacheDefinition", "../pivotCache/pivotCacheDefinition1.xml"}})},
           {"xl/pivotCache/pivotCacheDefinition1.xml",
            decl + "<pivotCacheDefinition " + ns +
                " r:id=\"rId1\" recordCount=\"2\"><cacheSource type=\"worksheet\">"
                "<worksheetSource ref=\"A1:C3\" sheet=\"数据\"/></cacheSource><cacheFields "
                "count=\"3\"><cacheField name=\"姓名\" numFmtId=\"0\"><sharedItems count=\"2\">"
                "<s v=\"张三\"/><s v=\"王五\"/></sharedItems></cacheField><cacheField "
                "name=\"王五的电话\" numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
                "containsString=\"0\" containsNumber=\"1\" containsInteger=\"1\" "
                "minValue=\"13812345678\" maxValue=\"15987654321\"/></cacheField><cacheField "
                "name=\"单位\" numFmtId=\"0\"><sharedItems count=\"1\"><s "
                "v=\"北京星河科技有限公司\"/></sharedItems></cacheField></cacheFields>"
                "</pivotCacheDefinition>"},
           {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
            rels({{"rId1", "pivotCacheRecords", "pivotCacheRecords1.xml"}})},
           {"xl/pivotCache/pivotCacheRecords1.xml",
            decl + "<pivotCacheRecords " + ns +
                " count=\"2\"><r><x v=\"0\"/><n v=\"13812345678\"/><x v=\"0\"/></r><r><x "
                "v=\"1\"/><n v=\"15987654321\"/><x v=\"0\"/></r></pivotCacheRecords>"},
           {"xl/externalLinks/externalLink1.xml",
            decl + "<externalLink " + ns +
                "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"客户\"/>"
                "</sheetNames><sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell "
                "r=\"A1\" t=\"str\"><v>张三</v></cell><cell r=\"B1\"><v>15987654321</v>"
                "</cell></row></sheetData></sheetDataSet></externalBook></externalLink>"},
           {"xl/externalLinks/_rels/externalLink1.xml.rels",
            rels({{"rId1", "externalLinkPath", "file:///D:/共享/名单.xlsx"}})},
           {"xl/connections.xml",
            decl + "<connections " + ns +
                "><connection id=\"1\" name=\"张三的查询\" type=\"1\"><dbPr "
                "connection=\"DSN=客户库\" command=\"SELECT * FROM 客户 WHERE "
                "姓名=&apos;王五&apos;\"/></connection></connections>"},
           {"xl/persons/person.xml",
            decl + "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/"
                   "threadedcomments\"><person displayName=\"张三\" id=\"{1}\" "
                   "providerId=\"None\"/></personList>"}}));
  for (const bool scrub : {true, false}) {
    const Exported e = load_redact_export(file, scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const auto origs = originals(e.batch);
    for (const char* want :
         {"张三", "王五", "北京星河科技有限公司", "13812345678", "15987654321"}) {
      EXPECT_NE(std::find(origs.begin(), origs.end(), want), origs.end()) << want;
    }
    EXPECT_EQ(testing::find_originals(metadata_blanked(e, scrub), origs),
              std::vector<std::string>{})
        << scrub;

    const auto entries = writer_testing::read_zip(e.out);
    const std::string strings = writer_testing::entry_data(entries, "xl/sharedStrings.xml");
    const std::size_t phone = strings.find("的电话</t>");
    ASSERT_NE(phone, std::string::npos) << strings;
    const std::size_t from = strings.rfind('>', phone) + 1;
    const std::string header = strings.substr(from, phone + std::strlen("的电话") - from);
    const std::string cache =
        writer_testing::entry_data(entries, "xl/pivotCache/pivotCacheDefinition1.xml");
    EXPECT_NE(cache.find("<cacheField name=\"" + header + "\""), std::string::npos)
        << header << "\n"
        << cache;
    const std::string records =
        writer_testing::entry_data(entries, "xl/pivotCache/pivotCacheRecords1.xml");
    EXPECT_NE(records.find("<s v=\"〔号"), std::string::npos) << records;
    // A slicer filters by the field's rewritten name, on the pivot table's rewritten name.
    const std::string slicer =
        writer_testing::entry_data(entries, "xl/slicerCaches/slicerCache1.xml");
    EXPECT_NE(slicer.find("sourceName=\"" + header + "\""), std::string::npos) << slicer;
    const std::size_t pivot_name = slicer.find("tabId=\"2\" name=\"");
    ASSERT_NE(pivot_name, std::string::npos) << slicer;
    const std::size_t name_from = pivot_name + std::strlen("tabId=\"2\" name=\"");
    const std::string name = slicer.substr(name_from, slicer.find('"', name_from) - name_from);
    EXPECT_NE(writer_testing::entry_data(entries, "xl/pivotTables/pivotTable1.xml")
                  .find(" name=\"" + name + "\""),
              std::string::npos)
        << name;
  }
}

// The text between `open` and the next `close` in `text`, or "".
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t from = text.find(open);
  if (from == std::string::npos) return "";
  const std::size_t start = from + open.size();
  return text.substr(start, text.find(close, start) - start);
}

// The places that templates, mail merges and intranet tools fill besides the body, each in a file
// of its own (place_fixtures.h), exported with blanking on and off: every original the preview
// showed is gone from the export (with blanking off, from all but the metadata the export sheet
// lists, which blanking those alone removes), the name that only the place holds was read and
// detected, what repeats a value holds the same token, and restoring the export gives the loaded
// text back.
TEST_F(ExportLeakTest, EveryPlaceAPackageKeepsTextInIsRewrittenBlankingOrNot) {
  using Entries = std::vector<writer_testing::ReadEntry>;
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    std::vector<std::string> detected;  // originals the loaded text yields
    std::function<void(ExportLeakTest&, const Exported&, const Entries&, bool scrub)> check;
  } cases[] = {
      {"custom XML bound to content controls, and a bibliography",
       "绑定.docx",
       testing::custom_xml_docx(),
       {"张三", "王五", "北京星河科技有限公司", "zhangsan@xinghe.com", "欧阳明轩", "赵六"},
       [](ExportLeakTest&, const Exported& e, const Entries& entries, bool scrub) {
         const std::string body = writer_testing::entry_data(entries, "word/document.xml");
         const std::string item = writer_testing::entry_data(entries, "customXml/item1.xml");
         // The control shows the token its bound value holds, so opening the file shows it.
         const std::string party = between(item, "<ns0:party>", "</ns0:party>");
         EXPECT_EQ(party, token_of(e, "张三"));
         EXPECT_NE(body.find("<w:t xml:space=\"preserve\">" + party + "</w:t>"), std::string::npos)
             << body;
         // The item's namespace, its schema reference and the control's mapping still agree.
         const std::string props = writer_testing::entry_data(entries, "customXml/itemProps1.xml");
         const std::string uri = between(props, "ds:schemaRef ds:uri=\"", "\"");
         EXPECT_NE(uri.find(token_of(e, "张三")), std::string::npos) << props;
         EXPECT_NE(item.find("xmlns:ns0=\"" + uri + "\""), std::string::npos) << item;
         EXPECT_NE(body.find("xmlns:ns0=&apos;" + uri + "&apos;"), std::string::npos) << body;
         // The author a control shows is content: its token with blanking off, gone with it on.
         const std::string core = writer_testing::entry_data(entries, "docProps/core.xml");
         EXPECT_EQ(between(core, "<dc:creator>", "</dc:creator>"),
                   scrub ? "" : token_of(e, "王五"));
       }},
      {"a glossary of building blocks",
       "词汇表.docx",
       testing::glossary_docx(),
       {"张三", "北京星河科技有限公司", "赵六"},
       [](ExportLeakTest&, const Exported& e, const Entries& entries, bool) {
         const std::string glossary =
             writer_testing::entry_data(entries, "word/glossary/document.xml");
         EXPECT_NE(glossary.find("<w:name w:val=\"" + token_of(e, "张三") + "签名\"/>"),
                   std::string::npos)
             << glossary;
       }},
      {"altChunk parts: HTML, a Word document and UTF-16 text",
       "内容块.docx",
       testing::alt_chunk_docx(),
       {"张三", "北京星河科技有限公司", "欧阳明轩", "赵六", "王五", "13812345678",
        "zhangsan@xinghe.com"},
       [](ExportLeakTest&, const Exported& e, const Entries& entries, bool scrub) {
         const std::string html = writer_testing::entry_data(entries, "word/afchunk1.htm");
         EXPECT_NE(html.find("<b>" + token_of(e, "北京星河科技有限公司") + "</b>"),
                   std::string::npos)
             << html;
         const std::string text = writer_testing::entry_data(entries, "word/afchunk3.txt");
         EXPECT_EQ(text, testing::utf16le_with_mark("附言：" + token_of(e, "王五") + " " +
                                                    token_of(e, "13812345678") + "\r\n"));
         const auto chunk = writer_testing::read_zip_bytes(
             writer_testing::entry_data(entries, "word/afchunk2.docx"));
         const std::string core = writer_testing::entry_data(chunk, "docProps/core.xml");
         EXPECT_EQ(between(core, "<dc:creator>", "</dc:creator>"), scrub ? "" : "张三");
       }},
      {"simple and complex field codes",
       "域.docx",
       testing::field_code_docx(),
       {"张三", "北京星河科技有限公司", "zhangsan@xinghe.com"},
       [](ExportLeakTest&, const Exported& e, const Entries& entries, bool) {
         const std::string body = writer_testing::entry_data(entries, "word/document.xml");
         const std::string company = token_of(e, "北京星河科技有限公司");
         EXPECT_NE(body.find("w:instr=\" MERGEFIELD " + company + " \\* MERGEFORMAT \""),
                   std::string::npos)
             << body;
         EXPECT_NE(body.find("«" + company + "»"), std::string::npos) << body;
       }},
      {"a watermark in a header",
       "水印.docx",
       testing::watermark_docx(),
       {"北京星河科技有限公司", "赵六"},
       [](ExportLeakTest&, const Exported& e, const Entries& entries, bool) {
         const std::string header = writer_testing::entry_data(entries, "word/header1.xml");
         EXPECT_NE(header.find("string=\"" + token_of(e, "北京星河科技有限公司") + " " +
                               token_of(e, "赵六") + "专用\""),
                   std::string::npos)
             << header;
       }},
      {"a workbook's comment box and button label",
       "按钮.xlsx",
       testing::vml_xlsx(),
       {"张三", "北京星河科技有限公司", "欧阳明轩"},
       [](ExportLeakTest&, const Exported& e, const Entries& entries, bool) {
         const std::string vml = writer_testing::entry_data(entries, "xl/drawings/vmlDrawing1.vml");
         EXPECT_NE(vml.find(">" + token_of(e, "欧阳明轩") + "</font>"), std::string::npos) << vml;
         EXPECT_NE(vml.find("<x:Anchor>1, 15, 0, 2, 3, 15, 3, 16</x:Anchor>"), std::string::npos);
       }},
      {"conditional formats looking for a name",
       "条件格式.xlsx",
       testing::conditional_format_xlsx(),
       {"张三", "王五"},
       [](ExportLeakTest&, const Exported& e, const Entries& entries, bool) {
         const std::string sheet = writer_testing::entry_data(entries, "xl/worksheets/sheet1.xml");
         for (const char* name : {"张三", "王五"}) {
           const std::string token = token_of(e, name);
           EXPECT_NE(sheet.find("text=\"" + token + "\""), std::string::npos) << sheet;
           EXPECT_NE(sheet.find("SEARCH(&quot;" + token + "&quot;,A1)"), std::string::npos)
               << sheet;
         }
       }},
      {"a document's hyperlink base",
       "链接基础.docx",
       testing::hyperlink_base_docx(),
       {"张三", "zhangsan@xinghe.com"},
       [](ExportLeakTest&, const Exported&, const Entries& entries, bool scrub) {
         const std::string app = writer_testing::entry_data(entries, "docProps/app.xml");
         EXPECT_EQ(between(app, "<HyperlinkBase>", "</HyperlinkBase>"),
                   scrub ? "" : "mailto:zhangsan@xinghe.com");
       }},
      {"a workbook's hyperlink base",
       "链接基础.xlsx",
       testing::hyperlink_base_xlsx(),
       {"张三", "zhangsan@xinghe.com"},
       [](ExportLeakTest&, const Exported&, const Entries& entries, bool scrub) {
         const std::string app = writer_testing::entry_data(entries, "docProps/app.xml");
         EXPECT_EQ(between(app, "<HyperlinkBase>", "</HyperlinkBase>"),
                   scrub ? "" : "mailto:zhangsan@xinghe.com");
       }},
  };
  for (const Case& c : cases) {
    const fs::path file = root_ / c.file;
    testing::write_file(file.string(), c.bytes);
    for (const bool scrub : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (scrub ? ", blanking on" : ", blanking off"));
      const Exported e = load_redact_export(file, scrub);
      ASSERT_FALSE(e.out.empty()) << e.summary.dump();
      const auto origs = originals(e.batch);
      for (const std::string& want : c.detected) {
        EXPECT_NE(std::find(origs.begin(), origs.end(), want), origs.end()) << want;
      }
      EXPECT_EQ(testing::find_originals(metadata_blanked(e, scrub), origs),
                std::vector<std::string>{});
      c.check(*this, e, writer_testing::read_zip(e.out), scrub);
      EXPECT_EQ(restored_text(e), e.doc["content"].get<std::string>());
    }
  }
}

// An altChunk in a format no rewrite handles (RTF here) cannot be shown or exported: loading
// refuses the document, and a source that gained one after it was loaded fails its export and
// writes nothing.
TEST_F(ExportLeakTest, AChunkOfAFormatThatCannotBeRewrittenIsRefused) {
  const fs::path file = root_ / "内容块.docx";
  const std::string refusal =
      "无法处理此格式的内容块（application/rtf）：请在 Word 中打开本文档并另存一次，使内容块并入"
      "正文，再重新导入";
  testing::write_file(file.string(), testing::rtf_chunk_docx());
  const json loaded = call("cmd_load_files", {{"paths", {file.string()}}});
  EXPECT_NE(loaded.dump().find("读取嵌入文档 word/afchunk1.rtf 失败: " + refusal),
            std::string::npos)
      << loaded.dump();

  testing::write_file(file.string(), testing::document_bytes("<w:p><w:r><w:t>正文：张三</w:t>"
                                                             "</w:r></w:p>"));
  const Exported e = load_redact_export(
      file, true, [&] { testing::write_file(file.string(), testing::rtf_chunk_docx()); });
  EXPECT_TRUE(e.out.empty());
  EXPECT_EQ(e.summary, json("导出失败，未写入任何文件：1 份文档无法导出\n内容块.docx：嵌入文档 "
                            "word/afchunk1.rtf 无法脱敏导出: " +
                            refusal));
  EXPECT_FALSE(fs::exists(redacted_dir()) && !fs::is_empty(redacted_dir()));
  // The export sheet says so before the export is tried.
  const auto summary = inspect_document_metadata(file.string());
  ASSERT_TRUE(summary) << summary.error();
  ASSERT_FALSE(summary->items.empty());
  EXPECT_EQ(summary->items[0].kind, "embedded_refused");
  EXPECT_EQ(summary->items[0].detail, "无法处理的嵌入文档 1 个（afchunk1.rtf），此文档将无法导出");
  EXPECT_EQ(summary->items[0].handling, MetadataHandling::unrewritable);
}

// A presentation embedded in a Word document is no package the rewriters know: it leaves as it is
// but for the originals in it, which the export's last check replaces value by value, blanking on
// or off. The export sheet says exactly that of it.
TEST_F(ExportLeakTest, AnEmbeddedPresentationLeavesWithItsOriginalsReplaced) {
  const std::string slide =
      "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>汇报人：张三</a:t></a:r>"
      "</a:p></p:sld>";
  const std::string deck = testing::build_zip({{"ppt/slides/slide1.xml", slide}});
  const fs::path file = root_ / "汇报.docx";
  testing::write_file(file.string(),
                      testing::document_bytes("<w:p><w:r><w:t>联系人：张三</w:t></w:r></w:p>",
                                              {{"word/embeddings/Deck.pptx", deck}}));
  const auto summary = inspect_document_metadata(file.string());
  ASSERT_TRUE(summary) << summary.error();
  ASSERT_FALSE(summary->items.empty());
  EXPECT_EQ(summary->items[0].detail,
            "无法脱敏的嵌入文件 1 "
            "个（Deck.pptx），其内容中的已脱敏原文导出时逐处替换，无法替换时拒绝导出");
  EXPECT_EQ(summary->items[0].handling, MetadataHandling::unrewritable);
  for (const bool scrub : {true, false}) {
    SCOPED_TRACE(scrub ? "blanking on" : "blanking off");
    const Exported e = load_redact_export(file, scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const auto out = writer_testing::read_zip_bytes(
        writer_testing::entry_data(writer_testing::read_zip(e.out), "word/embeddings/Deck.pptx"));
    EXPECT_EQ(writer_testing::entry_data(out, "ppt/slides/slide1.xml"),
              "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>汇报人：" +
                  token_of(e, "张三") + "</a:t></a:r></a:p></p:sld>");
  }
}

// A source that changed after it was loaded, so that a run now holds an entity the reader does
// not know: the document's export fails with a text naming the part, and nothing is written.
TEST_F(ExportLeakTest, APartTheExportCannotParseFailsTheExportAndWritesNothing) {
  const fs::path file = root_ / "合同.docx";
  const auto body = [](const std::string& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
  };
  testing::write_file(file.string(), testing::document_bytes(body("联系人：张三")));
  const Exported e = load_redact_export(file, true, [&] {
    testing::write_file(file.string(), testing::document_bytes(body("联系人：张三&nbsp;经理")));
  });
  EXPECT_TRUE(e.out.empty());
  ASSERT_TRUE(e.summary.is_string()) << e.summary.dump();
  EXPECT_EQ(e.summary.get<std::string>(),
            "导出失败，未写入任何文件：1 份文档无法导出\n"
            "合同.docx：XML 解码失败: 未定义的实体引用: &nbsp;（部件 word/document.xml）");
  std::size_t files = 0;
  if (fs::exists(redacted_dir())) {
    for (const auto& entry : fs::directory_iterator(redacted_dir())) {
      (void)entry;
      ++files;
    }
  }
  EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace qr
