/*
 * Tests the rewriting of workbook text at two levels. The XML tests pass one part as a string to
 * transform_xlsx_xml and compare the result byte for byte. The file tests write a small ZIP
 * package into a temporary directory, run transform_xlsx_file_with_options over it with the scrub
 * flag on or off, and read the output back entry by entry. A MapReplacer holding text pairs stands
 * for the redaction, and the same pairs turned round stand for the restore, so a round trip can be
 * compared with the source package.
 */
#include "formats/xlsx_rewrite.h"

#include <gtest/gtest.h>

#include "formats/leak_check.h"
#include "formats/package_fixture.h"
#include "formats/workbook_name_fixtures.h"
#include "formats/writer_fixture.h"
#include "formats/xlsx_names.h"
#include "formats/xlsx_text.h"

namespace qr {
namespace {

using writer_testing::entry_data;
using writer_testing::FixtureEntry;
using writer_testing::MapReplacer;
using writer_testing::read_zip;
using writer_testing::TempDir;

// The last replacement holds all five characters that XML has predefined entities for, so a writer
// that forgets to escape one of them shows up in the expected output. The other pairs map a
// person, a company and a phone number to bracketed tokens.
const MapReplacer kNames{{{"张三", "〔人01〕"},
                          {"北京星河科技有限公司", "〔企01〕"},
                          {"13812345678", "〔号01〕"},
                          {"A&B", "<x&y>\"'"}}};

// The runs of one string item are joined before the replacer sees them, because a name can be
// split by formatting. With 张 in a bold run and 三 in a plain one, the replacer gets 张三; the whole
// result goes into the first run and the second is left empty but still present, so the run
// structure survives. Numeric cell values are outside this function's reach: 13812345678 is in the
// map, yet the cell holding it comes out unchanged.
TEST(TransformXlsxXml, StringsAreRewrittenRunByRun) {
  struct Case {
    const char* name;
    // Both strings are complete XML, compared exactly. A rewritten run gains xml:space="preserve"
    // because its text may now begin or end with spaces; a string the replacer leaves alone must
    // keep its bytes, down to the way its character references are spelled.
    std::string in, out;
  } cases[] = {
      {"rich text name over a bold and a plain run",
       "<sst><si><r><rPr><b/></rPr><t>张</t></r><r><t>三</t></r></si></sst>",
       "<sst><si><r><rPr><b/></rPr><t xml:space=\"preserve\">〔人01〕</t></r><r>"
       "<t xml:space=\"preserve\"></t></r></si></sst>"},
      {"unchanged string is written as read",
       "<sst><si><t xml:space=\"preserve\">第一行&#10;第二行 &amp; &#x4E2D;</t></si></sst>",
       "<sst><si><t xml:space=\"preserve\">第一行&#10;第二行 &amp; &#x4E2D;</t></si></sst>"},
      {"character reference in a rewritten run is written resolved",
       "<sst><si><t>张三&#10;x</t></si></sst>",
       "<sst><si><t xml:space=\"preserve\">〔人01〕\nx</t></si></sst>"},
      {"replacement is escaped", "<sst><si><t>A&amp;B</t></si></sst>",
       "<sst><si><t xml:space=\"preserve\">&lt;x&amp;y&gt;&quot;&apos;</t></si></sst>"},
      {"prefixed names", "<x:sst><x:si><x:t>张三</x:t></x:si></x:sst>",
       "<x:sst><x:si><x:t xml:space=\"preserve\">〔人01〕</x:t></x:si></x:sst>"},
      {"phonetic run joins the string",
       "<sst><si><t>张</t><rPh sb=\"0\" eb=\"1\"><t>三</t></rPh></si></sst>",
       "<sst><si><t xml:space=\"preserve\">〔人01〕</t><rPh sb=\"0\" eb=\"1\"><t "
       "xml:space=\"preserve\">"
       "</t></rPh></si></sst>"},
      {"inline string in a sheet; numbers untouched",
       "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>北京星河科技有限公司</t></is></c>"
       "<c><v>13812345678</v></c></row></sheetData></worksheet>",
       "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t "
       "xml:space=\"preserve\">〔企01〕</t></is></c>"
       "<c><v>13812345678</v></c></row></sheetData></worksheet>"},
      {"unknown entity: piece left out, run kept",
       "<sst><si><t>a&nbsp;b</t></si><si><t>张三</t></si></sst>",
       "<sst><si><t>a&nbsp;b</t></si><si><t xml:space=\"preserve\">〔人01〕</t></si></sst>"},
      {"container left open at the end is flushed", "<sst><si><t>张三</t>",
       "<sst><si><t xml:space=\"preserve\">〔人01〕</t>"},
  };
  for (const auto& c : cases) {
    auto got = transform_xlsx_xml(c.in, kNames);
    // Dereferencing a failed result would not be valid, so this check ends the test at the first
    // failing case instead of going on to the next.
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.out) << c.name;
  }
}

// Of the six string items, three cause a call. An item without a text element, one with a
// self-closed text element and a self-closed item are skipped, while an opened and closed pair
// counts even when empty. Thus two empty text elements give one call with an empty string, and a
// followed by b gives one call with ab.
TEST(TransformXlsxXml, WhichContainersReachTheReplacer) {
  std::vector<std::string> calls;
  MapReplacer r;
  r.calls = &calls;
  auto got = transform_xlsx_xml(
      "<sst><si><r><rPr/></r></si><si><t/></si><si><t>  </t></si><si><t></t><t></t></si>"
      "<si/><si><t>a</t><t>b</t></si></sst>",
      r);
  ASSERT_TRUE(got) << got.error();
  // The recorded list fixes the order of the calls as well as their number. White space arrives
  // untrimmed, as the two blanks show.
  EXPECT_EQ(calls, (std::vector<std::string>{"  ", "", "ab"}));
}

// Unlike string items, the runs of a comment are not joined: each text piece goes to the replacer
// alone. The author element holds 张三 too, but it never appears among the calls and is written back
// as read.
TEST(TransformXlsxXml, CommentTextGoesPieceByPieceAndAuthorsStay) {
  const std::string in =
      "<comments><authors><author>审计 张三</author></authors><commentList><comment ref=\"B2\">"
      "<text><r><rPr><b/></rPr><t>张</t></r><r><t xml:space=\"preserve\">三 "
      "的电话&#10;需复核</t></r>"
      "</text></comment></commentList></comments>";
  std::vector<std::string> calls;
  MapReplacer r{{{"电话", "〔词01〕"}}};
  r.calls = &calls;
  auto got = transform_xlsx_xml(in, r);
  ASSERT_TRUE(got) << got.error();
  // The second piece arrives with its character reference already resolved to a newline. A name
  // split over two pieces, as 张 and 三 are here, is therefore not seen as one by the replacer.
  EXPECT_EQ(calls, (std::vector<std::string>{"张", "三 的电话\n需复核"}));
  // The first run keeps its tag without xml:space since nothing in it changed. In the second one
  // the replacement also turns the reference into a real newline, because a changed piece is
  // written from its resolved text.
  EXPECT_EQ(
      *got,
      "<comments><authors><author>审计 张三</author></authors><commentList><comment ref=\"B2\">"
      "<text><r><rPr><b/></rPr><t>张</t></r><r><t xml:space=\"preserve\">三 "
      "的〔词01〕\n需复核</t></r>"
      "</text></comment></commentList></comments>");

  // In a comment an unknown entity makes the whole call fail, whereas in a string item the same
  // text is only left out and the run kept. The error is handed on without the XLSX prefix; only
  // the mismatched tag below gets it.
  auto bad = transform_xlsx_xml("<comments><text><t>a&nbsp;b</t></text></comments>", r);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().find("解析 XLSX XML 失败"), std::string::npos) << "reader text, unprefixed";
  auto mismatched = transform_xlsx_xml("<sst><si><t>x</si></sst>", r);
  ASSERT_FALSE(mismatched);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the prefix.
  EXPECT_EQ(mismatched.error().rfind("解析 XLSX XML 失败: ", 0), 0u) << mismatched.error();
}

