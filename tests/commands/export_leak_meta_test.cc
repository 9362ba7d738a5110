// Text in metafile pictures, driven as the page drives it: load, redact, export, search the
// written package, restore. The preview Word stores for an embedded workbook draws the cells'
// text in its EMF and EMF+ records, and a body picture's WMF draws a name in GBK: each comes out
// with the tokens, blanking on or off, or, where it cannot be rewritten, the preview is blanked
// and a body picture refuses the document. Never with the original.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/leak_road.h"
#include "formats/check/metafile_fixtures.h"
#include "formats/check/metafile_text.h"
#include "formats/docx_text.h"
#include "formats/drawing_fixtures.h"
#include "formats/leak_check.h"
#include "formats/metadata_inspect.h"
#include "formats/text_decode.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::literals;
using testing::EmfBuilder;
using testing::WmfBuilder;

constexpr char kDict[] = "张三 => 人\n王五 => 人\n北京星河科技有限公司 => 企";
constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string gbk(std::string_view s) { return encode_with("GB18030", s).value(); }

// The preview Excel draws of the embedded workbook: EMF+ strings and their GDI twins.
std::string workbook_preview(bool glyphs = false) {
  EmfBuilder emf("Microsoft Excel\0\0"sv);
  emf.plus_comment(testing::plus_header() + testing::plus_draw_string("王五") +
                   testing::plus_draw_string("北京星河科技有限公司"));
  if (glyphs) return emf.text_out(testing::u16("\x21\x22"), true, 10, 20, 12, false, true).bytes();
  return emf.text_out_w("王五", 10, 20).text_out_w("北京星河科技有限公司", 10, 40).bytes();
}

// A Word document: a paragraph, the workbook embedded as an object with its preview, and a body
// picture; each picture given.
std::string document(const std::string& preview, const std::string& body_picture,
                     const std::string& body_ext) {
  const std::string w =
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
      "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  const std::string body =
      "<w:p><w:r><w:t>甲方：北京星河科技有限公司，联系人张三。</w:t></w:r></w:p>"
      "<w:p><w:r><w:object w:dxaOrig=\"4320\" w:dyaOrig=\"1440\"><v:shape id=\"_x0000_i1025\" "
      "style=\"width:216pt;height:72pt\" o:ole=\"\"><v:imagedata r:id=\"rId5\" o:title=\"\"/>"
      "</v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Excel.Sheet.12\" ShapeID=\"_x0000_i1025\" "
      "DrawAspect=\"Content\" ObjectID=\"_1\" r:id=\"rId6\"/></w:object></w:r></w:p>"
      "<w:p><w:r><w:pict><v:shape style=\"width:150pt;height:75pt\"><v:imagedata r:id=\"rId7\"/>"
      "</v:shape></w:pict></w:r></w:p>";
  const std::string rels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId5\" Type=\"" +
      kRel +
      "image\" Target=\"media/image1.emf\"/>"
      "<Relationship Id=\"rId6\" Type=\"" +
      kRel +
      "package\" "
      "Target=\"embeddings/Microsoft_Excel_Worksheet.xlsx\"/>"
      "<Relationship Id=\"rId7\" Type=\"" +
      kRel + "image\" Target=\"media/image2." + body_ext + "\"/></Relationships>";
  const std::string types =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/"
      "vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"
      "<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>"
      "<Default Extension=\"xlsx\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::string package_rels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel +
      "officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  return testing::build_zip(
      {{"[Content_Types].xml", types},
       {"_rels/.rels", package_rels},
       {"word/document.xml", std::string(kDecl) + "<w:document " + w + "><w:body>" + body +
                                 "<w:sectPr/></w:body></w:document>"},
       {"word/_rels/document.xml.rels", rels},
       {"word/embeddings/Microsoft_Excel_Worksheet.xlsx",
        testing::workbook_bytes({"王五", "北京星河科技有限公司"})},
       {"word/media/image1.emf", preview},
       {"word/media/image2." + body_ext, body_picture}});
}

class ExportLeakMetaTest : public testing::LeakRoadTest {
 protected:
  ExportLeakMetaTest() : LeakRoadTest(kDict) {}
};

std::vector<std::string> texts_of(std::string_view metafile) {
  std::vector<std::string> out;
  const MetafileTextRead read = read_metafile_text(metafile);
  EXPECT_TRUE(read.complete);
  for (const MetafileText& t : read.texts) out.push_back(t.text);
  return out;
}

