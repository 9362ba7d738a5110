/*
 * Drives the Word rewriter at two levels: XML strings whose input and output are compared whole,
 * and packages that are written to a temporary folder, transformed and read back entry by entry.
 * At both levels a replacer receives the joined text of a stretch of runs, and its answer is
 * spread back over the runs the text came from. The package tests mostly start from one generated
 * fixture, and some rely on the order of its entries to damage a chosen part. Beside the
 * replacements they pin down what has to stay untouched, what makes a rewrite fail and what may be
 * left on disk afterwards.
 */
#include "formats/docx_rewrite.h"

#include <gtest/gtest.h>

#include "formats/file_io.h"
#include "formats/package_fixture.h"
#include "formats/writer_fixture.h"
#include "formats/xml_reader.h"
#include "formats/zip_archive.h"

namespace qr {
namespace {

using writer_testing::entry_data;
using writer_testing::FixtureEntry;
using writer_testing::MapReplacer;
using writer_testing::read_zip;
using writer_testing::TempDir;

constexpr char kW[] = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Wraps a body in a complete part. Expected results are built with it too, so the declaration, the
// line break after it and the namespace have to come back exactly as they went in.
std::string doc(const std::string& body) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document ") +
         kW + "><w:body>" + body + "</w:body></w:document>";
}

// Keys and values are plain text, not XML. The A&B entry therefore matches A&amp;B in a part, and
// its replacement is made of the characters that need escaping on the way out. The one-character
// entry serves the test of numeric character references.
const MapReplacer kNames{{{"甲方", "〔企01〕"},
                          {"张三", "〔人01〕"},
                          {"上海市浦东新区张江路 88 号", "〔址01〕"},
                          {"王五", "〔人02〕"},
                          {"青龙计划", "〔项01〕"},
                          {"A&B", "<x&y>\"'"},
                          {"中", "丰"}}};

Result<std::string> rewrite(const std::string& xml, const MapReplacer& r = kNames) {
  return transform_word_xml(xml, r);
}

// The texts of neighbouring runs are joined before the lookup. In the first case 甲 and 方说 become
// 甲方说, which turns into 〔企01〕说. The run where the match begins takes the whole token and the later
// run keeps what lies behind the match, here 说. Each text element that is written anew gets
// xml:space="preserve", since its text may now begin or end with a space; the others keep their
// original bytes.
TEST(TransformWordXml, RewritesOnlyChangedRunsAndKeepsTheirProperties) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"name split over a bold and a plain run",
       "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>甲</w:t></w:r><w:r><w:t>方说</w:t></w:r></w:p>",
       "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">〔企01〕</w:t></w:r>"
       "<w:r><w:t xml:space=\"preserve\">说</w:t></w:r></w:p>"},
      {"emptied run keeps an empty text element",
       "<w:p w:rsidR=\"00A1\"><w:r w:rsidRPr=\"1\"><w:t>张</w:t></w:r><w:proofErr "
       "w:type=\"spellStart\"/>"
       "<w:r><w:rPr><w:i/></w:rPr><w:t>三</w:t></w:r></w:p>",
       "<w:p w:rsidR=\"00A1\"><w:r w:rsidRPr=\"1\"><w:t xml:space=\"preserve\">〔人01〕</w:t></w:r>"
       "<w:proofErr w:type=\"spellStart\"/><w:r><w:rPr><w:i/></w:rPr><w:t "
       "xml:space=\"preserve\"></w:t>"
       "</w:r></w:p>"},
      {"unchanged paragraph is written exactly as read",
       "<w:p><w:r><w:t xml:space='preserve' >a &amp; b &#x6587;&#25991; </w:t></w:r></w:p>",
       "<w:p><w:r><w:t xml:space='preserve' >a &amp; b &#x6587;&#25991; </w:t></w:r></w:p>"},
      {"a tab element is a tab character in the text, so no name spans it",
       "<w:p><w:r><w:t>甲</w:t><w:tab/><w:t>方</w:t></w:r></w:p>",
       "<w:p><w:r><w:t>甲</w:t><w:tab/><w:t>方</w:t></w:r></w:p>"},
      {"a line break element is a line break in the text, so no name spans it",
       "<w:p><w:r><w:t>张</w:t></w:r><w:r><w:br/><w:t>三</w:t></w:r></w:p>",
       "<w:p><w:r><w:t>张</w:t></w:r><w:r><w:br/><w:t>三</w:t></w:r></w:p>"},
      {"a tab written as start and end tags is no separator",
       "<w:p><w:r><w:t>甲</w:t><w:tab></w:tab><w:t>方</w:t></w:r></w:p>",
       "<w:p><w:r><w:t xml:space=\"preserve\">〔企01〕</w:t><w:tab></w:tab>"
       "<w:t xml:space=\"preserve\"></w:t></w:r></w:p>"},
      {"tab stops in paragraph properties close nothing",
       "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
       "<w:r><w:t>甲</w:t></w:r><w:r><w:t>方</w:t></w:r></w:p>",
       "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
       "<w:r><w:t xml:space=\"preserve\">〔企01〕</w:t></w:r><w:r><w:t "
       "xml:space=\"preserve\"></w:t></w:r></w:p>"},
      {"replacement is escaped", "<w:p><w:r><w:t>x A&amp;B y</w:t></w:r></w:p>",
       "<w:p><w:r><w:t xml:space=\"preserve\">x &lt;x&amp;y&gt;&quot;&apos; y</w:t></w:r></w:p>"},
      {"character reference in a rewritten run becomes the character",
       "<w:p><w:r><w:t>&#x4E2D;&#20013;&#x6587;</w:t></w:r></w:p>",
       "<w:p><w:r><w:t xml:space=\"preserve\">丰丰文</w:t></w:r></w:p>"},
      {"deleted text and field instructions are neither read nor replaced",
       "<w:p><w:del><w:r><w:delText>张三</w:delText></w:r></w:del><w:r><w:instrText> HYPERLINK "
       "\"张三\" "
       "</w:instrText></w:r><w:r><w:t>王</w:t></w:r><w:r><w:t>五</w:t></w:r></w:p>",
       "<w:p><w:del><w:r><w:delText>张三</w:delText></w:r></w:del><w:r><w:instrText> HYPERLINK "
       "\"张三\" "
       "</w:instrText></w:r><w:r><w:t xml:space=\"preserve\">〔人02〕</w:t></w:r><w:r>"
       "<w:t xml:space=\"preserve\"></w:t></w:r></w:p>"},
      {"CDATA stays as written", "<w:p><w:r><w:t><![CDATA[张三]]></w:t></w:r></w:p>",
       "<w:p><w:r><w:t><![CDATA[张三]]></w:t></w:r></w:p>"},
      {"drawing paragraphs match by local name", "<a:p><a:r><a:t>张三</a:t></a:r></a:p>",
       "<a:p><a:r><a:t xml:space=\"preserve\">〔人01〕</a:t></a:r></a:p>"},
      {"empty paragraph element is copied", "<w:p/><w:p></w:p>", "<w:p/><w:p></w:p>"},
      {"paragraph left open at the end is still flushed", "<w:p><w:r><w:t>张三</w:t></w:r>",
       "<w:p><w:r><w:t xml:space=\"preserve\">〔人01〕</w:t></w:r>"},
  };
  // The inputs are mostly fragments without a root element or namespace declarations, and one
  // holds two paragraphs side by side. The rewriter has to accept them as they are, so a check for
  // a complete document would break this table.
  for (const auto& c : cases) {
    auto got = rewrite(c.in);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.out) << c.name;
  }
}