// A workbook with one entry for each route through the file transform: shared strings with a
// plain, a split and an unchanged item, an inline string, a formula literal, comments, a threaded
// comment, property parts, an empty directory entry and parts that are just copied. The failure
// test picks entries by position (5 is the shared strings, 7 is sheet10.xml, 8 is sheet2.xml), so
// inserting an entry before those would spoil a different part than the expected messages name.
std::vector<FixtureEntry> workbook_fixture() {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  return testing::describe_package<FixtureEntry>({
      {"[Content_Types].xml", decl + "<Types/>"},
      {"_rels/.rels", decl + "<Relationships/>"},
      {"docProps/app.xml",
       decl + "<Properties><Application>Excel</Application><Company>星河</Company>"
              "<TitlesOfParts><vt:lpstr>销售数据</vt:lpstr></TitlesOfParts></Properties>"},
      {"docProps/core.xml", decl + "<cp:coreProperties><dc:creator>销售部 陈七</dc:creator>"
                                   "<cp:revision>1</cp:revision></cp:coreProperties>"},
      {"xl/workbook.xml",
       decl + "<workbook><sheets><sheet name=\"张三\" sheetId=\"1\"/></sheets></workbook>"},
      {"xl/sharedStrings.xml",
       decl + "<sst count=\"4\" uniqueCount=\"4\"><si><t "
              "xml:space=\"preserve\">客户</t></si><si><t>张三</t>"
              "</si><si><r><rPr><b/></rPr><t>北京星河</t></r><r><t>科技有限公司</t></r></si>"
              "<si><t xml:space=\"preserve\">第一行&#10;第二行</t></si></sst>"},
      {"xl/worksheets/", ""},
      {"xl/worksheets/sheet10.xml",
       decl + "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" "
              "t=\"inlineStr\"><is><t>张三 13812345678</t></is></c><c "
              "r=\"C1\"><f>\"张三\"</f><v>0</v></c>"
              "</row></sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml", decl + "<worksheet><sheetData/></worksheet>"},
      {"xl/worksheets/_rels/sheet10.xml.rels", decl + "<Relationships/>"},
      {"xl/comments1.xml",
       decl + "<comments><authors><author>审计 张三</author></authors><commentList><comment "
              "ref=\"B1\">"
              "<text><t>张三 的电话需复核</t></text></comment></commentList></comments>"},
      {"xl/threadedComments/threadedComment1.xml",
       decl + "<ThreadedComments><text>张三</text></ThreadedComments>"},
  });
}

