// What a reader is shown and what lies in base64, driven as the page drives it (load, redact,
// inspect, export with blanking on and off, restore): a link's tooltip and a content control's
// title are content, rewritten whatever the flag; a control's tag and an embedded presentation's
// properties are metadata, blanked with blanking on and listed with it off; a VML shape's cached
// copy goes and a field's data is rewritten. No export keeps an original the export sheet called
// redacted, and restoring gives the loaded text back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "commands/leak_road.h"
#include "formats/docx_text.h"
#include "formats/drawing_fixtures.h"
#include "formats/leak_check.h"
#include "formats/metadata_inspect.h"
#include "formats/office_fixtures.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Entries = std::vector<writer_testing::ReadEntry>;

constexpr char kDict[] = "张三 => 人\n北京星河科技有限公司 => 企";

class ExportLeakBase64Test : public testing::LeakRoadTest {
 protected:
  ExportLeakBase64Test() : LeakRoadTest(kDict) {}

  static std::vector<std::string> originals(const Exported& e) {
    return LeakRoadTest::originals(e.batch);
  }

  // The restored file, exported as the restore tab exports it.
  fs::path restored(const Exported& e) {
    const json back = export_restored(e);
    EXPECT_TRUE(back.is_object() && back["exportedPaths"].size() == 1) << back.dump();
    return restored_path(back);
  }
};

std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t from = text.find(open);
  if (from == std::string::npos) return "";
  const std::size_t start = from + open.size();
  return text.substr(start, text.find(close, start) - start);
}

const HiddenMetadataItem* item_of(const std::vector<HiddenMetadataItem>& items,
                                  std::string_view kind) {
  for (const auto& item : items) {
    if (item.kind == kind) return &item;
  }
  return nullptr;
}

// A VML shape's cached copy as Word stores it in o:gfxdata: a package holding the shape and its
// text box again, broken into lines of 76 characters.
std::string gfxdata(const std::string& box_text) {
  const std::string cache = testing::build_zip(
      {{"[Content_Types].xml", "<Types/>"},
       {"drs/shapexml.xml",
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:shape><v:textbox><div>" + box_text +
            "</div></v:textbox></v:shape></xml>"}});
  const std::string text = base64_encode(cache);
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 76) out += (i ? "&#xA;" : "") + text.substr(i, 76);
  return out;
}

const std::string kBody =
    "<w:p><w:r><w:t>联系人张三，北京星河科技有限公司</w:t></w:r></w:p>"
    "<w:p><w:hyperlink w:anchor=\"sec2\" w:tooltip=\"联系张三\"><w:r><w:t>见第二节</w:t></w:r>"
    "</w:hyperlink></w:p>"
    "<w:sdt><w:sdtPr><w:alias w:val=\"张三签名\"/><w:tag w:val=\"北京星河科技有限公司\"/>"
    "</w:sdtPr><w:sdtContent><w:p><w:r><w:t>签章</w:t></w:r></w:p></w:sdtContent></w:sdt>"
    "<w:p><w:r><w:pict><v:shape id=\"box\" o:gfxdata=\"" +
    gfxdata("张三") +
    "\"><v:textbox><w:txbxContent><w:p><w:r><w:t>经办：张三</w:t></w:r></w:p></w:txbxContent>"
    "</v:textbox></v:shape></w:pict></w:r></w:p>"
    "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:fldData xml:space=\"preserve\">" +
    base64_encode("<cite author=\"张三\"/>") +
    "</w:fldData></w:fldChar></w:r><w:r><w:instrText> ADDIN CITE </w:instrText></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";

std::string deck() {
  return testing::build_zip(testing::describe_package<testing::ZipFixtureEntry>(
      {{"docProps/core.xml", testing::core_xml("<dc:creator>张三</dc:creator>")},
       {"ppt/slides/slide1.xml",
        "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>汇报人：张三</a:t></a:r></a:p>"
        "</p:sld>"}}));
}