// The preview and a body WMF in GBK come out with the tokens, blanking on and off, each still a
// metafile whose every size is right; nothing in the package holds an original in any form the
// leak search knows or in GBK; restoring gives the loaded text back.
TEST_F(ExportLeakMetaTest, PreviewAndBodyMetafilesLeaveWithTheTokens) {
  const fs::path file = root_ / "报价.docx";
  testing::write_file(
      file.string(),
      document(workbook_preview(),
               WmfBuilder().font(134).text_out(gbk("联系人：张三"), 10, 20).bytes(), "wmf"));
  for (const bool scrub : {true, false}) {
    SCOPED_TRACE(scrub ? "blanking on" : "blanking off");
    const Exported e = load_redact_export(file, scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const std::string wang = token_of(e, "王五"), company = token_of(e, "北京星河科技有限公司");
    ASSERT_FALSE(wang.empty() || company.empty()) << e.batch.dump();
    const auto entries = writer_testing::read_zip(e.out);
    const std::string preview = writer_testing::entry_data(entries, "word/media/image1.emf");
    EXPECT_EQ(testing::metafile_totals_error(preview), "");
    EXPECT_EQ(texts_of(preview), (std::vector<std::string>{std::string("Microsoft Excel\0\0"sv),
                                                           wang, company, wang, company}));
    const std::string body = writer_testing::entry_data(entries, "word/media/image2.wmf");
    EXPECT_EQ(testing::metafile_totals_error(body), "");
    EXPECT_EQ(texts_of(body), std::vector<std::string>{"联系人：" + token_of(e, "张三")});
    std::vector<std::string> origs;
    for (const auto& m : e.batch["globalMappings"]) origs.push_back(m["orig"].get<std::string>());
    EXPECT_EQ(testing::find_originals(e.out, origs), std::vector<std::string>{});
    for (const auto& o : origs) EXPECT_EQ(body.find(gbk(o)), std::string::npos) << o;
    EXPECT_EQ(restored_text(e), e.doc["content"].get<std::string>());
  }
  // The export sheet says that the metafiles' text is replaced, and what is not checked.
  const auto summary = inspect_document_metadata(file.string());
  ASSERT_TRUE(summary) << summary.error();
  const auto item = std::find_if(summary->items.begin(), summary->items.end(),
                                 [](const auto& i) { return i.kind == "pictures"; });
  ASSERT_NE(item, summary->items.end());
  EXPECT_EQ(
      item->detail,
      "图片 2 张（其中矢量图 2 张），位图中的文字无法检查；矢量图中的已脱敏原文导出时逐处替换，"
      "无法替换时拒绝导出（嵌入对象的预览图改为空白）");
  EXPECT_EQ(item->handling, MetadataHandling::unrewritable);
}

// A preview whose text is stored as glyph numbers cannot be read: it is blanked, and the document
// leaves; a body picture so stored, or cut short, refuses the document, naming it.
TEST_F(ExportLeakMetaTest, WhatCannotBeReadIsBlankedInAPreviewAndRefusedInTheBody) {
  const std::string readable_body = WmfBuilder().font(134).text_out(gbk("张三"), 0, 0).bytes();
  std::string damaged = EmfBuilder().text_out_w("联系人：张三", 0, 0).bytes();
  EmfBuilder::set32(damaged, testing::rd32(damaged, 4) + 48, 4000);  // its string past the record
  struct Case {
    const char* name;
    std::string preview, body, ext;
    const char* refusal;  // null: exported
  } cases[] = {
      {"a preview of glyph numbers", workbook_preview(/*glyphs=*/true), readable_body, "wmf",
       nullptr},
      {"a body picture of glyph numbers", workbook_preview(), workbook_preview(true), "emf",
       "图片 word/media/image2.emf 中的文字以字形编号记录，无法检查，未导出此文档。请在 Office "
       "中删除或替换该图片后重新导出。"},
      {"a body picture whose text record is damaged", workbook_preview(), damaged, "emf",
       "图片 word/media/image2.emf 的图元文件记录不完整或已损坏，无法检查，未导出此文档。请在 "
       "Office 中删除或替换该图片后重新导出。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root_ / (std::string(c.name) + ".docx");
    testing::write_file(file.string(), document(c.preview, c.body, c.ext));
    const Exported e = load_redact_export(file, true);
    if (c.refusal) {
      EXPECT_TRUE(e.out.empty());
      // The batch of one names its document before the refusal.
      EXPECT_EQ(e.summary, json("导出失败，未写入任何文件：1 份文档无法导出\n" +
                                file.filename().string() + "：" + c.refusal));
      continue;
    }
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const std::string preview =
        writer_testing::entry_data(writer_testing::read_zip(e.out), "word/media/image1.emf");
    EXPECT_TRUE(texts_of(preview).empty());
    EXPECT_EQ(testing::metafile_totals_error(preview), "");
    std::vector<std::string> origs;
    for (const auto& m : e.batch["globalMappings"]) origs.push_back(m["orig"].get<std::string>());
    EXPECT_EQ(testing::find_originals(e.out, origs), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qr