// With a replacer that returns its input, nothing may be normalised on the way: each part has to
// come back byte for byte, including the XML declaration with its line break and the character
// reference in the shared strings.
TEST(TransformXlsxFile, IdentityReplacerKeepsEveryEntry) {
  TempDir dir("qr_xlsx");
  const auto entries = workbook_fixture();
  writer_testing::write_zip(dir / "s.xlsx", entries);
  // Both rounds write to the same output path, so the second one also shows that an existing
  // output file is replaced.
  for (const bool scrub : {false, true}) {
    auto status =
        transform_xlsx_file_with_options((dir / "s.xlsx").string(), (dir / "o.xlsx").string(),
                                         [](std::string_view s) { return std::string(s); }, scrub);
    ASSERT_TRUE(status) << status.error();
    const auto got = read_zip(dir / "o.xlsx");
    ASSERT_EQ(got.size(), entries.size());
    // Walking by index checks the order of the entries along with their names; the directory entry
    // has to survive at its place too.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(got[i].name, entries[i].name);
      // Property parts and comment authors lose their values when scrubbing.
      if (scrub && (entries[i].name.starts_with("docProps/") ||
                    entries[i].name.starts_with("xl/comments"))) {
        continue;
      }
      EXPECT_EQ(got[i].data, entries[i].data) << entries[i].name;
    }
  }
}

// Runs the same workbook with the flag off and on. Cell texts, formula literals and comment texts
// must change in both rounds, while the sheet name, the comment author and the document properties
// may change only in the scrubbing round.
TEST(TransformXlsxFile, RoutesByScrubFlagAndRewritesCommentsEitherWay) {
  TempDir dir("qr_xlsx");
  const auto entries = workbook_fixture();
  writer_testing::write_zip(dir / "s.xlsx", entries);
  // Returns the source bytes of an entry, or an empty string when no entry has that name.
  const auto original = [&](const std::string& name) {
    for (const auto& e : entries) {
      if (e.name == name) return e.data;
    }
    return std::string();
  };
  for (const bool scrub : {false, true}) {
    ASSERT_TRUE(transform_xlsx_file_with_options((dir / "s.xlsx").string(),
                                                 (dir / "o.xlsx").string(), kNames, scrub));
    const auto got = read_zip(dir / "o.xlsx");
    const std::string sst = entry_data(got, "xl/sharedStrings.xml");
    EXPECT_NE(sst.find("<si><t xml:space=\"preserve\">〔人01〕</t></si>"), std::string::npos);
    // The company name is split over two runs in the source. Joined it matches the map, so the
    // token stands in the bold run and the second run is empty.
    EXPECT_NE(sst.find("<si><r><rPr><b/></rPr><t xml:space=\"preserve\">〔企01〕</t></r><r>"
                       "<t xml:space=\"preserve\"></t></r></si>"),
              std::string::npos);
    // No mapped text occurs in this item, so its line break must still be spelled as a reference
    // and not as a real newline.
    EXPECT_NE(sst.find("第一行&#10;第二行"), std::string::npos);
    const std::string sheet = entry_data(got, "xl/worksheets/sheet10.xml");
    EXPECT_NE(sheet.find("<is><t xml:space=\"preserve\">〔人01〕 〔号01〕</t></is>"),
              std::string::npos);
    // A formula's string literals and the texts of comments and threaded comments are text the
    // user saw: rewritten whatever the flag. The sheet names only when scrubbing.
    EXPECT_NE(sheet.find("<f>&quot;〔人01〕&quot;</f>"), std::string::npos) << sheet;
    // One comparison covers both rounds: with the flag off the part must equal the source, and
    // with it on it must differ, because the sheet is called 张三.
    EXPECT_EQ(entry_data(got, "xl/workbook.xml") == original("xl/workbook.xml"), !scrub);
    EXPECT_NE(entry_data(got, "xl/threadedComments/threadedComment1.xml").find("<text>〔人01〕"),
              std::string::npos);
    // Relationship and content type parts hold no user text and must be identical to the source,
    // or the package would no longer fit together.
    for (const char* copied : {"xl/worksheets/_rels/sheet10.xml.rels", "[Content_Types].xml"}) {
      EXPECT_EQ(entry_data(got, copied), original(copied)) << copied;
    }
    const std::string comments = entry_data(got, "xl/comments1.xml");
    EXPECT_NE(comments.find("<t xml:space=\"preserve\">〔人01〕 的电话需复核</t>"),
              std::string::npos)
        << comments;
    // Scrubbing empties the author element but keeps it. Comments refer to authors by their
    // position in the list, so removing an element would shift the ones after it.
    EXPECT_NE(comments.find(scrub ? "<author></author>" : "<author>审计 张三</author>"),
              std::string::npos)
        << comments;
    // Scrubbed properties keep their elements and lose their values, whatever the map holds:
    // neither 星河 alone nor 陈七 is in it. The sheet title is not emptied; it passes through the
    // replacer's map, which has no entry for it.
    if (scrub) {
      EXPECT_NE(entry_data(got, "docProps/app.xml").find("<Company></Company>"), std::string::npos);
      EXPECT_NE(entry_data(got, "docProps/app.xml").find("<vt:lpstr>销售数据</vt:lpstr>"),
                std::string::npos);
      EXPECT_NE(entry_data(got, "docProps/core.xml").find("<dc:creator></dc:creator>"),
                std::string::npos);
    } else {
      EXPECT_EQ(entry_data(got, "docProps/app.xml"), original("docProps/app.xml"));
      EXPECT_EQ(entry_data(got, "docProps/core.xml"), original("docProps/core.xml"));
    }
  }
}