TEST_F(ExportLeakBase64Test, WhatTheSheetSaysHoldsBlankingOnAndOff) {
  const fs::path file = root_ / "提示.docx";
  testing::write_file(file.string(),
                      testing::document_bytes(kBody, {{"word/embeddings/Deck.pptx", deck()}}));
  // The sheet's items, the same whatever the flag: what is content, what is metadata.
  const auto summary = inspect_document_metadata(file.string());
  ASSERT_TRUE(summary) << summary.error();
  struct Want {
    const char* kind;
    const char* detail;
    MetadataHandling handling;
  } const wants[] = {
      {"link_tooltips", "链接提示 1 处", MetadataHandling::redacted},
      {"control_titles", "内容控件标题 1 处", MetadataHandling::redacted},
      {"control_tags", "内容控件标记（北京星河科技有限公司）", MetadataHandling::scrubbed},
      {"embedded_packages",
       "无法脱敏的嵌入文件 1 "
       "个（Deck.pptx），其内容中的已脱敏原文导出时逐处替换，无法替换时拒绝导出",
       MetadataHandling::unrewritable},
      {"embedded_metadata", "嵌入文档 Deck.pptx：作者「张三」", MetadataHandling::scrubbed},
  };
  for (const Want& w : wants) {
    const HiddenMetadataItem* item = item_of(summary->items, w.kind);
    ASSERT_NE(item, nullptr) << w.kind;
    EXPECT_EQ(item->detail, w.detail);
    EXPECT_EQ(item->handling, w.handling) << w.kind;
  }

  for (const bool scrub : {true, false}) {
    SCOPED_TRACE(scrub ? "blanking on" : "blanking off");
    const Exported e = load_redact_export(file, scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const std::string person = token_of(e, "张三"), company = token_of(e, "北京星河科技有限公司");
    ASSERT_FALSE(person.empty());
    const Entries entries = writer_testing::read_zip(e.out);
    const std::string doc = writer_testing::entry_data(entries, "word/document.xml");
    // Content, whatever the flag.
    EXPECT_NE(doc.find("w:tooltip=\"联系" + person + "\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("<w:alias w:val=\"" + person + "签名\"/>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("gfxdata"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<v:shape id=\"box\"><v:textbox>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("经办：" + person), std::string::npos) << doc;
    EXPECT_EQ(
        base64_decode_strict(between(doc, "<w:fldData xml:space=\"preserve\">", "</w:fldData>")),
        "<cite author=\"" + person + "\"/>");
    // Metadata: blanked (or replaced) with blanking on, kept as listed with it off.
    EXPECT_EQ(between(doc, "<w:tag w:val=\"", "\""), scrub ? company : "北京星河科技有限公司");
    const auto pptx = writer_testing::read_zip_bytes(
        writer_testing::entry_data(entries, "word/embeddings/Deck.pptx"));
    EXPECT_EQ(between(writer_testing::entry_data(pptx, "docProps/core.xml"), "<dc:creator>",
                      "</dc:creator>"),
              scrub ? "" : "张三");
    EXPECT_NE(writer_testing::entry_data(pptx, "ppt/slides/slide1.xml").find("汇报人：" + person),
              std::string::npos);
    if (scrub) {
      EXPECT_EQ(testing::find_originals(e.out, originals(e)), std::vector<std::string>{});
    }

    const fs::path back = restored(e);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(read_docx_text(back.string()).value_or("失败"), e.doc["content"].get<std::string>());
    const std::string restored_doc =
        writer_testing::entry_data(writer_testing::read_zip(back), "word/document.xml");
    EXPECT_NE(restored_doc.find("w:tooltip=\"联系张三\""), std::string::npos) << restored_doc;
    EXPECT_NE(restored_doc.find("<w:alias w:val=\"张三签名\"/>"), std::string::npos);
  }
}

}  // namespace
}  // namespace qr
