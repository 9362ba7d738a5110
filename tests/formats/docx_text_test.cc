/*
 * Runs hand-written WordprocessingML through extract_word_paragraphs and whole packages through
 * read_docx_text, and pins the exact text or error message that comes back. Markup rules and XML
 * errors are tested on strings in memory. The choice and order of parts, and the file errors, go
 * through zips written to temporary files. The size limit is tested on an archive opened from
 * memory with lower limits than a real read needs. Each test builds its own input, so none depends
 * on another having run.
 */
#include "formats/docx_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/office_fixtures.h"

namespace qr {
namespace {

using testing::build_zip;
using testing::temp_file;
using testing::word_document;

// The separator goes before each line but the first, so {"A", "", "B"} becomes "A\n\nB" and an
// empty paragraph stays visible. An empty list and a list of one empty line both give "", so this
// form cannot tell those two apart.
std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + lines[i];
  return s;
}

TEST(DocxTextTest, ParagraphRules) {
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  // Lines come out in the order in which their paragraphs end, not begin. In the text box case A
  // is held while the inner paragraph ends and yields B; the outer one then goes on with C and
  // ends, giving "B\nAC". The shape text inside a w:p comes first for the same reason. A w:p with
  // only properties still yields a line, while the self-closing form yields none.
  const Case cases[] = {
      {"runs in different formatting join",
       "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>甲</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
       "<w:r w:rsidR=\"00A1\"><w:t>方</w:t></w:r></w:p>",
       "甲方"},
      {"tab and page break",
       "<w:p><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t><w:br w:type=\"page\"/>"
       "<w:t>C</w:t><w:cr/></w:r></w:p>",
       "A\tB\nC\n"},
      {"tab written as start and end is no marker",
       "<w:p><w:r><w:t>A</w:t><w:tab></w:tab><w:t>B</w:t></w:r></w:p>", "AB"},
      {"tab stops in the properties are not tabs",
       "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8296\"/></w:tabs>"
       "</w:pPr><w:r><w:t>目录</w:t><w:tab/><w:t>1</w:t></w:r></w:p>",
       "目录\t1"},
      {"empty paragraph with properties gives an empty line; empty element none",
       "<w:p><w:r><w:t>A</w:t></w:r></w:p><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p>"
       "<w:p/><w:p><w:r><w:t>B</w:t></w:r></w:p>",
       "A\n\nB"},
      {"text box paragraph comes before its container",
       "<w:p><w:r><w:t>A</w:t></w:r><w:r><w:txbxContent><w:p><w:r><w:t>B</w:t></w:r></w:p>"
       "</w:txbxContent></w:r><w:r><w:t>C</w:t></w:r></w:p>",
       "B\nAC"},
      {"deleted text and field codes are not text; insertions are",
       "<w:p><w:del><w:r><w:delText>旧</w:delText></w:r></w:del><w:ins><w:r><w:t>新</w:t></w:r>"
       "</w:ins><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK "
       "\"mailto:a@b.cn\" </w:instrText></w:r><w:r><w:t>链接</w:t></w:r></w:p>",
       "新链接"},
      {"references resolve", "<w:p><w:r><w:t>A&amp;B &lt;&gt; &#x4E2D;&#25991;</w:t></w:r></w:p>",
       "A&B <> 中文"},
      {"prefixes do not matter; equations are read",
       "<w:p><a:p><a:r><a:t>形状</a:t></a:r></a:p><m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath>"
       "</w:p>",
       "形状\nx=1"},
      {"text outside t, CDATA and comments are ignored",
       "<w:p><w:r><w:rPr/>stray<w:t>A<![CDATA[B]]><!-- c -->C</w:t></w:r></w:p>", "AC"},
      {"spaces are kept", "<w:p><w:r><w:t xml:space=\"preserve\">  两端  </w:t></w:r></w:p>",
       "  两端  "},
  };
  for (const auto& c : cases) {
    auto lines = extract_word_paragraphs(word_document(c.body));
    // Stops the test on a failed read, because the next line dereferences the result. A wrong text
    // is only recorded, so the remaining cases still run.
    ASSERT_TRUE(lines) << c.name << ": " << lines.error();
    EXPECT_EQ(join(*lines), c.want) << c.name;
  }
  // Paragraphs still open at the end of the part are dropped.
  auto open = extract_word_paragraphs("<w:body><w:p><w:r><w:t>A</w:t></w:r></w:p><w:p><w:r><w:t>B");
  // Input that simply stops counts as success, unlike the mismatched end tag in XmlFailures, which
  // is an error.
  ASSERT_TRUE(open);
  EXPECT_EQ(join(*open), "A");
}

TEST(DocxTextTest, XmlFailures) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The second message is cut before its byte position, which depends on what word_document puts
  // ahead of the body. FileFailures checks a complete message of this kind on a part whose full
  // markup is given there.
  const Case cases[] = {
      {"<w:p><w:r><w:t>x&nbsp;y</w:t></w:r></w:p>", "XML 解码失败: 未定义的实体引用: &nbsp;"},
      {"<w:p><w:r><w:t>x</w:r></w:p>", "解析 DOCX XML 失败: 第 "},
  };
  for (const auto& c : cases) {
    auto lines = extract_word_paragraphs(word_document(c.body));
    ASSERT_FALSE(lines) << c.body;
    EXPECT_TRUE(lines.error().starts_with(c.error)) << lines.error();
  }
  // An undeclared entity outside any text element is not looked at.
  EXPECT_TRUE(extract_word_paragraphs(word_document("<w:p><w:r>&nbsp;</w:r></w:p>")));
}