// Another program's layout: the sheet and the strings under names no pattern knows, reached only
// through the relationships; a part under the usual name that nothing names stays as it is.
TEST(TransformXlsxFile, PartsAreThoseThePackageNames) {
  TempDir dir("qr_xlsx");
  // Holds a relationship element up to the start of its type's last word. Each use below appends
  // that word, the closing quote and the remaining attributes.
  const std::string rel = std::string("<Relationship Type=\"") + testing::kOfficeRel;
  // The same XML is stored twice, once in a part the relationships name and once in a part they
  // don't. Any difference between the two results can then come only from how the part was found.
  const std::string sheet =
      "<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
      "t=\"inlineStr\"><is><t>张三</t></is></c></row></sheetData></worksheet>";
  // The two targets are written differently: worksheets/Sheet0.xml is relative to the folder of
  // the workbook part, and /xl/SharedStrings.xml starts at the package root. Both must resolve,
  // and the capital letters in the names must be kept.
  writer_testing::write_zip(
      dir / "s.xlsx",
      {{"_rels/.rels",
        "<Relationships>" + rel +
            "officeDocument\" Id=\"r1\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml", "<workbook><sheets><sheet name=\"A\" r:id=\"r1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships>" + rel + "worksheet\" Id=\"r1\" Target=\"worksheets/Sheet0.xml\"/>" + rel +
            "sharedStrings\" Id=\"r2\" Target=\"/xl/SharedStrings.xml\"/></Relationships>"},
       {"xl/worksheets/Sheet0.xml", sheet},
       {"xl/SharedStrings.xml", "<sst><si><t>北京星河科技有限公司</t></si></sst>"},
       {"xl/worksheets/sheet1.xml", sheet}});
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "s.xlsx").string(), (dir / "o.xlsx").string(),
                                               kNames, false));
  const auto got = read_zip(dir / "o.xlsx");
  EXPECT_NE(entry_data(got, "xl/worksheets/Sheet0.xml").find(">〔人01〕</t>"), std::string::npos);
  EXPECT_NE(entry_data(got, "xl/SharedStrings.xml").find(">〔企01〕</t>"), std::string::npos);
  // This part holds 张三 and has the usual name, yet it is copied unchanged because no relationship
  // leads to it.
  EXPECT_EQ(entry_data(got, "xl/worksheets/sheet1.xml"), sheet);
}