TEST(TransformWordXml, NestedTextBoxIsRewrittenOnItsOwnInBothCopies) {
  // The same box goes into the Choice and the Fallback branch, as Word stores a drawing for newer
  // and older readers. A rewrite that missed one copy would leave the project name in the file.
  const std::string box =
      "<w:txbxContent><w:p><w:r><w:t>项目代号 青龙</w:t></w:r><w:r><w:t>计划</w:t></w:r></w:p>"
      "</w:txbxContent>";
  const std::string in =
      doc("<w:p><w:r><w:t>文本框前 张</w:t></w:r><w:r><mc:AlternateContent><mc:Choice><w:drawing>" +
          box + "</w:drawing></mc:Choice><mc:Fallback><w:pict>" + box +
          "</w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>三</w:t></w:r></w:p>");
  std::vector<std::string> calls;
  // A copy is needed because the shared map is constant and has no call log. The log is held by
  // pointer, so the vector has to outlive the replacer.
  MapReplacer r = kNames;
  r.calls = &calls;
  auto got = transform_word_xml(in, r);
  ASSERT_TRUE(got) << got.error();
  // In document order: the container's stretch before the box, each copy of the box, the
  // container's stretch after it. The name split by the box is not joined.
  EXPECT_EQ(calls, (std::vector<std::string>{"文本框前 张", "项目代号 青龙计划",
                                             "项目代号 青龙计划", "三"}));
  // The two runs of the box join to one text, the first takes the token and the second is left
  // with an empty element. The outer paragraph is expected unchanged, because neither of its
  // halves matches alone.
  const std::string new_box =
      "<w:txbxContent><w:p><w:r><w:t xml:space=\"preserve\">项目代号 〔项01〕</w:t></w:r><w:r>"
      "<w:t xml:space=\"preserve\"></w:t></w:r></w:p></w:txbxContent>";
  EXPECT_EQ(
      *got,
      doc("<w:p><w:r><w:t>文本框前 张</w:t></w:r><w:r><mc:AlternateContent><mc:Choice><w:drawing>" +
          new_box + "</w:drawing></mc:Choice><mc:Fallback><w:pict>" + new_box +
          "</w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>三</w:t></w:r></w:p>"));
}