TEST(DocxTextTest, WordParts) {
  // The match is on the full path and minds case. Headers and footers may carry a number or none,
  // but document.xml must be exact, so document2.xml fails. Subfolders of word/ and longer endings
  // such as .xml.rels fail too.
  const std::pair<const char*, bool> cases[] = {
      {"word/document.xml", true},
      {"word/comments.xml", true},
      {"word/footnotes.xml", true},
      {"word/endnotes.xml", true},
      {"word/header1.xml", true},
      {"word/footer12.xml", true},
      {"word/header.xml", true},
      {"word/Header1.xml", false},
      {"word/_rels/header1.xml.rels", false},
      {"word/styles.xml", false},
      {"Word/document.xml", false},
      {"word/glossary/document.xml", false},
      {"word/header1.xml.rels", false},
      {"word/document2.xml", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_word_xml_part(name), want) << name;
}

TEST(DocxTextTest, LibreOfficeContract) {
  auto text = read_docx_text(
      temp_file("contract.docx", build_zip(testing::libreoffice_contract_entries())));
  ASSERT_TRUE(text) << text.error();
  // Compared as one string, so the order of the parts, the blank lines and the tab between the
  // cells all count: body, header, footer, footnote, endnote, comment.
  EXPECT_EQ(*text,
            "甲方：北京星河科技有限公司\n"
            "乙方\t上海云帆信息技术有限公司\n地址：上海市浦东新区张江路 88 号\n"
            "联系人：张三，电话 13812345678。\n"
            "特殊字符：A&B <C> \"引号\" '单引号'\n"
            "文本框内：项目代号 青龙计划\n文本框内：项目代号 青龙计划\n文本框前文本框后\n"
            "页眉：北京星河科技有限公司 机密\n"
            "页脚：联系人 王五 13812345678\n"
            "\n\n脚注：身份证号 110101199003077777\n"
            "\n\n尾注：开户行 招商银行 6225 8801 2345 6789\n"
            "批注：请核对 王五 的授权书");
}

TEST(DocxTextTest, ArchiveOrderOfThePartsThePackageNames) {
  const auto para = [](const char* t) {
    return word_document(std::string("<w:p><w:r><w:t>") + t + "</w:t></w:r></w:p>");
  };
  // Text follows the order of the zip entries, so the comments stored ahead of the body are read
  // first. The header with a capital H and the glossary part add nothing, and the byte order mark
  // before the body does not reach the text.
  auto text = read_docx_text(
      temp_file("order.docx", build_zip(testing::describe_package<testing::ZipFixtureEntry>(
                                  {{"[Content_Types].xml", "<Types/>"},
                                   {"word/comments.xml", para("批注")},
                                   {"word/Header1.xml", para("无人指向的页眉")},
                                   {"word/document.xml", "\xEF\xBB\xBF" + para("正文")},
                                   {"word/glossary/document.xml", para("词汇表")},
                                   {"word/header2.xml", para("页眉")}}))));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "批注\n正文\n页眉");

  // Parts under names no pattern knows, reached through the relationships only.
  const std::string rel = std::string("<Relationship Id=\"rId1\" Type=\"") + testing::kOfficeRel;
  // rel ends inside the Type value, so each use adds the last word of the type, the target and the
  // closing of the element. The absolute target /word/Haupt.xml counts from the package root,
  // while Kopf.xml is taken relative to the folder of the part that names it. No relationship
  // leads to word/document.xml here, so its text stays out despite the usual name.
  auto renamed = read_docx_text(temp_file(
      "renamed.docx",
      build_zip(
          {{"_rels/.rels", "<Relationships>" + rel +
                               "officeDocument\" Target=\"/word/Haupt.xml\"/></Relationships>"},
           {"word/_rels/Haupt.xml.rels",
            "<Relationships>" + rel + "header\" Target=\"Kopf.xml\"/></Relationships>"},
           {"word/Kopf.xml", para("页眉 张三")},
           {"word/Haupt.xml", para("正文 张三")},
           {"word/document.xml", para("旧正文")}})));
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(*renamed, "页眉 张三\n正文 张三");
}