// A ledger with mapped names in its sheet name, a defined name, a table column and its header, a
// structured reference, a formula literal, a phone typed as a number, a check box's label and
// linked cell, and a drop-down's linked cell and items.
std::vector<FixtureEntry> ledger_fixture() {
  // The types are completed at each use, as in a relationship whose type ends in worksheet or
  // table.
  const std::string rel = std::string("<Relationship Type=\"") + testing::kOfficeRel;
  const std::string ns =
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  // The names depend on one another across parts. The formula in C1 uses the table, its column and
  // the defined name; A1 shows the column's header; the defined names, the check box and the
  // drop-down point at the sheet by name. Renaming one place without the others would break a
  // reference. B2 is a plain number, while B3 takes style 1, whose number format 14 is a built-in
  // date format.
  return testing::describe_package<FixtureEntry>({
      {"[Content_Types].xml", ""},
      {"_rels/.rels", ""},
      {"docProps/app.xml",
       "<Properties><TitlesOfParts><vt:vector><vt:lpstr>北京星河科技有限公司</vt:lpstr>"
       "<vt:lpstr>北京星河科技有限公司!张三名单</vt:lpstr></vt:vector></TitlesOfParts></"
       "Properties>"},
      {"xl/workbook.xml",
       "<workbook " + ns +
           "><sheets><sheet name=\"北京星河科技有限公司\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
           "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
           "hidden=\"1\">'北京星河科技有限公司'!$A$1:$B$2</definedName><definedName "
           "name=\"张三名单\">'北京星河科技有限公司'!$A$2:$A$3</definedName></definedNames>"
           "</workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships>" + rel + "worksheet\" Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>" +
           rel + "sharedStrings\" Id=\"rId2\" Target=\"sharedStrings.xml\"/>" + rel +
           "styles\" Id=\"rId3\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml", "<styleSheet " + ns +
                            "><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                            "</cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml",
       "<sst " + ns + "><si><t>欧阳思远</t></si><si><t>张三</t></si><si><t>金额</t></si></sst>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet " + ns +
           "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
           "t=\"s\"><v>2</v></c><c "
           "r=\"C1\"><f>SUM(业绩表[欧阳思远])+COUNTA(张三名单)</f><v>1</v></c>"
           "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>16627085273</v></c>"
           "</row><row r=\"3\"><c r=\"A3\" "
           "t=\"str\"><f>\"张三\"&amp;\"的订单\"</f><v>张三的订单</v>"
           "</c><c r=\"B3\" s=\"1\"><v>45413</v></c></row></sheetData>"
           "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       "<Relationships>" + rel + "table\" Id=\"rId1\" Target=\"../tables/table1.xml\"/>" + rel +
           "vmlDrawing\" Id=\"rId2\" Target=\"../drawings/vmlDrawing1.vml\"/>" + rel +
           "ctrlProp\" Id=\"rId3\" Target=\"../ctrlProps/ctrlProp1.xml\"/></Relationships>"},
      {"xl/ctrlProps/ctrlProp1.xml",
       "<formControlPr xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
       "objectType=\"Drop\" fmlaLink=\"'北京星河科技有限公司'!$B$2\" sel=\"1\"><itemLst><item "
       "val=\"张三\"/></itemLst></formControlPr>"},
      {"xl/drawings/vmlDrawing1.vml",
       "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
       "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shape><v:textbox><div>张三已核对"
       "</div></v:textbox><x:ClientData ObjectType=\"Checkbox\"><x:FmlaLink>'北京星河科技有限公司'"
       "!$B$2</x:FmlaLink></x:ClientData></v:shape></xml>"},
      {"xl/tables/table1.xml",
       "<table " + ns +
           " id=\"1\" name=\"业绩表\" displayName=\"业绩表\" ref=\"A1:B2\"><autoFilter "
           "ref=\"A1:B2\"/><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"欧阳思远\"/>"
           "<tableColumn id=\"2\" name=\"金额\"/></tableColumns></table>"},
  });
}