// The first paragraph yields a single stretch: an empty text element adds nothing, the tab element
// adds a tab character, then comes the letter, and the self-closed text element adds nothing
// again. One call with a tab and an a is the result.
TEST(TransformWordXml, ReplacerSeesEachStretchWithItsTabsOnce) {
  std::vector<std::string> calls;
  MapReplacer r;
  r.calls = &calls;
  ASSERT_TRUE(transform_word_xml(doc("<w:p><w:r><w:t></w:t></w:r><w:r><w:tab/></w:r>"
                                     "<w:r><w:t>a</w:t><w:t/></w:r></w:p><w:p><w:pPr/></w:p>"),
                                 r));
  // Tabs and breaks are part of the stretch, as reading gives them; a paragraph without runs
  // is not handed over.
  EXPECT_EQ(calls, (std::vector<std::string>{"\ta"}));
}

// Redacting and then restoring a paragraph gives it back as it was: every run keeps its
// properties and its own characters, and the footnote mark, the field, the hyperlink and the
// tracked insertion stay where they were relative to the unchanged text.
TEST(TransformWordXml, RedactThenRestoreKeepsEveryRunAndMark) {
  // The name to hide occurs twice, once in an underlined run of its own and once in the middle of
  // a longer text inside the tracked insertion, so a whole-run match and a partial one are both
  // taken there and back.
  const std::string in =
      doc("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>甲方：</w:t></w:r><w:r><w:t>北京星河科技有限公司（"
          "</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>联系人</w:t></w:r><w:r><w:rPr><w:u/></w:rPr>"
          "<w:t>张三</w:t></w:r><w:r><w:t>）</w:t></w:r><w:r><w:rPr><w:rStyle "
          "w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r>"
          "<w:r><w:t>见第</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
          "<w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
          "</w:r><w:r><w:t>2</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>页，"
          "</w:t></w:r><w:hyperlink r:id=\"rId5\"><w:r><w:rStyle w:val=\"Link\"/><w:t>官网</w:t>"
          "</w:r></w:hyperlink><w:ins w:id=\"3\" w:author=\"x\"><w:r><w:t>补充：张三签字"
          "</w:t></w:r></w:ins><w:r><w:t>。</w:t></w:r></w:p>");
  const MapReplacer redact{{{"北京星河科技有限公司", "〔企01〕"}, {"张三", "〔人01〕"}}};
  // This is the first map with keys and values swapped. The way back works because each token is
  // unique and does not occur in the original text.
  const MapReplacer restore{{{"〔企01〕", "北京星河科技有限公司"}, {"〔人01〕", "张三"}}};
  auto redacted = transform_word_xml(in, redact);
  ASSERT_TRUE(redacted) << redacted.error();
  EXPECT_EQ(redacted->find("张三"), std::string::npos);
  // Only the runs that held a name changed: the label, the brackets, the field result and the
  // link text are still in their own runs, untouched.
  for (const char* kept : {"<w:t>联系人</w:t>", "<w:t>）</w:t>", "<w:t>2</w:t>", "<w:t>官网</w:t>",
                           "<w:t>见第</w:t>"}) {
    EXPECT_NE(redacted->find(kept), std::string::npos) << kept << "\n" << *redacted;
  }
  auto back = transform_word_xml(*redacted, restore);
  ASSERT_TRUE(back) << back.error();
  // Rewriting adds the xml:space attribute and the way back does not take it off, so it is removed
  // before the comparison. The 21 erased characters are its full length with the leading space.
  // The loop ends because each pass shortens the string by one match.
  const auto plain = [](std::string s) {
    for (std::size_t at; (at = s.find(" xml:space=\"preserve\"")) != std::string::npos;) {
      s.erase(at, 21);
    }
    return s;
  };
  EXPECT_EQ(plain(*back), plain(in));
}

TEST(TransformWordXml, FailsOnMismatchedTagAndKeepsBom) {
  // The run is closed while its text element is still open. The error is compared by its start
  // alone, since rfind with position 0 can match nowhere but at the beginning.
  auto bad = rewrite(doc("<w:p><w:r><w:t>x</w:r></w:p>"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("解析 DOCX XML 失败: ", 0), 0u) << bad.error();

  // The byte order mark is no part of the XML text, yet it has to stand in front of the
  // declaration again, even when a run behind it was rewritten.
  const std::string bom = "\xEF\xBB\xBF" + doc("<w:p><w:r><w:t>张三</w:t></w:r></w:p>");
  auto got = rewrite(bom);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, "\xEF\xBB\xBF" +
                      doc("<w:p><w:r><w:t xml:space=\"preserve\">〔人01〕</w:t></w:r></w:p>"));
}