TEST(DocxTextTest, FileFailures) {
  const std::string doc = word_document("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  // Runs the entries through describe_package before zipping. The last case zips the same
  // word/document.xml without that step and gets the error for a missing body: the usual path
  // alone does not make a part the main document.
  const auto package = [](std::vector<testing::ZipFixtureEntry> entries) {
    return build_zip(testing::describe_package(std::move(entries)));
  };
  struct Case {
    const char* name;
    std::string path;
    std::string error;
  };
  // The old Word file is recognised by its first bytes, since its name ends in .docx. An encrypted
  // entry fails the read even when it is a picture. In the header case the reported position is
  // where the wrong end tag starts: 7 bytes of <w:hdr> plus 5 of <w:p> make 12.
  const Case cases[] = {
      {"missing", ::testing::TempDir() + "no-such.docx",
       "打开 DOCX 失败: 文件或文件夹不存在（错误码 2）"},
      {"folder", ::testing::TempDir(), "打开 DOCX 失败: 这是一个文件夹（错误码 21）"},
      {"not a zip", temp_file("plain.docx", "just text"), "解压 DOCX 失败: 不是有效的 ZIP 压缩包"},
      {"old Word file gets the legacy files' hint",
       temp_file("old.docx", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(600, '\0')),
       "暂未检测到本地 LibreOffice 无头转换环境，请先用 WPS/Office 将 .doc 另存为 .docx 后导入。"},
      {"encrypted media entry",
       temp_file("enc.docx",
                 package({{"word/document.xml", doc}, {"word/media/image1.png", "PNG", true}})),
       "读取 word/media/image1.png 失败: 条目已加密，需要密码"},
      {"document.xml not UTF-8",
       temp_file("gbk.docx",
                 package({{"word/document.xml",
                           word_document("<w:p><w:r><w:t>\xD5\xC5</w:t></w:r></w:p>")}})),
       "读取 word/document.xml 失败: 内容不是有效的 UTF-8 文本"},
      {"mismatched tag in a header",
       temp_file("bad.docx", package({{"word/document.xml", doc},
                                      {"word/header1.xml", "<w:hdr><w:p></w:hdr>"}})),
       "解析 DOCX XML 失败: 第 12 字节处的结束标签 </w:hdr> 与开始标签 <w:p> 不匹配"},
      {"no main document", temp_file("headless.docx", package({{"word/header1.xml", doc}})),
       "读取 DOCX 失败: 文件中没有 Word 正文部分（word/document.xml），可能已损坏或不是 Word 文档"},
      {"a main document nothing names",
       temp_file("unnamed.docx", build_zip({{"word/document.xml", doc}})),
       "读取 DOCX 失败: 文件中没有 Word 正文部分（word/document.xml），可能已损坏或不是 Word 文档"},
  };
  for (const auto& c : cases) {
    auto text = read_docx_text(c.path);
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error(), c.error) << c.name;
  }
}

TEST(DocxTextTest, ZipBombFailsTheReadOfItsPart) {
  // 32 MiB of "<" in under 1 MiB; the part limit is scaled down to keep the test quick.
  const std::string bomb = testing::build_zip_raw(testing::describe_package<testing::RawZipEntry>(
      {{"word/document.xml", std::string(1 << 20, '<'), 32}}));
  // 4 << 20 bytes are the 4 MiB named in the expected message. The archive limit of 1 GiB lies far
  // above the 32 MiB entry, so it is the part limit that stops the read.
  auto archive = ZipArchive::open_memory(bomb, {.part_bytes = 4 << 20, .archive_bytes = 1 << 30});
  // Opening must succeed: the limit takes effect when the part is read, not when the archive is
  // opened.
  ASSERT_TRUE(archive) << archive.error();
  auto text = read_docx_text(*archive);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "读取 word/document.xml 失败: 条目解压后超过 4 MiB 上限");
}

}  // namespace
}  // namespace qr