// Redacting and then restoring gives the workbook back: its names (sheet, defined name, table
// column), its cell texts and its number, while the redacted copy holds none of the originals.
TEST(TransformXlsxFile, RedactThenRestoreGivesTheWorkbookBack) {
  TempDir dir("qr_xlsx");
  const auto entries = ledger_fixture();
  writer_testing::write_zip(dir / "s.xlsx", entries);
  // The tokens are all different, which is what allows the map to be turned round for the restore
  // below. The table's own name, 业绩表, is not in the map and has to stay.
  const std::vector<std::pair<std::string, std::string>> map = {
      {"北京星河科技有限公司", "〔企01〕"},
      {"张三", "〔人01〕"},
      {"欧阳思远", "〔人02〕"},
      {"16627085273", "〔号01〕"}};
  MapReplacer redact{map}, restore;
  for (const auto& [orig, token] : map) restore.map.emplace_back(token, orig);
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "s.xlsx").string(), (dir / "r.xlsx").string(),
                                               redact, true));
  std::vector<std::string> origs;
  for (const auto& [orig, token] : map) origs.push_back(orig);
  // Looks for the originals in the whole redacted package, so a leftover in a part that is not
  // checked by name below is still caught.
  EXPECT_EQ(testing::find_originals(dir / "r.xlsx", origs), std::vector<std::string>{});
  const auto redacted = read_zip(dir / "r.xlsx");
  // A defined name may not contain the brackets 〔 and 〕, so they are spelled with their code
  // points: 张三名单 becomes 〔人01〕名单 and is stored as _u3014_人01_u3015_名单. The table column has no
  // such limit and keeps the brackets. The restore has to recognise both spellings.
  EXPECT_NE(entry_data(redacted, "xl/workbook.xml").find("name=\"_u3014_人01_u3015_名单\""),
            std::string::npos);
  EXPECT_NE(entry_data(redacted, "xl/tables/table1.xml").find("name=\"〔人02〕\""),
            std::string::npos);
  // The formula must use each name in the form its own part stores: the column with brackets, the
  // defined name with the spelled code points.
  EXPECT_NE(entry_data(redacted, "xl/worksheets/sheet1.xml")
                .find("SUM(业绩表[〔人02〕])+COUNTA(_u3014_人01_u3015_名单)"),
            std::string::npos);
  // The whole part is compared because both attributes matter: the linked cell follows the renamed
  // sheet, and the list item is text the user reads. The control's type and selection must not
  // move.
  EXPECT_EQ(
      entry_data(redacted, "xl/ctrlProps/ctrlProp1.xml"),
      "<formControlPr xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
      "objectType=\"Drop\" fmlaLink=\"&apos;〔企01〕&apos;!$B$2\" sel=\"1\"><itemLst><item "
      "val=\"〔人01〕\"/></itemLst></formControlPr>");
  // A check box's label, and the cell it is linked to on the renamed sheet.
  EXPECT_NE(entry_data(redacted, "xl/drawings/vmlDrawing1.vml")
                .find("<div>〔人01〕已核对</div></v:textbox><x:ClientData ObjectType=\"Checkbox\">"
                      "<x:FmlaLink>&apos;〔企01〕&apos;!$B$2</x:FmlaLink>"),
            std::string::npos);

  // The flag has to be on here as well. Without it the workbook's own sheet and defined names stay
  // as they are, and the tokens in them would never turn back.
  ASSERT_TRUE(transform_xlsx_file_with_options((dir / "r.xlsx").string(), (dir / "b.xlsx").string(),
                                               restore, true));
  const auto back = read_zip(dir / "b.xlsx");
  const auto source = [&](const std::string& name) {
    for (const auto& e : entries) {
      if (e.name == name) return e.data;
    }
    return std::string();
  };
  const std::string book = entry_data(back, "xl/workbook.xml");
  // Names are compared after parsing and not as bytes, because a reference can come back without
  // the quotes the source had around the sheet name, as the check box's link shows further down.
  EXPECT_EQ(read_workbook_names(book).sheets,
            read_workbook_names(source("xl/workbook.xml")).sheets);
  EXPECT_EQ(read_workbook_names(book).defined,
            read_workbook_names(source("xl/workbook.xml")).defined);
  EXPECT_EQ(read_table_names(entry_data(back, "xl/tables/table1.xml")).columns,
            read_table_names(source("xl/tables/table1.xml")).columns);
  const std::string sheet = entry_data(back, "xl/worksheets/sheet1.xml");
  // The phone number has to be a numeric cell again, with no type attribute and no inline string
  // left from the redaction.
  EXPECT_NE(sheet.find("<c r=\"B2\"><v>16627085273</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<f>SUM(业绩表[欧阳思远])+COUNTA(张三名单)</f>"), std::string::npos)
      << sheet;
  EXPECT_EQ(entry_data(back, "docProps/app.xml"), source("docProps/app.xml"));
  // Written as office programs write it: quoted only where the sheet's name needs it.
  EXPECT_NE(entry_data(back, "xl/drawings/vmlDrawing1.vml")
                .find("<x:FmlaLink>北京星河科技有限公司!$B$2</x:FmlaLink>"),
            std::string::npos);
  // Finally both files are read the way a user's text is extracted, which covers the cells that
  // have no check of their own.
  auto read_back = read_xlsx_text((dir / "b.xlsx").string());
  auto read_source = read_xlsx_text((dir / "s.xlsx").string());
  ASSERT_TRUE(read_back && read_source);
  EXPECT_EQ(*read_back, *read_source);
}

