/*
 * Checks how hidden information in Office files is listed: each test builds XML or a whole zip
 * package in memory, runs it through the inspector and compares the result with an exact list of
 * items. Since whole vectors are compared, the order of the items, their Chinese wording and their
 * handling are all part of what is fixed here. The first tests call the XML helpers on bare
 * strings; the later ones write a package with build_zip and temp_file and pass its path to
 * inspect_document_metadata. Packages with their own layout take their relationship and content
 * type parts from two small builders, rels and types, whose entries must agree with the part names
 * in the same zip.
 */
#include "formats/metadata_inspect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/embedded_packages.h"
#include "formats/office_fixtures.h"
#include "support/unprivileged.h"

namespace qr {
namespace {

using testing::build_zip;
using testing::core_xml;
using testing::temp_file;
using Items = std::vector<HiddenMetadataItem>;
// Redacted marks content that is rewritten whatever the flag, such as comments and notes. Scrubbed
// marks metadata, such as property values, sheet names and authors.
constexpr auto kRedacted = MetadataHandling::redacted;
constexpr auto kScrubbed = MetadataHandling::scrubbed;
// Marks what the export cannot rewrite as a document: pictures, macro projects, OLE objects, and
// embedded files that stop the export altogether.
constexpr auto kUnrewritable = MetadataHandling::unrewritable;

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup in the namespace of the item type, and
// that lookup does not see into an unnamed namespace. That is why the unnamed namespace is closed
// above and opened again below. Moved inside it, this function would be ignored and a failed
// comparison would show raw bytes instead of the fields.
void PrintTo(const HiddenMetadataItem& item, std::ostream* os) {
  *os << "{" << item.kind << ", " << item.label << ", " << item.detail << ", "
      << json_name(item.handling) << "}";
}

namespace {

// Feeds property parts straight to the tag reader, with the table that says which tags are listed
// and under what kind and label. No zip is involved, so a failure here points at the XML reading
// and not at finding the part.
TEST(MetadataInspectTest, TagValues) {
  struct Case {
    const char* name;
    std::string xml;
    Items want;
  };
  const Case cases[] = {
      {"creator then last editor, in document order",
       core_xml("<cp:lastModifiedBy>审校组</cp:lastModifiedBy><dc:creator>市场部</dc:creator>"),
       {{"last_modified_by", "最后修改人", "最后修改人「审校组」", kScrubbed},
        {"author", "作者", "作者「市场部」", kScrubbed}}},
      {"blank and empty values give nothing; values are trimmed",
       core_xml("<dc:title>  </dc:title><dc:subject/><dc:creator> 市场部\u3000</dc:creator>"),
       {{"author", "作者", "作者「市场部」", kScrubbed}}},
      {"references resolve; an unresolvable piece is passed over",
       core_xml("<dc:creator>A&amp;B</dc:creator><cp:keywords>甲&nbsp;乙</cp:keywords>"),
       {{"author", "作者", "作者「A&B」", kScrubbed}}},
      {"two creators give two items; description and dates are not listed",
       core_xml("<dc:creator>一</dc:creator><dc:description>备注</dc:description>"
                "<dcterms:created>2024</dcterms:created><dc:creator>二</dc:creator>"),
       {{"author", "作者", "作者「一」", kScrubbed}, {"author", "作者", "作者「二」", kScrubbed}}},
      {"a malformed part keeps what came before the error",
       core_xml("<dc:title>标题</dc:title><dc:subject>主题</dc:title>"),
       {{"title", "标题", "标题「标题」", kScrubbed}}},
  };
  // EXPECT lets the remaining cases run after a failure, and the streamed name tells which one
  // failed.
  for (const auto& c : cases)
    EXPECT_EQ(extract_xml_tag_values(c.xml, core_metadata_table()), c.want) << c.name;
  // Tag names are matched with their case, so the lower-case company gives nothing beside Company.
  // Application is read past because it is not a listed property, which leaves two items out of
  // four elements.
  const std::string app =
      "<Properties><Company>北京星河</Company><company>小写</company><Manager>王五</Manager>"
      "<Application>Microsoft Office Word</Application></Properties>";
  EXPECT_EQ(extract_xml_tag_values(app, app_metadata_table()),
            (Items{{"company", "公司", "公司「北京星河」", kScrubbed},
                   {"manager", "经理", "经理「王五」", kScrubbed}}));
}

// The third argument of count_xml_elements says whether separator notes are left out. Word
// processors store the rules drawn above the notes as notes too, so counting them would report
// notes the user never wrote.
TEST(MetadataInspectTest, CountsLeaveOutSeparatorNotes) {
  const std::string word_notes =
      "<w:footnotes><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p/></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p/></w:footnote>"
      "<w:footnote w:id=\"1\"/><w:footnote w:id=\"1\"><w:p/></w:footnote>"
      "<w:footnote w:id=\"2\"><w:p/></w:footnote><w:footnote w:id=\"3\"><w:p/></w:footnote>"
      "</w:footnotes>";
  // Six footnote elements are present. The self-closed one with id 1 does not count, which leaves
  // -1, 0, 1, 2 and 3, the 5 of the next check. Leaving out the two separators gives 3.
  EXPECT_EQ(count_xml_elements(word_notes, "footnote", true), 3u);
  EXPECT_EQ(count_xml_elements(word_notes, "footnote", false), 5u);
  // LibreOffice numbers its separators 0 and 1.
  const std::string lo_notes =
      "<w:endnotes><w:endnote w:id=\"0\" w:type=\"separator\"/><w:endnote w:id=\"0\" "
      "w:type=\"separator\"><w:p/></w:endnote><w:endnote w:id=\"1\" "
      "w:type=\"continuationSeparator\"><w:p/></w:endnote><w:endnote w:id=\"2\"><w:p/>"
      "</w:endnote></w:endnotes>";
  // Ids 0 and 1 are separators here, while in the Word sample id 1 is a real note, so a test on
  // the id alone cannot tell them apart and w:type has to be looked at. Of the four elements just
  // id 2 remains.
  EXPECT_EQ(count_xml_elements(lo_notes, "endnote", true), 1u);
  const std::string comments =
      "<w:comments><w:comment w:id=\"0\"><w:p/></w:comment><w:comment w:id=\"1\"><w:p/>"
      "</w:comment><w:comment w:id=\"2\"><w:p></w:comments>";
  // The third comment is broken off by a wrong end tag, yet it counts, because its start tag was
  // read before the error.
  EXPECT_EQ(count_xml_elements(comments, "comment", false), 3u);
}

// Names a program gives by itself say nothing about the user, so custom_sheet_names drops them and
// returns the rest in document order.
TEST(MetadataInspectTest, SheetNames) {
  struct Case {
    std::string sheets;
    std::vector<std::string> want;
  };
  // "Sheet" alone or followed by digits is a default name; "Sheet 2" has a space and so is kept,
  // after trimming and with prefixes on the element and attribute ignored. In the fourth case the
  // unresolvable &nbsp; and the blank name give nothing, an attribute without a value does not
  // hide the name after it, and 甲 appears twice because duplicates are kept. In the last case 工作表1
  // is not taken for a default, and 乙 is read before the mismatched end tag.
  const Case cases[] = {
      {"<sheet name=\"Sheet1\"/><sheet name=\"Sheet2\"/><sheet name=\"销售数据\"/>", {"销售数据"}},
      {"<sheet name=\"Sheet1\"/><x:sheet x:name=\" Sheet 2 \"/>", {"Sheet 2"}},
      {"<sheet name=\"Sheet1\"/><sheet name=\"Sheet\"/><sheet name=\"Sheet12\"/>", {}},
      {"<sheet name=\"A&amp;B\" sheetId=\"1\"/><sheet name=\"x&nbsp;\"/><sheet bad name=\"甲\"/>"
       "<sheet name=\"  \"/><sheet name=\"甲\"/>",
       {"A&B", "甲", "甲"}},
      {"<sheet name=\"工作表1\"></sheet><sheets><sheet name=\"乙\"/></sheet>", {"工作表1", "乙"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(custom_sheet_names("<workbook><sheets>" + c.sheets + "</sheets></workbook>"), c.want)
        << c.sheets;
}

// Runs a full package through the inspector. The upper-case extension shows that the file kind is
// recognised whatever its case, while docName keeps the spelling of the file name.
TEST(MetadataInspectTest, LibreOfficeContract) {
  const auto summary =
      inspect_document_metadata(
          temp_file("Contract.DOCX", build_zip(testing::libreoffice_contract_entries())))
          .value();
  EXPECT_EQ(summary.docName, "Contract.DOCX");
  // Properties come first, then the counted content, then the people named in comments and
  // changes. Comment text and notes are redacted as content, but the author names attached to them
  // are scrubbed as metadata.
  const Items want = {
      {"title", "标题", "标题「采购合同（草稿）」", kScrubbed},
      {"subject", "主题", "主题「华东项目」", kScrubbed},
      {"keywords", "关键词", "关键词「合同」", kScrubbed},
      {"author", "作者", "作者「市场部 张三」", kScrubbed},
      {"last_modified_by", "最后修改人", "最后修改人「审校组 李四」", kScrubbed},
      {"comments", "批注", "批注 1 条", kRedacted},
      {"footnotes", "脚注", "脚注 1 条", kRedacted},
      {"endnotes", "尾注", "尾注 1 条", kRedacted},
      {"authors", "批注与修订作者", "批注与修订作者（法务 赵六）", kScrubbed},
  };
  EXPECT_EQ(summary.items, want);
  EXPECT_EQ(summary.totalCount, want.size());
}

// Covers the items of a spreadsheet, including several comment parts whose counts are added up.
TEST(MetadataInspectTest, Workbook) {
  // Two of these three comments count, A2 and A3, since A1 is self-closed. The author sits in a
  // list of its own and not on the comments, so it is collected separately from the count.
  const std::string comments2 =
      "<comments><authors><author>审计</author></authors><commentList><comment ref=\"A1\"/>"
      "<comment ref=\"A2\"><text><t>x</t></text></comment><comment ref=\"A3\"></comment>"
      "</commentList></comments>";
  // core.xml is stored last, yet its author is expected first, so the order of items does not come
  // from the order in the zip. Of the two relationships just the one with TargetMode External is a
  // link; the drawing is internal. The three comments of comments1.xml and two of comments2.xml
  // make 5, with nothing added by comments3.xml or the threaded comment. Sheet2 is a default name
  // and drops out of the sheet names.
  const std::string path =
      temp_file("book.xlsx",
                build_zip(testing::describe_package<testing::ZipFixtureEntry>(
                    {{"docProps/app.xml", "<Properties><Company>星河</Company></Properties>"},
                     {"xl/workbook.xml",
                      "<workbook><sheets><sheet name=\"销售数据\" sheetId=\"1\"/><sheet "
                      "name=\"Sheet2\"/><sheet state=\"hidden\" name=\"附表\"/></sheets>"
                      "<definedNames><definedName name=\"_xlnm.Print_Area\">附表!A1</definedName>"
                      "<definedName name=\"客户名单\">附表!A1:A9</definedName></definedNames>"
                      "</workbook>"},
                     {"docProps/custom.xml",
                      "<Properties><property name=\"客户\"><vt:lpwstr>星河</vt:lpwstr></property>"
                      "</Properties>"},
                     {"xl/worksheets/_rels/sheet1.xml.rels",
                      "<Relationships><Relationship Id=\"rId1\" Target=\"mailto:a@b.cn\" "
                      "TargetMode=\"External\"/><Relationship Id=\"rId2\" "
                      "Target=\"../drawings/drawing1.xml\"/></Relationships>"},
                     {"xl/comments1.xml",
                      "<comments><commentList><comment ref=\"B0\"></comment><comment ref=\"B1\">"
                      "</comment><comment ref=\"B2\"></comment></commentList>"
                      "</comments>"},
                     {"xl/comments2.xml", comments2},
                     {"xl/comments3.xml", "<comments><comment>", true},
                     {"xl/threadedComments/threadedComment1.xml", "<comment></comment>"},
                     {"docProps/core.xml", core_xml("<dc:creator>财务 周八</dc:creator>")}})));
  const auto summary = inspect_document_metadata(path).value();
  // 附表 is listed twice on purpose, once as a sheet name the user chose and once as a hidden sheet.
  // A sheet can therefore add to more than one item.
  const Items want = {
      {"author", "作者", "作者「财务 周八」", kScrubbed},
      {"company", "公司", "公司「星河」", kScrubbed},
      {"sheet_names", "工作表名", "工作表名（销售数据、附表）", kScrubbed},
      {"comments", "批注", "批注 5 条", kRedacted},
      // What blanking beyond the properties changes: custom properties, external links,
      // comment authors, hidden sheets and defined names (built-in ones left out).
      {"custom_properties", "自定义属性", "自定义属性（客户）", kScrubbed},
      {"hyperlinks", "外部链接", "外部链接 1 个", kScrubbed},
      {"authors", "批注作者", "批注作者（审计）", kScrubbed},
      {"hidden_sheets", "隐藏工作表", "隐藏工作表（附表）", kScrubbed},
      {"defined_names", "定义名称", "定义名称（客户名单）", kScrubbed},
  };
  EXPECT_EQ(summary.items, want);
  // totalCount is the number of items, not of the things they count: the five comments are one
  // item, and the total here is 9.
  EXPECT_EQ(summary.totalCount, want.size());
}

// A relationships part: (kind, target) pairs, the kind the last segment of an Office relationship
// type, or "vbaProject", "core-properties" and "thumbnail" for theirs.
std::string rels(const std::vector<std::pair<std::string, std::string>>& to) {
  // Package-level relationships have another base address than the Office ones, so the kind picks
  // the prefix: "core-properties" becomes this base plus "metadata/core-properties", while
  // "comments" is put after kOfficeRel.
  const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships/";
  std::string out = "<Relationships>";
  int id = 0;
  for (const auto& [kind, target] : to) {
    const std::string type =
        kind == "vbaProject" ? "http://schemas.microsoft.com/office/2006/relationships/vbaProject"
        : kind == "core-properties" || kind == "thumbnail"
            ? package + "metadata/" + kind
            : std::string(testing::kOfficeRel) + kind;
    // Ids run from rId1 in list order, and some XML in these tests refers to them: the altChunk
    // with rId3 means the third pair passed for that document. Inserting a pair before it would
    // silently point it elsewhere. Nothing is escaped, so targets must not contain quotes or
    // ampersands.
    out += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + type + "\" Target=\"" +
           target + "\"/>";
  }
  return out + "</Relationships>";
}

// "[Content_Types].xml" with one Override per (part, type).
std::string types(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string out = "<Types>";
  for (const auto& [part, type] : parts) {
    // The leading slash is added here because part names in this file are absolute, so callers
    // pass the zip entry name as it is, such as "doc/main.xml". No Default entries are written, so
    // a part left off the list has no declared type.
    out += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
  }
  return out + "</Types>";
}

// Parts stored under names no other program uses are listed all the same, since the package says
// what they are; so is a macro project, which the export keeps as it is.
TEST(MetadataInspectTest, PartsAreFoundWhereThePackageSaysTheyAre) {
  // Prefixes for the long content types: wml + "comments+xml" gives the full type of a Word
  // comments part.
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // Each part is reachable by one clue or another: the annotations and people by content type
  // alone, the footnotes, macro project and core properties by relationship alone. Targets are
  // relative to the folder of the part that owns them, so "notes/fn.xml" from doc/main.xml is
  // doc/notes/fn.xml. Footnote -1 has no w:type but is still left out, so one footnote is
  // expected, not two.
  const std::string docx = build_zip(
      {{"[Content_Types].xml", types({{"doc/main.xml", wml + "document.main+xml"},
                                      {"doc/annotations.xml", wml + "comments+xml"},
                                      {"doc/who.xml", wml + "people+xml"}})},
       {"_rels/.rels",
        rels({{"officeDocument", "doc/main.xml"}, {"core-properties", "meta/about.xml"}})},
       {"doc/_rels/main.xml.rels",
        rels({{"footnotes", "notes/fn.xml"}, {"vbaProject", "code/vbaProject.bin"}})},
       {"doc/main.xml", "<w:document><w:body/></w:document>"},
       {"doc/annotations.xml",
        "<w:comments><w:comment w:id=\"0\" w:author=\"法务 赵六\"></w:comment><w:comment "
        "w:id=\"1\">"
        "</w:comment></w:comments>"},
       {"doc/notes/fn.xml",
        "<w:footnotes><w:footnote w:id=\"-1\"></w:footnote><w:footnote w:id=\"2\">"
        "</w:footnote></w:footnotes>"},
       {"doc/who.xml", "<w15:people><w15:person w15:author=\"审校 钱七\"/></w15:people>"},
       {"doc/code/vbaProject.bin", "macros"},
       {"meta/about.xml", core_xml("<dc:creator>市场部</dc:creator>")}});
  // The comments take two steps to reach: the workbook names Sheet0.xml, and the relationships of
  // that sheet name notes/批注.xml, a part name outside ASCII. The person list has no relationship
  // and is found by its content type.
  const std::string xlsx = build_zip(
      {{"[Content_Types].xml", types({{"data/book.xml", sml + "sheet.main+xml"},
                                      {"data/who.xml", "application/vnd.ms-excel.person+xml"}})},
       {"_rels/.rels", rels({{"officeDocument", "data/book.xml"}})},
       {"data/_rels/book.xml.rels",
        rels({{"worksheet", "Sheet0.xml"}, {"vbaProject", "vbaProject.bin"}})},
       {"data/book.xml",
        "<workbook><sheets><sheet name=\"客户\" state=\"hidden\" r:id=\"rId1\"/></sheets>"
        "</workbook>"},
       {"data/_rels/Sheet0.xml.rels", rels({{"comments", "notes/批注.xml"}})},
       {"data/Sheet0.xml", "<worksheet/>"},
       {"data/notes/批注.xml",
        "<comments><authors><author>审计</author></authors><commentList><comment ref=\"A1\">"
        "</comment></commentList></comments>"},
       {"data/who.xml", "<personList><person displayName=\"财务 周八\"/></personList>"},
       {"data/vbaProject.bin", "macros"}});
  // Both packages carry a macro project under the same file name, so they share this text, which
  // shows the last segment of the path and not the folders.
  const std::string macros =
      "无法脱敏的嵌入对象 1 个（vbaProject.bin），不含已脱敏原文时原样导出，否则拒绝导出";
  // What cannot be rewritten leads the list. Comment authors and the separate person list are
  // merged into one authors item, comment authors first.
  const struct {
    const char* file;
    std::string bytes;
    Items want;
  } cases[] = {
      {"renamed.docx",
       docx,
       {{"embedded_objects", "无法脱敏的嵌入对象", macros, kUnrewritable},
        {"author", "作者", "作者「市场部」", kScrubbed},
        {"comments", "批注", "批注 2 条", kRedacted},
        {"footnotes", "脚注", "脚注 1 条", kRedacted},
        {"authors", "批注与修订作者", "批注与修订作者（法务 赵六、审校 钱七）", kScrubbed}}},
      {"renamed.xlsx",
       xlsx,
       {{"embedded_objects", "无法脱敏的嵌入对象", macros, kUnrewritable},
        {"sheet_names", "工作表名", "工作表名（客户）", kScrubbed},
        {"comments", "批注", "批注 1 条", kRedacted},
        {"authors", "批注作者", "批注作者（审计、财务 周八）", kScrubbed},
        {"hidden_sheets", "隐藏工作表", "隐藏工作表（客户）", kScrubbed}}},
  };
  for (const auto& c : cases) {
    const auto summary = inspect_document_metadata(temp_file(c.file, c.bytes));
    // The summary is dereferenced on the next line, so a failed inspection has to end the test
    // here, with the error text in the message.
    ASSERT_TRUE(summary) << c.file << ": " << summary.error();
    EXPECT_EQ(summary->items, c.want) << c.file;
  }
}

// What Word and Excel keep beside the body: data bound to content controls, building blocks,
// chunks of other documents, field codes, people's accounts, the hyperlink base, and pictures,
// which the export keeps as they are. Each is listed, so the sheet never calls such a file clean.
TEST(MetadataInspectTest, PlacesBesideTheBody) {
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // A source list with a chosen style but no sources. Both packages carry it to show that such a
  // part, which holds nothing of the user's, gives no custom XML item.
  const std::string bibliography =
      "<b:Sources SelectedStyle=\"APA.xsl\" StyleName=\"APA\" "
      "xmlns:b=\"http://schemas.openxmlformats.org/officeDocument/2006/bibliography\"/>";
  // Describes item1.xml and is related to it. It is not counted as a custom XML item of its own,
  // even though a name appears in its schema address.
  const std::string props =
      "<ds:datastoreItem ds:itemID=\"{1}\" xmlns:ds=\"urn:ds\"><ds:schemaRefs><ds:schemaRef "
      "ds:uri=\"urn:司马相如\"/></ds:schemaRefs></ds:datastoreItem>";
  // The chunk is a complete Word document with an author and a picture of its own. It has no
  // comments or notes, so it adds one metadata item and one pictures item to the outer list, both
  // prefixed with its file name.
  const std::string chunk = build_zip(
      {{"[Content_Types].xml", types({{"word/document.xml", wml + "document.main+xml"},
                                      {"word/media/image1.png", "image/png"}})},
       {"_rels/.rels",
        rels({{"officeDocument", "word/document.xml"}, {"core-properties", "docProps/core.xml"}})},
       {"word/_rels/document.xml.rels", rels({{"image", "media/image1.png"}})},
       {"word/document.xml", "<w:document><w:body/></w:document>"},
       {"word/media/image1.png", "PNG"},
       {"docProps/core.xml", core_xml("<dc:creator>司马相如</dc:creator>")}});
  // How the expected numbers arise. Three field codes: MERGEFIELD, HYPERLINK and PAGE in the
  // header; the blank instrText is skipped. Two building blocks: the self-closed docPart does not
  // count. Two custom XML items: item1 and item3, the latter found although no relationship names
  // it. Three pictures: the EMF, the PNG, counted once though related twice, and the thumbnail;
  // the EMF is the vector one.
  const std::string docx = build_zip(
      {{"[Content_Types].xml",
        types({{"word/document.xml", wml + "document.main+xml"},
               {"word/glossary/document.xml", wml + "document.glossary+xml"},
               {"word/header1.xml", wml + "header+xml"},
               {"word/chunk.docx", wml + "document"},
               {"word/media/image1.emf", "image/x-emf"},
               {"word/media/image2.png", "image/png"},
               {"docProps/app.xml",
                "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
               {"docProps/thumbnail.jpeg", "image/jpeg"}})},
       {"_rels/.rels", rels({{"officeDocument", "word/document.xml"},
                             {"thumbnail", "docProps/thumbnail.jpeg"},
                             {"extended-properties", "docProps/app.xml"}})},
       {"word/_rels/document.xml.rels", rels({{"glossaryDocument", "glossary/document.xml"},
                                              {"header", "header1.xml"},
                                              {"aFChunk", "afchunk1.htm"},
                                              {"aFChunk", "chunk.docx"},
                                              {"customXml", "../customXml/item1.xml"},
                                              {"image", "media/image1.emf"},
                                              {"image", "media/image2.png"},
                                              {"image", "media/image2.png"}})},
       {"word/document.xml",
        "<w:document><w:body><w:p><w:fldSimple w:instr=\" MERGEFIELD 公司 \"><w:r><w:t>x</w:t>"
        "</w:r></w:fldSimple><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>"
        "HYPERLINK \"mailto:a@b.cn\"</w:instrText></w:r><w:r><w:instrText>  </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:fldChar "
        "w:fldCharType=\"end\"/></w:r><w:altChunk r:id=\"rId3\"/></w:p></w:body></w:document>"},
       {"word/header1.xml", "<w:hdr><w:p><w:fldSimple w:instr=\"PAGE\"/></w:p></w:hdr>"},
       {"word/glossary/document.xml",
        "<w:glossaryDocument><w:docParts><w:docPart><w:docPartPr><w:name w:val=\"司马相如\"/>"
        "</w:docPartPr></w:docPart><w:docPart/><w:docPart></w:docPart></w:docParts>"
        "</w:glossaryDocument>"},
       {"word/afchunk1.htm", "<html>司马相如</html>"},
       {"word/chunk.docx", chunk},
       {"word/media/image1.emf", "EMF"},
       {"word/media/image2.png", "PNG"},
       {"docProps/thumbnail.jpeg", "JPEG"},
       {"docProps/app.xml",
        "<Properties><HyperlinkBase>mailto:sima@qinglan.cn</HyperlinkBase></Properties>"},
       {"customXml/item1.xml", "<root><name>司马相如</name></root>"},
       {"customXml/_rels/item1.xml.rels", rels({{"customXmlProps", "itemProps1.xml"}})},
       {"customXml/itemProps1.xml", props},
       {"customXml/item2.xml", bibliography},
       {"customXml/item3.xml", "<root><person name=\"欧阳娜娜\"/></root>"}});
  // An account gives its display name and its user id. The second person has the same text for
  // both and is listed once, so three names are expected from two people. providerId is not
  // listed. The picture has no relationship here, just a content type.
  const std::string xlsx = build_zip(
      {{"[Content_Types].xml",
        types({{"xl/workbook.xml", sml + "sheet.main+xml"},
               {"xl/persons/person.xml", "application/vnd.ms-excel.person+xml"},
               {"xl/media/image1.png", "image/png"}})},
       {"_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}})},
       {"xl/_rels/workbook.xml.rels", rels({{"customXml", "../customXml/item1.xml"}})},
       {"xl/workbook.xml", "<workbook><sheets/></workbook>"},
       {"xl/persons/person.xml",
        "<personList><person displayName=\"司马相如\" userId=\"S::sima@qinglan.cn::9\" "
        "providerId=\"AD\"/><person displayName=\"欧阳娜娜\" userId=\"欧阳娜娜\"/></personList>"},
       {"xl/media/image1.png", "PNG"},
       {"customXml/item1.xml", bibliography}});
  // Items from the embedded chunk come before those of the outer document, and the outer
  // document's pictures come last. The chunk's picture stays in its own item and is not added to
  // the outer count of 3.
  const struct {
    const char* file;
    std::string bytes;
    Items want;
  } cases[] = {
      {"places.docx",
       docx,
       {{"embedded_metadata", "嵌入文档隐藏属性", "嵌入文档 chunk.docx：作者「司马相如」",
         kScrubbed},
        {"pictures", "图片", "嵌入文档 chunk.docx：图片 1 张，图片中的文字无法检查", kUnrewritable},
        {"hyperlink_base", "超链接基础", "超链接基础「mailto:sima@qinglan.cn」", kScrubbed},
        {"glossary", "构建基块", "构建基块 2 个", kRedacted},
        {"alt_chunks", "嵌入文档块", "嵌入文档块 2 个（afchunk1.htm、chunk.docx）", kRedacted},
        {"field_codes", "域代码", "域代码 3 处", kRedacted},
        {"custom_xml", "自定义 XML 数据", "自定义 XML 数据 2 个", kRedacted},
        {"pictures", "图片",
         "图片 3 张（其中矢量图 1 张），位图中的文字无法检查；矢量图中的已脱敏原文导出时逐处替换，"
         "无法替换时拒绝导出（嵌入对象的预览图改为空白）",
         kUnrewritable}}},
      {"places.xlsx",
       xlsx,
       {{"authors", "批注作者", "批注作者（司马相如、S::sima@qinglan.cn::9、欧阳娜娜）", kScrubbed},
        {"pictures", "图片", "图片 1 张，图片中的文字无法检查", kUnrewritable}}},
  };
  for (const auto& c : cases) {
    const auto summary = inspect_document_metadata(temp_file(c.file, c.bytes));
    ASSERT_TRUE(summary) << c.file << ": " << summary.error();
    EXPECT_EQ(summary->items, c.want) << c.file;
  }
}

// A property that a content control shows (in the body or a building block) is rewritten with the
// body whatever the flag, so it is content; the properties no control shows stay metadata.
TEST(MetadataInspectTest, PropertiesBoundToContentControlsAreContent) {
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  // Builds a content control bound to the property at the given path. The mapping declares just
  // ns0, with a made-up address, while the paths below also use ns1, so a binding has to be
  // recognised by the element names in the path and not by resolving its prefixes.
  const auto binding = [](const std::string& xpath) {
    return "<w:sdt><w:sdtPr><w:dataBinding w:prefixMappings=\"xmlns:ns0='urn:p'\" w:xpath=\"" +
           xpath +
           "\" w:storeItemID=\"{6C3C8BC8-F283-45AE-878A-BAB7291924A1}\"/></w:sdtPr>"
           "<w:sdtContent><w:r><w:t>x</w:t></w:r></w:sdtContent></w:sdt>";
  };
  // The body binds creator and Company, and a building block binds keywords, so both places must
  // be searched. Title and Manager are bound nowhere and serve as the contrast within the same two
  // property parts.
  const std::string docx = build_zip(
      {{"[Content_Types].xml",
        types({{"word/document.xml", wml + "document.main+xml"},
               {"word/glossary/document.xml", wml + "document.glossary+xml"},
               {"docProps/app.xml",
                "application/vnd.openxmlformats-officedocument.extended-properties+xml"}})},
       {"_rels/.rels", rels({{"officeDocument", "word/document.xml"},
                             {"core-properties", "docProps/core.xml"},
                             {"extended-properties", "docProps/app.xml"}})},
       {"word/_rels/document.xml.rels", rels({{"glossaryDocument", "glossary/document.xml"}})},
       {"word/document.xml",
        "<w:document><w:body><w:p>" + binding("/ns1:coreProperties[1]/ns0:creator[1]") +
            binding("/ns0:Properties[1]/ns0:Company[1]") + "</w:p></w:body></w:document>"},
       {"word/glossary/document.xml",
        "<w:glossaryDocument><w:docParts><w:docPart><w:docPartBody><w:p>" +
            binding("/ns1:coreProperties[1]/ns1:keywords[1]") +
            "</w:p></w:docPartBody></w:docPart></w:docParts></w:glossaryDocument>"},
       {"docProps/core.xml", core_xml("<dc:creator>司马相如</dc:creator><dc:title>合同</dc:title>"
                                      "<cp:keywords>青岚</cp:keywords>")},
       {"docProps/app.xml",
        "<Properties><Company>青岚数智</Company><Manager>欧阳娜娜</Manager></Properties>"}});
  const auto summary = inspect_document_metadata(temp_file("bound.docx", docx));
  ASSERT_TRUE(summary) << summary.error();
  // Binding changes the handling of an item and nothing else: kind, label, text and place in the
  // list stay as for an unbound property. So keywords is redacted while title, from the same part,
  // is scrubbed.
  const Items want = {
      {"author", "作者", "作者「司马相如」", kRedacted},
      {"title", "标题", "标题「合同」", kScrubbed},
      {"keywords", "关键词", "关键词「青岚」", kRedacted},
      {"company", "公司", "公司「青岚数智」", kRedacted},
      {"manager", "经理", "经理「欧阳娜娜」", kScrubbed},
      {"glossary", "构建基块", "构建基块 1 个", kRedacted},
  };
  EXPECT_EQ(summary->items, want);
}

// Each embedded thing is listed by what the export does with it: a document or workbook is
// rewritten, its content whatever the flag and its metadata with it; an OLE object leaves as it is
// only without an original; a zip file of another kind (a presentation) has its originals replaced;
// a document nested too deep or that cannot be opened, or a document chunk in a format no rewrite
// handles, refuses the export. A Word document merged as a chunk is inspected as an embedded one.
TEST(MetadataInspectTest, EmbeddedThingsByWhatTheExportDoesWithThem) {
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  const std::string docx_type = wml + "document";
  const std::string pptx_type =
      "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  // A Word document holding one comment by 司马相如 and, when given, one embedded document.
  const auto word = [&](const std::string& inner) {
    // An embedded document needs an entry in all three lists: its content type, the relationship
    // from the main part, and the bytes. They are kept apart because the type and relationship
    // parts are written after the lists are complete.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", wml + "document.main+xml"},
        {"word/comments.xml", wml + "comments+xml"}};
    std::vector<std::pair<std::string, std::string>> related = {{"comments", "comments.xml"}};
    std::vector<testing::ZipFixtureEntry> entries = {
        {"_rels/.rels", rels({{"officeDocument", "word/document.xml"}})},
        {"word/document.xml", "<w:document><w:body/></w:document>"},
        {"word/comments.xml",
         "<w:comments><w:comment w:id=\"1\" w:author=\"司马相如\"><w:p/></w:comment>"
         "</w:comments>"}};
    if (!inner.empty()) {
      // The inner file has the same name, d.docx, at every level, so nested documents can be told
      // apart just by the path of names leading to them.
      parts.push_back({"word/embeddings/d.docx", docx_type});
      related.push_back({"package", "embeddings/d.docx"});
      entries.push_back({"word/embeddings/d.docx", inner});
    }
    entries.push_back({"[Content_Types].xml", types(parts)});
    entries.push_back({"word/_rels/document.xml.rels", rels(related)});
    return build_zip(entries);
  };
  // Without a Word or Excel main part this is a plain zip to the inspector, so it stands for
  // packages whose text is replaced in place instead of being rewritten as a document.
  const std::string pptx = build_zip({{"ppt/presentation.xml", "<p:presentation/>"}});
  std::string deep = word("");
  // word("") is the innermost document and each pass wraps it once more, so the chain holds one
  // document more than kMaxEmbeddingDepth. With a limit of 3 that is deep.docx and three nested
  // d.docx, the last of them too deep.
  for (int level = 0; level < kMaxEmbeddingDepth; ++level) deep = word(deep);
  // One attachment for each outcome: a.docx can be inspected, broken.docx is no zip, deep.docx
  // passes the depth limit, slides.pptx is another kind of package, and the .bin is an OLE object.
  // The two chunks differ in format: the RTF one refuses the export, the Word one is inspected
  // like an attachment.
  const std::string docx =
      build_zip({{"[Content_Types].xml", types({{"word/document.xml", wml + "document.main+xml"},
                                                {"word/embeddings/a.docx", docx_type},
                                                {"word/embeddings/broken.docx", docx_type},
                                                {"word/embeddings/deep.docx", docx_type},
                                                {"word/embeddings/slides.pptx", pptx_type}})},
                 {"_rels/.rels", rels({{"officeDocument", "word/document.xml"}})},
                 {"word/_rels/document.xml.rels", rels({{"package", "embeddings/a.docx"},
                                                        {"package", "embeddings/broken.docx"},
                                                        {"package", "embeddings/deep.docx"},
                                                        {"package", "embeddings/slides.pptx"},
                                                        {"oleObject", "embeddings/oleObject1.bin"},
                                                        {"aFChunk", "afchunk1.rtf"},
                                                        {"aFChunk", "afchunk2.docx"}})},
                 {"word/document.xml", "<w:document><w:body/></w:document>"},
                 {"word/embeddings/a.docx", word("")},
                 {"word/embeddings/broken.docx", "not a zip"},
                 {"word/embeddings/deep.docx", deep},
                 {"word/embeddings/slides.pptx", pptx},
                 {"word/embeddings/oleObject1.bin", std::string("\xD0\xCF\x11\xE0 ole", 8)},
                 {"word/afchunk1.rtf", "{\\rtf1 x}"},
                 {"word/afchunk2.docx", word("")}});
  const auto summary = inspect_document_metadata(temp_file("embedding.docx", docx));
  ASSERT_TRUE(summary) << summary.error();
  // Written out for a limit of 3: four names, the fourth refused. If kMaxEmbeddingDepth changes,
  // this path and the deep.docx entries in the list below must change with it.
  const std::string too_deep = "deep.docx → d.docx → d.docx → d.docx";
  // Refusals come first, then objects and packages that stay as they are, then the documents that
  // were opened, an outer one before the one inside it. The three levels of deep.docx within the
  // limit are still reported although the fourth is refused. afchunk1.rtf appears among the
  // refusals and not under alt_chunks, so that item counts 1.
  const Items want = {
      {"embedded_refused", "无法处理的嵌入文档",
       "无法处理的嵌入文档 3 个（broken.docx、" + too_deep + "、afchunk1.rtf" +
           "），此文档将无法导出",
       kUnrewritable},
      {"embedded_objects", "无法脱敏的嵌入对象",
       "无法脱敏的嵌入对象 1 个（oleObject1.bin），不含已脱敏原文时原样导出，否则拒绝导出",
       kUnrewritable},
      {"embedded_packages", "无法脱敏的嵌入文件",
       "无法脱敏的嵌入文件 1 "
       "个（slides.pptx），其内容中的已脱敏原文导出时逐处替换，无法替换时拒绝导出",
       kUnrewritable},
      {"embedded_content", "嵌入文档内容", "嵌入文档 a.docx：批注 1 条", kRedacted},
      {"embedded_metadata", "嵌入文档隐藏属性", "嵌入文档 a.docx：批注与修订作者（司马相如）",
       kScrubbed},
      {"embedded_content", "嵌入文档内容", "嵌入文档 deep.docx：批注 1 条", kRedacted},
      {"embedded_metadata", "嵌入文档隐藏属性", "嵌入文档 deep.docx：批注与修订作者（司马相如）",
       kScrubbed},
      {"embedded_content", "嵌入文档内容", "嵌入文档 deep.docx → d.docx：批注 1 条", kRedacted},
      {"embedded_metadata", "嵌入文档隐藏属性",
       "嵌入文档 deep.docx → d.docx：批注与修订作者（司马相如）", kScrubbed},
      {"embedded_content", "嵌入文档内容", "嵌入文档 deep.docx → d.docx → d.docx：批注 1 条",
       kRedacted},
      {"embedded_metadata", "嵌入文档隐藏属性",
       "嵌入文档 deep.docx → d.docx → d.docx：批注与修订作者（司马相如）", kScrubbed},
      {"embedded_content", "嵌入文档内容", "嵌入文档 afchunk2.docx：批注 1 条", kRedacted},
      {"embedded_metadata", "嵌入文档隐藏属性",
       "嵌入文档 afchunk2.docx：批注与修订作者（司马相如）", kScrubbed},
      {"alt_chunks", "嵌入文档块", "嵌入文档块 1 个（afchunk2.docx）", kRedacted},
  };
  EXPECT_EQ(summary->items, want);
}

// A file of another kind holds nothing the export carries over once it has been read; a Word or
// Excel file with nothing hidden gives no items either.
TEST(MetadataInspectTest, NothingToInspect) {
  // The same bytes give nine items as a .docx. Saved as .doc and .txt they must give none, which
  // shows that the extension decides whether a package is looked into.
  const std::string docx = build_zip(testing::libreoffice_contract_entries());
  struct Case {
    std::string path;
    std::string name;
  };
  // An empty PDF is still readable and so no error. The fourth name is not valid UTF-8 and is
  // answered with a placeholder name. The bare package lacks content types and relationships, and
  // that alone is not an error either.
  const Case cases[] = {
      {temp_file("contract.doc", docx), "contract.doc"},
      {temp_file("contract.txt", docx), "contract.txt"},
      {temp_file("empty.pdf", ""), "empty.pdf"},
      {temp_file("\xD5\xC6.pdf", "%PDF-1.4"), "未命名文档"},
      {temp_file("bare.docx", build_zip({{"word/document.xml", "<w:document/>"}})), "bare.docx"},
  };
  for (const auto& c : cases) {
    const auto summary = inspect_document_metadata(c.path);
    ASSERT_TRUE(summary) << c.path << ": " << summary.error();
    EXPECT_EQ(summary->docName, c.name) << c.path;
    EXPECT_EQ(summary->items, Items{}) << c.path;
    EXPECT_EQ(summary->totalCount, 0u) << c.path;
    // An empty list with no error means the file was read and nothing was found; a file that could
    // not be read sets the error, so the two cases can be told apart.
    EXPECT_EQ(summary->error, std::nullopt) << c.path;
  }
  // Index 3 is the file with the invalid name, so the order of the table matters here. The full
  // path is kept readable by putting U+FFFD (EF BF BD) for each bad byte: D5 is not followed by a
  // continuation byte and neither is C6, which makes two.
  const auto lossy = inspect_document_metadata(cases[3].path);
  EXPECT_TRUE(lossy->docPath.ends_with("\xEF\xBF\xBD\xEF\xBF\xBD.pdf")) << lossy->docPath;
}

// A file that cannot be read, whatever its kind, is an error naming it, never an empty list: the
// export sheet would call it free of hidden information. Nothing blocks on a FIFO or reads a
// device without end. The command's answer carries the error in the file's own summary.
TEST(MetadataInspectTest, AFileThatCannotBeReadIsAnError) {
  // The process id keeps parallel runs apart. The leading :: is needed because inside qr a plain
  // testing means qr::testing, which holds the fixtures and not GoogleTest.
  const std::string dir = ::testing::TempDir() + "qr-inspect-" + std::to_string(::getpid()) + "/";
  // Clears what an earlier run with the same process id may have left behind, since creating a
  // FIFO fails when the name already exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string docx = build_zip(testing::libreoffice_contract_entries());
  const auto file = [&](const std::string& name, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(dir + name, std::ios::binary) << bytes;
    return dir + name;
  };
  // Folders and pipes get document extensions, one for each way of reading: Office files are
  // opened as packages, the others read as plain files, and the two report errors in different
  // words.
  std::filesystem::create_directory(dir + "folder.docx");
  std::filesystem::create_directory(dir + "folder.txt");
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so an inspector
  // that did not check the file type first would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir + "pipe.xlsx").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir + "pipe.pdf").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* error;  // the start of the answer
  };
  // Messages are compared by their start, so the unzip cases end at the colon and leave the
  // library's own detail open. The two names that are not UTF-8 differ in their last byte: D5 C5
  // exists but is no zip, D5 C6 was not created. /dev/zero has no extension and would supply bytes
  // without end.
  const Case cases[] = {
      {file("notzip.xlsx", "plain"), "无法检查「notzip.xlsx」的隐藏信息: 解压 XLSX 失败: "},
      {file("\xD5\xC5.docx", "plain"), "无法检查「未命名文档」的隐藏信息: 解压 DOCX 失败: "},
      {dir + "folder.docx", "无法检查「folder.docx」的隐藏信息: 打开 DOCX 失败: "},
      {dir + "pipe.xlsx", "无法检查「pipe.xlsx」的隐藏信息: 打开 XLSX 失败: 不是常规文件"},
      {dir + "missing.docx",
       "无法检查「missing.docx」的隐藏信息: 打开 DOCX 失败: 文件或文件夹不存在（错误码 2）"},
      {dir + "\xD5\xC6.docx",
       "无法检查「未命名文档」的隐藏信息: 打开 DOCX 失败: 文件或文件夹不存在"},
      {dir + "missing.txt", "无法检查「missing.txt」的隐藏信息: 读取文件失败: 文件或文件夹不存在"},
      {dir + "pipe.pdf", "无法检查「pipe.pdf」的隐藏信息: 读取文件失败: 不是常规文件"},
      {dir + "folder.txt", "无法检查「folder.txt」的隐藏信息: 读取文件失败: 这是一个文件夹"},
      {"/dev/zero", "无法检查「zero」的隐藏信息: 读取文件失败: 不是常规文件"},
  };
  for (const auto& c : cases) {
    const auto summary = inspect_document_metadata(c.path);
    // error() may be read just when there is no value, so an unexpected success ends the test
    // here. The directory then stays on disk.
    ASSERT_FALSE(summary) << c.path;
    EXPECT_TRUE(summary.error().starts_with(c.error)) << summary.error();
    // The same path goes through the command's wrapper, which returns a summary in either case.
    // The error text must be identical, and the list empty with a count of 0.
    const DocumentMetadataSummary answer = document_metadata_answer(c.path);
    EXPECT_EQ(answer.error, summary.error()) << c.path;
    EXPECT_EQ(answer.items, Items{}) << c.path;
    EXPECT_EQ(answer.totalCount, 0u) << c.path;
  }
  // The placeholder name has to be filled in on the failure path too, since this file does not
  // exist and no summary came from inspecting it.
  EXPECT_EQ(document_metadata_answer(dir + "\xD5\xC6.docx").docName, "未命名文档");

  // Files whose mode lets nobody read them: root would read them anyway, so they are inspected as
  // an ordinary user.
  const std::string locked_docx = file("locked.docx", docx);
  // The locked .docx holds a valid package and the PDF a plausible start, so the mode is the one
  // thing that can make reading them fail.
  const std::string locked_pdf = file("locked.pdf", "%PDF-1.4");
  // The modes are changed before the switch to the ordinary user, because just the owner or root
  // may change them.
  for (const std::string& path : {locked_docx, locked_pdf}) ::chmod(path.c_str(), 0);
  testing::as_unprivileged_user([&] {
    const Case locked[] = {
        {locked_docx, "无法检查「locked.docx」的隐藏信息: 打开 DOCX 失败: 没有访问权限"},
        {locked_pdf, "无法检查「locked.pdf」的隐藏信息: 读取文件失败: 没有访问权限"},
    };
    for (const auto& c : locked) {
      const auto summary = inspect_document_metadata(c.path);
      // Inside the lambda ASSERT returns from the lambda and not from the test, so the directory
      // is still removed afterwards.
      ASSERT_FALSE(summary) << c.path;
      EXPECT_TRUE(summary.error().starts_with(c.error)) << summary.error();
    }
  });
  // Deleting the locked files works despite their mode 0, because removal depends on the
  // permissions of the directory and not of the file.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qr