// A run whose text holds a reference the reader cannot resolve cannot be matched, and writing it
// back would hand on whatever the reference stands for: the part fails, whatever the replacer.
TEST(TransformWordXml, RunWithAnUnresolvableReferenceFailsThePart) {
  struct Case {
    const char* name;
    std::string xml;
    const char* error;
  } cases[] = {
      {"entity the part never declared",
       doc("<w:p><w:r><w:t>a&nbsp;b</w:t></w:r><w:r><w:t>张三</w:t></w:r></w:p>"),
       "XML 解码失败: 未定义的实体引用: &nbsp;"},
      {"entity a document type declares",
       "<!DOCTYPE w:document [<!ENTITY who \"张三\">]>" +
           doc("<w:p><w:r><w:t>联系人 &who;</w:t></w:r></w:p>"),
       "XML 解码失败: 未定义的实体引用: &who;"},
      {"in a text box",
       doc("<w:p><w:r><w:txbxContent><w:p><w:r><w:t>&x;</w:t></w:r></w:p>"
           "</w:txbxContent></w:r></w:p>"),
       "XML 解码失败: 未定义的实体引用: &x;"},
  };
  for (const auto& c : cases) {
    // The empty replacer would change no text at all. Running it as well shows that the failure
    // comes from the reference itself and does not wait for a match in the paragraph.
    for (const MapReplacer& r : {kNames, MapReplacer{}}) {
      auto got = rewrite(c.xml, r);
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

TEST(TransformWordXml, DropsCharactersXmlForbidsFromReplacements) {
  // XML 1.0 allows neither U+000B nor U+0001, not even as character references, so a part that
  // contained them could not be parsed again. Dropped, they leave the original name, but the run
  // still counts as rewritten, as the added xml:space attribute shows.
  MapReplacer r{{{"张三", "张\x0b三\x01"}}};
  auto got = transform_word_xml(doc("<w:p><w:r><w:t>张三</w:t></w:r></w:p>"), r);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, doc("<w:p><w:r><w:t xml:space=\"preserve\">张三</w:t></w:r></w:p>"));
}

// A Word-like document: split runs, a text box stored twice, tabs, tracked changes, escapes,
// header/footer/notes/comments, properties, a binary media entry and a directory entry.
std::vector<FixtureEntry> word_fixture() {
  const std::string box =
      "<w:txbxContent><w:p><w:r><w:t xml:space=\"preserve\">文本框内：项目代号 </w:t></w:r><w:r>"
      "<w:rPr><w:b/></w:rPr><w:t>青龙计划</w:t></w:r></w:p></w:txbxContent>";
  // The address is spread over three runs, and the spaces at the end of the first two belong to
  // the key: joined they give 张江路 88 号. Trimming any run before the join would lose the match. The
  // line break element in front of it and the tab further up stay inside the same paragraph.
  const std::string body =
      "<w:p w:rsidR=\"00B1\"><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"420\"/></w:tabs></w:pPr>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>甲</w:t></w:r><w:r><w:t>方：北京星河科技有限公司</w:t></"
      "w:r></w:p>"
      "<w:p><w:r><w:t>乙方</w:t></w:r><w:r><w:tab/><w:t>上海云帆</w:t></w:r><w:r><w:br/></w:r>"
      "<w:r><w:t xml:space=\"preserve\">地址：上海市浦东新区张江路 </w:t></w:r>"
      "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\"/></w:rPr><w:t xml:space=\"preserve\">88 "
      "</w:t></w:r>"
      "<w:r><w:t>号</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>联系人：张</w:t></w:r><w:proofErr "
      "w:type=\"gramStart\"/><w:r><w:t>三</w:t></w:r>"
      "<w:del w:author=\"张三\"><w:r><w:delText>王五</w:delText></w:r></w:del></w:p>"
      "<w:p><w:r><w:t>特殊字符：A&amp;B &lt;C&gt; &quot;引号&quot; &apos;单&apos; "
      "&#x4E2D;</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>文本框前</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
      "<w:drawing>" +
      box + "</w:drawing></mc:Choice><mc:Fallback><w:pict>" + box +
      "</w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>文本框后</w:t></w:r></w:p>"
      "<w:sectPr/>";
  const auto part = [](const std::string& root, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:" + root + " " + kW +
           ">" + inner + "</w:" + root + ">";
  };
  // The length of 5 is needed because the bytes begin with a NUL, which would end a plain literal.
  // FF and FE never occur in UTF-8, so handling this entry as text would be noticed.
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\x01\x02\xff\xfe", 5);
  // Tests address entries by position: 1 is core.xml, 4 is the main document and 13 is the image.
  // Put new entries behind the last one, or adjust those indexes. The rels file, the capitalised
  // Header2.xml and the styles hold a name on purpose, to show that they are copied and not
  // rewritten.
  return testing::describe_package<FixtureEntry>({
      {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships/>"},
      {"docProps/core.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cp:coreProperties "
       "xmlns:cp=\"urn:cp\" xmlns:dc=\"urn:dc\" "
       "xmlns:dcterms=\"urn:dcterms\"><dc:title>采购合同</dc:title>"
       "<dc:creator>市场部 张三</dc:creator><cp:lastModifiedBy>审校组 李四</cp:lastModifiedBy>"
       "<cp:revision>3</cp:revision><dcterms:created>2024-05-01T10:00:00Z</dcterms:created>"
       "</cp:coreProperties>"},
      {"docProps/app.xml",
       "<?xml "
       "version=\"1.0\"?><Properties><Application>Writer</Application><Company>星河科技</Company>"
       "<Manager>赵六</Manager></Properties>"},
      {"word/", ""},
      {"word/document.xml", part("document", "<w:body>" + body + "</w:body>")},
      {"word/header1.xml",
       part("hdr", "<w:p><w:r><w:t>页眉：北京星河科技有限公司 机密</w:t></w:r></w:p>")},
      {"word/footer1.xml", part("ftr", "<w:p><w:r><w:t>页脚：联系人 王五</w:t></w:r></w:p>")},
      {"word/footnotes.xml",
       part("footnotes",
            "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r>"
            "</w:p></w:footnote><w:footnote w:id=\"1\"><w:p><w:r><w:t>脚注：张三</w:t></w:r>"
            "</w:p></w:footnote>")},
      {"word/endnotes.xml",
       part("endnotes",
            "<w:endnote w:id=\"1\"><w:p><w:r><w:t>尾注：王五</w:t></w:r></w:p></w:endnote>")},
      {"word/comments.xml",
       part("comments",
            "<w:comment w:id=\"0\" w:author=\"法务 赵六\"><w:p><w:r><w:t>请核对 王五 的授权书"
            "</w:t></w:r></w:p></w:comment>")},
      {"word/_rels/header1.xml.rels", "<Relationships>张三</Relationships>"},
      {"word/Header2.xml", part("hdr", "<w:p><w:r><w:t>张三</w:t></w:r></w:p>")},
      {"word/styles.xml", part("styles", "<w:style w:styleId=\"张三\"/>")},
      {"word/media/image1.png", png},
      {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
  });
}

// The last editor, the manager and the comment's author in the fixture have no entry here. Where
// they vanish from the output it is through blanking, not through the replacer.
const MapReplacer kContract{{{"甲方", "〔企01〕"},
                             {"北京星河科技有限公司", "〔企02〕"},
                             {"上海市浦东新区张江路 88 号", "〔址01〕"},
                             {"张三", "〔人01〕"},
                             {"王五", "〔人02〕"},
                             {"青龙计划", "〔项01〕"}}};

// Every XML entry of the output parses to its end with every element closed.
void expect_well_formed_archive(const std::filesystem::path& path) {
  auto fd = open_regular_file(path.string());
  ASSERT_TRUE(fd);
  // The archive takes over the descriptor, so it must not be used or closed here afterwards.
  auto archive = ZipArchive::open(std::move(*fd));
  ASSERT_TRUE(archive) << archive.error();
  for (std::size_t i = 0; i < archive->entry_count(); ++i) {
    const std::string& name = archive->name(i);
    // Media and directory entries are no XML and would fail the parse below.
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    auto text = archive->read_text(i);
    ASSERT_TRUE(text) << name << ": " << text.error();
    XmlReader reader(*text);
    while (true) {
      auto e = reader.next();
      ASSERT_TRUE(e) << name << ": " << e.error();
      if (e->kind == XmlEventKind::kEof) break;
    }
    // Reaching the end of the input is not enough: a part cut off inside an element can also run
    // to its end. A depth of zero shows that each opened element was closed.
    EXPECT_EQ(reader.depth(), 0u) << name;
  }
}

TEST(TransformDocxFile, IdentityReplacerGivesEveryEntryBackByteForByte) {
  TempDir dir("qr_docx");
  const auto source = dir / "合同.docx";
  const auto entries = word_fixture();
  writer_testing::write_zip(source, entries);
  for (const bool scrub : {false, true}) {
    // One of the two outputs lies in folders that do not exist yet, so the transform has to create
    // them.
    const auto out = dir / (scrub ? "a/b/scrubbed.docx" : "plain.docx");
    std::vector<std::string> calls;
    auto status = transform_docx_file_with_options(
        source.string(), out.string(),
        [&](std::string_view s) {
          calls.emplace_back(s);
          return std::string(s);
        },
        false);
    ASSERT_TRUE(status) << status.error();
    // Without this check a plain copy of the archive would pass as well. It shows that text really
    // went through the replacer and came out as it was.
    EXPECT_FALSE(calls.empty());
    const auto got = read_zip(out);
    // Names are compared index by index below, so the entries have to keep their order as well as
    // their number.
    ASSERT_EQ(got.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(got[i].name, entries[i].name);
      EXPECT_EQ(got[i].data, entries[i].data) << entries[i].name;
      const bool is_dir = entries[i].name.ends_with("/");
      // Directories have no data to compress and are stored; other entries are deflated, the image
      // included.
      EXPECT_EQ(got[i].method, is_dir ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << entries[i].name;
      EXPECT_EQ(got[i].opsys, ZIP_OPSYS_UNIX);
      // The upper 16 bits of the external attributes hold the Unix mode: 040755 is a directory
      // with rwxr-xr-x, 0100644 a regular file with rw-r--r--.
      EXPECT_EQ(got[i].external >> 16, is_dir ? 040755u : 0100644u) << entries[i].name;
      EXPECT_FALSE(got[i].encrypted);
      // The result is copied at once because localtime hands out a shared buffer. Years count from
      // 1900 and months from 0, so the values below mean midnight on 1 January 1980, the earliest
      // time a zip entry's DOS timestamp can hold. A fixed time keeps the moment of export out of
      // the file.
      struct tm tm = *localtime(&got[i].mtime);
      EXPECT_EQ(tm.tm_year, 80);
      EXPECT_EQ(tm.tm_mon, 0);
      EXPECT_EQ(tm.tm_mday, 1);
      EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 0);
    }
  }
}

TEST(TransformDocxFile, RewritesNotesWhateverTheFlagAndScrubsOnlyWhenAsked) {
  TempDir dir("qr_docx");
  const auto source = dir / "合同.docx";
  const auto entries = word_fixture();
  writer_testing::write_zip(source, entries);
  // Gives the bytes the fixture was built from, against which copied entries are compared.
  const auto original = [&](const std::string& name) {
    for (const auto& e : entries) {
      if (e.name == name) return e.data;
    }
    return std::string();
  };
  const std::vector<std::string> scrub_parts = {"docProps/app.xml", "docProps/core.xml"};
  for (const bool scrub : {false, true}) {
    // Both passes write to the same path, so the second one also checks that an existing output is
    // replaced.
    const auto out = dir / "out.docx";
    ASSERT_TRUE(transform_docx_file_with_options(source.string(), out.string(), kContract, scrub));
    expect_well_formed_archive(out);
    const auto got = read_zip(out);
    const std::string document = entry_data(got, "word/document.xml");
    // Two changes in one paragraph: the text between them stays in its own (plain) run.
    EXPECT_NE(document.find("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">〔企01〕</w:t>"
                            "</w:r><w:r><w:t xml:space=\"preserve\">：〔企02〕</w:t></w:r>"),
              std::string::npos)
        << document;
    // The address over three runs: the first takes the token, the others stay, emptied.
    EXPECT_NE(
        document.find("<w:t xml:space=\"preserve\">地址：〔址01〕</w:t></w:r><w:r><w:rPr>"
                      "<w:rFonts w:ascii=\"Calibri\"/></w:rPr><w:t xml:space=\"preserve\"></w:t>"
                      "</w:r><w:r><w:t xml:space=\"preserve\"></w:t></w:r>"),
        std::string::npos);
    // The address further on in this paragraph was rewritten, yet these runs have no xml:space
    // attribute: a change in a paragraph touches just the runs it falls on.
    EXPECT_NE(document.find("<w:t>乙方</w:t></w:r><w:r><w:tab/><w:t>上海云帆</w:t>"),
              std::string::npos);
    // Tracked deletions and their authors stay unless scrubbing, which blanks the author and
    // rewrites the deleted text.
    EXPECT_NE(document.find(scrub ? "<w:del w:author=\"\"><w:r><w:delText>〔人02〕</w:delText>"
                                  : "<w:del w:author=\"张三\"><w:r><w:delText>王五</w:delText>"),
              std::string::npos)
        << document;
    // Nothing in this paragraph matches the map, so its numeric reference and its escaped quotes
    // stay as written and are not decoded and escaped afresh.
    EXPECT_NE(document.find("&quot;引号&quot; &apos;单&apos; &#x4E2D;</w:t>"), std::string::npos);
    EXPECT_EQ(document.find("青龙计划"), std::string::npos) << "both text-box copies rewritten";
    EXPECT_EQ(document.find("北京星河"), std::string::npos);
    EXPECT_EQ(entry_data(got, "word/header1.xml").find("北京星河"), std::string::npos);
    EXPECT_NE(entry_data(got, "word/footer1.xml").find("〔人02〕"), std::string::npos);
    // Not Word parts: copied whatever they hold.
    for (const char* copied : {"word/_rels/header1.xml.rels", "word/Header2.xml", "word/styles.xml",
                               "word/media/image1.png", "[Content_Types].xml"}) {
      EXPECT_EQ(entry_data(got, copied), original(copied)) << copied;
    }
    // Without the flag core.xml keeps the creator, although the map has a token for that name: the
    // property parts are not passed through the replacer then.
    for (const auto& name : scrub_parts) {
      if (scrub) {
        EXPECT_NE(entry_data(got, name), original(name)) << name;
      } else {
        EXPECT_EQ(entry_data(got, name), original(name)) << name;
      }
    }
    // The bodies of comments, footnotes and endnotes were shown redacted: rewritten either way;
    // the comment's author is metadata, blanked only when scrubbing.
    const std::string comments = entry_data(got, "word/comments.xml");
    EXPECT_NE(comments.find("请核对 〔人02〕 的授权书"), std::string::npos) << comments;
    // Two truth values are compared, so this line covers both passes: the empty author has to be
    // there when scrubbing and must not be there otherwise.
    EXPECT_EQ(comments.find("w:author=\"\"") != std::string::npos, scrub) << comments;
    EXPECT_NE(entry_data(got, "word/footnotes.xml").find("脚注：〔人01〕"), std::string::npos);
    EXPECT_EQ(entry_data(got, "word/endnotes.xml").find("王五"), std::string::npos);
    if (scrub) {
      const std::string core = entry_data(got, "docProps/core.xml");
      // The persons are blanked rather than replaced by tokens, and the elements stay in place.
      // The revision number next to them is kept.
      EXPECT_NE(core.find("<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
                          "<cp:revision>3</cp:revision>"),
                std::string::npos)
          << core;
      EXPECT_NE(entry_data(got, "docProps/app.xml").find("<Company></Company><Manager></Manager>"),
                std::string::npos);
    }
  }
}

// The main document and a header under names no pattern knows, reached only through the
// relationships; a part under the usual name that nothing names stays as it is.
TEST(TransformDocxFile, PartsAreThoseThePackageNames) {
  TempDir dir("qr_docx");
  // The string stops inside the Type attribute, so each use appends the kind of relationship,
  // closes the quote and adds its own target.
  const std::string rel = std::string("<Relationship Id=\"r1\" Type=\"") + testing::kOfficeRel;
  const std::string para = doc("<w:p><w:r><w:t>张三</w:t></w:r></w:p>");
  // Targets are resolved from the folder of the part that names them. The package root points to
  // word/Haupt.xml, and that part's own relationships point to Kopf.xml, which means
  // word/Kopf.xml. The three parts hold the same paragraph, so differences in the output come from
  // the relationships alone.
  writer_testing::write_zip(
      dir / "s.docx",
      {{"_rels/.rels",
        "<Relationships>" + rel + "officeDocument\" Target=\"word/Haupt.xml\"/></Relationships>"},
       {"word/_rels/Haupt.xml.rels",
        "<Relationships>" + rel + "header\" Target=\"Kopf.xml\"/></Relationships>"},
       {"word/Haupt.xml", para},
       {"word/Kopf.xml", para},
       {"word/document.xml", para}});
  ASSERT_TRUE(transform_docx_file_with_options((dir / "s.docx").string(), (dir / "o.docx").string(),
                                               kNames, false));
  const auto got = read_zip(dir / "o.docx");
  for (const char* rewritten : {"word/Haupt.xml", "word/Kopf.xml"}) {
    EXPECT_NE(entry_data(got, rewritten).find(">〔人01〕</w:t>"), std::string::npos) << rewritten;
  }
  // This part holds the same name as the other two, so equal bytes prove that its usual file name
  // was not enough to have it rewritten.
  EXPECT_EQ(entry_data(got, "word/document.xml"), para);
}

TEST(TransformDocxFile, FailuresNameTheStepAndLeaveNoOutput) {
  TempDir dir("qr_docx");
  auto entries = word_fixture();
  const auto good = dir / "good.docx";
  writer_testing::write_zip(good, entries);

  // Each damaged package starts from a fresh copy of the good entries, so it has exactly one
  // defect and the reported step can be told apart.
  auto not_utf8 = entries;
  not_utf8[4].data = "<w:document>\xff\xfe</w:document>";
  writer_testing::write_zip(dir / "not_utf8.docx", not_utf8);
  auto mismatched = entries;
  mismatched[4].data = "<w:document><w:p></w:r></w:document>";
  writer_testing::write_zip(dir / "mismatched.docx", mismatched);
  auto encrypted = entries;
  // Entry 13 is the image, which is copied and not parsed. The rewrite still has to fail, because
  // an entry that cannot be read would be missing from the output.
  encrypted[13].encrypt = true;
  writer_testing::write_zip(dir / "encrypted.docx", encrypted);
  auto scrub_bad = entries;
  // The title is closed by the wrong tag. The matching case below turns scrubbing on, since
  // core.xml is parsed on that path.
  scrub_bad[1].data = "<cp:coreProperties><dc:title>x</dc:creator></cp:coreProperties>";
  writer_testing::write_zip(dir / "core_bad.docx", scrub_bad);
  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // transform opens the file.
  std::ofstream(dir / "not_a_zip.docx") << "plain text, not a zip";
  std::ofstream(dir / "blocker") << "a file where a folder is needed";

  struct Case {
    // Both paths are relative to the temporary folder. The output blocker/o3.docx needs a folder
    // where a plain file stands, and the last case names the source as its own output, which must
    // be refused.
    std::string source, output;
    bool scrub;
    std::string error_prefix;
  } cases[] = {
      {"missing.docx", "o1.docx", false, "打开源 DOCX 失败: 文件或文件夹不存在"},
      {"not_a_zip.docx", "o2.docx", false, "解压源 DOCX 失败: 不是有效的 ZIP 压缩包"},
      {"good.docx", "blocker/o3.docx", false, "创建输出目录失败: "},
      {"good.docx", "no_such_dir_is_made_for_a_dir_path/", false, "创建目标 DOCX 失败: "},
      {"not_utf8.docx", "o4.docx", false,
       "读取 word/document.xml 失败: 内容不是有效的 UTF-8 文本"},
      {"mismatched.docx", "o5.docx", false, "解析 DOCX XML 失败: "},
      {"encrypted.docx", "o6.docx", false, "读取 "},
      {"core_bad.docx", "o7.docx", true, "解析 docProps/core.xml 失败: "},
      {"good.docx", "good.docx", false, "创建目标 DOCX 失败: "},
  };
  for (const auto& c : cases) {
    const auto out = dir / c.output;
    auto status = transform_docx_file_with_options((dir / c.source).string(), out.string(),
                                                   kContract, c.scrub);
    ASSERT_FALSE(status) << c.source;
    EXPECT_EQ(status.error().rfind(c.error_prefix, 0), 0u) << status.error();
    // Two outputs are left out: the one that is the source itself, which has to go on existing,
    // and the one that ends in a slash and names no file. In the other cases nothing may remain,
    // however far the rewrite got.
    if (c.output != c.source && !c.output.ends_with("/")) {
      EXPECT_FALSE(std::filesystem::exists(out)) << "half-written output left: " << c.output;
    }
  }
  // The source is never touched, even when named as the output.
  EXPECT_EQ(read_zip(good).size(), entries.size());
  EXPECT_EQ(entry_data(read_zip(good), "word/document.xml"), entries[4].data);
}

TEST(TransformDocxFile, DuplicateEntryNamesFailTheRewrite) {
  TempDir dir("qr_docx");
  // libzip refuses to write duplicates, so patch the second name in the finished bytes.
  auto entries = word_fixture();
  entries[13].name = "word/styles.xmx";
  writer_testing::write_zip(dir / "dup.docx", entries);
  std::string bytes = writer_testing::read_file(dir / "dup.docx");
  // A zip keeps each name twice, in the entry's own header and in the central directory at the
  // end, so the loop goes on until no occurrence is left. The checksum covers the data and not the
  // name, so it still fits.
  for (std::size_t pos = 0; (pos = bytes.find("word/styles.xmx", pos)) != std::string::npos;) {
    bytes.replace(pos, 15, "word/styles.xml");
  }
  std::ofstream(dir / "dup.docx", std::ios::binary) << bytes;
  auto status = transform_docx_file_with_options((dir / "dup.docx").string(),
                                                 (dir / "out.docx").string(), kContract, false);
  ASSERT_FALSE(status);
  // The genuine styles part comes first and is accepted; the renamed entry behind it then collides
  // in the output. Failing is the rule here, because keeping one of the two would drop content
  // silently.
  EXPECT_EQ(status.error(), "写入 word/styles.xml 失败: 文件已存在");
}

}  // namespace
}  // namespace qr