// Every part that names a sheet, another workbook's sheet, a defined name, a table, a slicer or a
// timeline names it alike after the rewrite, so the references keep working. With the scrub flag
// off the workbook's own sheet and defined names stay, and so do the references to them; what
// formulas, external links, caches and number formats show is rewritten either way.
TEST(TransformXlsxFile, NamesThatMustAgreeAreRenamedAlike) {
  TempDir dir("qr_xlsx");
  testing::write_file((dir / "sheets.xlsx").string(), testing::sheet_names_xlsx());
  testing::write_file((dir / "slicers.xlsx").string(), testing::slicer_names_xlsx());
  // Only two pairs are needed: every name in the fixtures that changes contains one of them.
  const MapReplacer redact{{{"张三", "〔人01〕"}, {"北京星河科技有限公司", "〔企01〕"}}};
  struct Case {
    const char* name;
    // Stem of the fixture written above; the output path is built from it too.
    const char* file;
    bool scrub;
    const char* part;
    // Fragments that must all occur somewhere in the part. They are cut at the attributes that
    // matter, so the rest of the part may vary.
    std::vector<const char*> holds;
  };
  // The paired cases show what the flag decides. In IF(张三的表!A1="张三",1,0) scrubbing changes both
  // the sheet reference and the literal, while without it the reference stays, because the sheet
  // keeps its name, and only the literal changes. A renamed sheet gets quotes since its name now
  // holds brackets. Sheets of another workbook, slicers, timelines and tables are renamed in both
  // modes, so whatever refers to them has to follow in both modes.
  const Case cases[] = {
      {"a renamed sheet and the defined name over it",
       "sheets",
       true,
       "xl/workbook.xml",
       {"<sheet name=\"〔人01〕的表\"",
        "<definedName name=\"_u3014_人01_u3015_名单\">&apos;〔人01〕的表&apos;!$B$1:$B$2<"}},
      {"formulas follow the sheet, the name and the other workbook's sheet",
       "sheets",
       true,
       "xl/worksheets/sheet1.xml",
       {"<f>&apos;〔人01〕的表&apos;!B1*3</f>", "<f>SUM(_u3014_人01_u3015_名单)</f>",
        "<f>&apos;[1]〔人01〕&apos;!A1*2</f>",
        "<f>IF(&apos;〔人01〕的表&apos;!A1=&quot;〔人01〕&quot;,1,0)</f>"}},
      {"the external link lists the other workbook's sheet as formulas name it",
       "sheets",
       true,
       "xl/externalLinks/externalLink1.xml",
       {"<sheetName val=\"〔人01〕\"/>"}},
      {"a number format's escaped text",
       "sheets",
       true,
       "xl/styles.xml",
       {"formatCode=\"[$-804]&quot;〔企01〕&quot;0\""}},
      {"without scrubbing the sheet and defined name stay",
       "sheets",
       false,
       "xl/workbook.xml",
       {"<sheet name=\"张三的表\"", "<definedName name=\"张三名单\">张三的表!$B$1:$B$2<"}},
      {"and so do the references to them, not the other workbook's",
       "sheets",
       false,
       "xl/worksheets/sheet1.xml",
       {"<f>张三的表!B1*3</f>", "<f>SUM(张三名单)</f>", "<f>&apos;[1]〔人01〕&apos;!A1*2</f>",
        "<f>IF(张三的表!A1=&quot;〔人01〕&quot;,1,0)</f>"}},
      {"the external link without scrubbing",
       "sheets",
       false,
       "xl/externalLinks/externalLink1.xml",
       {"<sheetName val=\"〔人01〕\"/>"}},
      {"a number format without scrubbing",
       "sheets",
       false,
       "xl/styles.xml",
       {"formatCode=\"[$-804]&quot;〔企01〕&quot;0\""}},
      {"slicer and timeline caches' defined names",
       "slicers",
       false,
       "xl/workbook.xml",
       {"<definedName name=\"NativeTimeline__u3014_人01_u3015_\">",
        "<definedName name=\"切片器__u3014_人01_u3015_\">"}},
      {"a slicer cache takes its defined name's new name",
       "slicers",
       false,
       "xl/slicerCaches/slicerCache1.xml",
       {"name=\"切片器__u3014_人01_u3015_\" sourceName=\"〔人01〕\""}},
      {"a slicer names its cache so",
       "slicers",
       false,
       "xl/slicers/slicer1.xml",
       {"name=\"〔人01〕\" cache=\"切片器__u3014_人01_u3015_\" caption=\"〔人01〕\""}},
      {"a timeline cache",
       "slicers",
       false,
       "xl/timelineCaches/timelineCache1.xml",
       {"name=\"NativeTimeline__u3014_人01_u3015_\" sourceName=\"〔人01〕\""}},
      {"a timeline",
       "slicers",
       false,
       "xl/timelines/timeline1.xml",
       {"name=\"〔人01〕\" cache=\"NativeTimeline__u3014_人01_u3015_\" caption=\"〔人01〕\""}},
      {"the shapes name their slicer and timeline",
       "slicers",
       false,
       "xl/drawings/drawing1.xml",
       {"name=\"〔人01〕\"/></a:graphicData>", "<tsle:timeslicer", "cNvPr id=\"2\" name=\"张三\""}},
      {"scrubbing names the shapes too",
       "slicers",
       true,
       "xl/drawings/drawing1.xml",
       {"cNvPr id=\"2\" name=\"〔人01〕\""}},
      {"a structured reference follows the table and its column",
       "slicers",
       false,
       "xl/worksheets/sheet1.xml",
       {"<f>COUNTA(_u3014_人01_u3015_表[〔人01〕])</f>"}},
  };
  for (const Case& c : cases) {
    // The suffix separates the outputs of the two modes. Cases that share a file and a mode simply
    // run the transform again over the same path.
    const std::string out =
        (dir / (std::string(c.file) + (c.scrub ? "_s" : "_k") + ".xlsx")).string();
    ASSERT_TRUE(transform_xlsx_file_with_options((dir / (std::string(c.file) + ".xlsx")).string(),
                                                 out, redact, c.scrub))
        << c.name;
    const std::string part = entry_data(read_zip(out), c.part);
    for (const char* want : c.holds) {
      EXPECT_NE(part.find(want), std::string::npos) << c.name << ": " << want << "\n" << part;
    }
  }
}

// Restoring the redacted copy gives each name back where it stood, and every formula as it was.
TEST(TransformXlsxFile, RenamedReferencesComeBackOnRestore) {
  TempDir dir("qr_xlsx");
  const MapReplacer redact{{{"张三", "〔人01〕"}, {"北京星河科技有限公司", "〔企01〕"}}};
  MapReplacer restore;
  // Turns each pair round, so that a token maps back to its original.
  for (const auto& [orig, token] : redact.map) restore.map.emplace_back(token, orig);
  for (const auto& [stem, bytes] : {std::pair{"sheets", testing::sheet_names_xlsx()},
                                    std::pair{"slicers", testing::slicer_names_xlsx()}}) {
    const std::string prefix = stem;  // clang 14 cannot capture a structured binding
    // Builds the path for one stage of the round trip: no suffix for the source, _r for the
    // redacted copy and _b for the restored one.
    const auto in = [&](const std::string& name) { return (dir / (prefix + name)).string(); };
    testing::write_file(in(".xlsx"), bytes);
    ASSERT_TRUE(transform_xlsx_file_with_options(in(".xlsx"), in("_r.xlsx"), redact, true));
    ASSERT_TRUE(transform_xlsx_file_with_options(in("_r.xlsx"), in("_b.xlsx"), restore, true));
    const auto source = read_zip(in(".xlsx"));
    const auto back = read_zip(in("_b.xlsx"));
    // The formulas of a sheet, in order (its strings' runs come back with xml:space set).
    const auto formulas = [](const std::string& xml) {
      std::vector<std::string> out;
      // The opening tag is three characters long, which explains both offsets. In <f>A1</f> the
      // tag is at 0 and the closing tag at 5, so the substring starts at 3 and has 5 - 0 - 3 = 2
      // characters. Formula elements with attributes are not collected.
      for (std::size_t at = 0; (at = xml.find("<f>", at)) != std::string::npos; at += 3) {
        out.push_back(xml.substr(at + 3, xml.find("</f>", at) - at - 3));
      }
      return out;
    };
    // Everything else in the package must match byte for byte, which is stricter than comparing
    // parsed names: it also shows that unquoted references come back unquoted.
    for (const auto& entry : source) {
      if (entry.name.starts_with("xl/worksheets/sheet")) {
        EXPECT_EQ(formulas(entry_data(back, entry.name)), formulas(entry.data)) << entry.name;
      } else if (entry.name != "xl/styles.xml") {  // its number format comes back quoted
        EXPECT_EQ(entry_data(back, entry.name), entry.data) << stem << ": " << entry.name;
      }
    }
    if (std::string(stem) == "sheets") {
      EXPECT_NE(entry_data(back, "xl/styles.xml")
                    .find("formatCode=\"[$-804]&quot;北京星河科技有限公司&quot;0\""),
                std::string::npos);
    }
  }
}

// Each broken input differs from a good workbook in a single entry, so the message can be tied to
// one step: opening the file, unpacking it, reading a part or parsing it.
TEST(TransformXlsxFile, FailuresNameTheStepAndLeaveNoOutput) {
  TempDir dir("qr_xlsx");
  auto entries = workbook_fixture();
  auto not_utf8 = entries;
  // The byte 0xC3 opens a two-byte UTF-8 sequence, but the < after it cannot continue one, so the
  // text is invalid.
  not_utf8[5].data = "<sst>\xc3</sst>";
  writer_testing::write_zip(dir / "not_utf8.xlsx", not_utf8);
  auto encrypted = entries;
  encrypted[8].encrypt = true;
  writer_testing::write_zip(dir / "encrypted.xlsx", encrypted);
  auto mismatched = entries;
  // The row end tag meets an open sheetData element, which is not well formed. The ZIP and the
  // encoding are fine, so only the parser can object.
  mismatched[7].data = "<worksheet><sheetData></row></worksheet>";
  writer_testing::write_zip(dir / "mismatched.xlsx", mismatched);
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the transform opens it.
  std::ofstream(dir / "text.xlsx") << "no zip";

  struct Case {
    // A prefix is matched at the start of the message. The encrypted case fixes only the step,
    // leaving open the part and the reason that follow.
    std::string source, prefix;
  } cases[] = {
      {"missing.xlsx", "打开源 XLSX 失败: 文件或文件夹不存在"},
      {"text.xlsx", "解压源 XLSX 失败: 不是有效的 ZIP 压缩包"},
      {"not_utf8.xlsx", "读取 xl/sharedStrings.xml 失败: 内容不是有效的 UTF-8 文本"},
      {"encrypted.xlsx", "读取 "},
      {"mismatched.xlsx", "解析 XLSX XML 失败: "},
  };
  for (const auto& c : cases) {
    auto status = transform_xlsx_file_with_options((dir / c.source).string(),
                                                   (dir / "out.xlsx").string(), kNames, false);
    ASSERT_FALSE(status) << c.source;
    EXPECT_EQ(status.error().rfind(c.prefix, 0), 0u) << status.error();
    // All cases share this output path, so a file left behind by any of them, even a partial one,
    // is noticed.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.xlsx")) << c.source;
  }
}

}  // namespace
}  // namespace qr
