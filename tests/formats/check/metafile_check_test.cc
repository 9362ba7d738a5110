// The last check of a metafile picture: every text record holding an original comes out with the
// export's token, the picture still reading to its end with every total right; what cannot be
// rewritten is refused, naming the picture, or blanked where Office draws the picture anew.
#include "formats/check/metafile_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/document_export.h"
#include "formats/check/check_tools.h"
#include "formats/check/metafile_fixtures.h"
#include "formats/check/metafile_text.h"
#include "formats/check/redrawn_pictures.h"
#include "formats/text_decode.h"
#include "formats/zip_fixture.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

using namespace std::literals;
using testing::dict_entry;
using testing::EmfBuilder;
using testing::WmfBuilder;

// Holds the originals planted in the pictures below, each with the token expected in its place.
// The metafile tests build a picture in memory, run check_metafile with the tools made from this
// list, then read the result back and walk its totals. 合计 and 销售表 match no entry, and the cases
// that expect them untouched depend on that; an entry for either would break them.
const std::vector<MappingEntry> kMappings = {
    dict_entry("〔人01〕", "张三", EntityCategory::person),
    dict_entry("〔人02〕", "王五", EntityCategory::person),
    dict_entry("〔企01〕", "北京星河科技有限公司", EntityCategory::org),
    dict_entry("〔号01〕", "13800138000", EntityCategory::phone),
};

// The list goes in as a template argument. A vector can only be passed that way by reference, so
// kMappings must stay a namespace-scope object and cannot become a local of a test.
const testing::CheckTools& tools() { return testing::check_tools<kMappings>(); }

// For the characters used here GB18030 gives the same bytes as GBK, one per ASCII character and
// two per Chinese one, so the result also suits records under a charset 134 font.
std::string gbk(std::string_view s) { return encode_with("GB18030", s).value(); }

// The two answers to whether Office draws the picture anew. On the same unrewritable bytes, false
// leads to a refusal and true to a blanked picture.
const auto kBodyPicture = [] { return false; };
const auto kPreview = [] { return true; };

// Keeps the reader's order and drops its flags, so callers test `complete` separately. The lists
// are compared whole: a record left empty by the check must yield no entry, and a text too many
// fails just as a wrong one does.
std::vector<std::string> texts_of(std::string_view bytes) {
  std::vector<std::string> out;
  for (const MetafileText& t : read_metafile_text(bytes).texts) out.push_back(t.text);
  return out;
}

TEST(MetafileCheck, TextRecordsHoldingAnOriginalAreRewrittenWithTheToken) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> texts;  // after the check
  };
  // In the split-name case 联系人张 starts at x = 10 and its four characters advance 12 each, ending
  // at 10 + 48 = 58, exactly where 三 starts on the same y. Moving either record or changing the
  // default advance would open a gap between the halves. The descriptions need the sv suffix,
  // since a plain literal would end at its first "\0".
  const std::vector<Case> cases = {
      {"EMF ExtTextOutW",
       EmfBuilder().text_out_w("联系人：张三", 10, 20).bytes(),
       {"联系人：〔人01〕"}},
      {"EMF ExtTextOutA in GBK under a GB2312_CHARSET font",
       EmfBuilder().font(1, 134).text_out(gbk("王五签收"), false, 0, 0).bytes(),
       {"〔人02〕签收"}},
      {"EMF+ DrawString and its GDI twin in a dual file",
       EmfBuilder()
           .plus_comment(testing::plus_header() +
                         testing::plus_draw_string("甲方：北京星河科技有限公司"))
           .text_out_w("甲方：北京星河科技有限公司", 10, 20)
           .bytes(),
       {"甲方：〔企01〕", "甲方：〔企01〕"}},
      {"the EMF header's description",
       EmfBuilder("Excel\0张三的名单\0\0"sv).bytes(),
       {std::string("Excel\0〔人01〕的名单\0\0"sv)}},
      {"a name drawn in two records on one line (the second left empty)",
       EmfBuilder().text_out_w("联系人张", 10, 20).text_out_w("三", 58, 20).bytes(),
       {"联系人〔人01〕"}},
      {"WMF TextOut in GBK",
       WmfBuilder().font(134).text_out(gbk("联系人：张三"), 10, 20).bytes(),
       {"联系人：〔人01〕"}},
      {"WMF ExtTextOut in GB18030 where no font tells",
       WmfBuilder().ext_text_out(gbk("电话13800138000"), 10, 20).bytes(),
       {"电话〔号01〕"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The WMF cases run under this .emf name too, so they pass only if the bytes, not the
    // extension, decide how a picture is read.
    const auto now = check_metafile(c.bytes, "word/media/image1.emf", tools().check, kBodyPicture);
    // The result has two layers: the outer one fails with a message when the picture is refused,
    // the inner one is empty when nothing had to change. Both are asserted before `**now`. A
    // failed ASSERT leaves the whole test, so the cases after it do not run.
    ASSERT_TRUE(now) << now.error();
    ASSERT_TRUE(now->has_value());
    // 〔人01〕 has five characters where 张三 has two, so a rewritten record can change size and the
    // totals must follow. This walk leaves the text records' own fields alone; the two reads below
    // cover those.
    EXPECT_EQ(testing::metafile_totals_error(**now), "");
    EXPECT_TRUE(read_metafile_text(**now).complete);
    EXPECT_EQ(texts_of(**now), c.texts);
    // Checked again, the picture holds nothing more.
    const auto again = check_metafile(**now, "x", tools().check, kBodyPicture);
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(again->has_value());
  }
}

// The copy of the drawing a conversion kept in the other format is read too, and left out of the
// rewritten picture: a program drawing it would show the name.
TEST(MetafileCheck, TheCopyInTheOtherFormatIsLeftOut) {
  // This EMF is 240 bytes: a 108-byte header, a 112-byte text record and a 20-byte end record. Cut
  // in two pieces of 120, it breaks 12 bytes into the text record, so the name is found only if
  // the pieces are joined before reading.
  const std::string emf_of_wmf = EmfBuilder().text_out_w("联系人：张三", 10, 20).bytes();
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> texts;  // after the check
  } cases[] = {
      {"a WMF whose EMF, in two pieces, draws the name too",
       WmfBuilder().font(134).text_out(gbk("联系人：张三"), 10, 20).emf_copy(emf_of_wmf, 2).bytes(),
       {"联系人：〔人01〕"}},
      {"an EMF whose WMF alone holds the name",
       EmfBuilder()
           .text_out_w("合计", 0, 0)
           .wmf_copy(WmfBuilder().font(134).text_out(gbk("张三"), 0, 0).bytes())
           .bytes(),
       {"合计"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MetafileTextRead read = read_metafile_text(c.bytes);
    ASSERT_TRUE(read.complete);
    EXPECT_FALSE(read.cache_records.empty());
    // Texts from the kept copy are reported but marked as not rewritable. That is why the check
    // has to drop the copy instead of putting a token into it.
    EXPECT_TRUE(std::any_of(read.texts.begin(), read.texts.end(), [](const MetafileText& t) {
      return !t.rewritable && t.text.find("张三") != std::string::npos;
    }));
    const auto now = check_metafile(c.bytes, "p.wmf", tools().check, kBodyPicture);
    ASSERT_TRUE(now) << now.error();
    // In the second case the picture's own records hold only 合计, yet new bytes are still expected,
    // because leaving out the copy is itself a change.
    ASSERT_TRUE(now->has_value());
    EXPECT_EQ(testing::metafile_totals_error(**now), "");
    EXPECT_TRUE(read_metafile_text(**now).cache_records.empty());
    EXPECT_EQ(texts_of(**now), c.texts);
  }
}

TEST(MetafileCheck, APictureWithoutAnOriginalLeavesAsItIs) {
  for (const std::string& bytes :
       {EmfBuilder("Excel\0销售表\0\0"sv).text_out_w("合计", 0, 0).bytes(),
        WmfBuilder().font(134).text_out(gbk("合计"), 0, 0).bytes()}) {
    const auto now = check_metafile(bytes, "x", tools().check, kBodyPicture);
    ASSERT_TRUE(now) << now.error();
    // An empty inner value means there are no new bytes to store, which is different from a
    // refusal.
    EXPECT_FALSE(now->has_value());
  }
}

// What cannot be rewritten refuses the document for a picture of its body, and is blanked for
// a preview Office draws anew; neither leaves with the original.
TEST(MetafileCheck, WhatCannotBeRewrittenIsRefusedOrBlanked) {
  const std::string whole = EmfBuilder().text_out_w("联系人：张三", 10, 20).bytes();
  std::string unknown_comment = "APPX";
  // The length in bytes of the name that follows: ten characters at two bytes each in UTF-16.
  testing::le32(unknown_comment, 20);
  unknown_comment += testing::u16("北京星河科技有限公司") + std::string(2, '\0');
  std::string nested_image;  // an EMF+ image object holding an EMF that draws a name
  const std::string inner = EmfBuilder().text_out_w("张三", 0, 0).bytes();
  testing::le32(nested_image, 0xDBC01002);
  testing::le32(nested_image, 2);  // a metafile
  testing::le32(nested_image, 3);  // an EMF
  // The size comes right before the nested file and must equal its length, so it is taken from
  // `inner` and follows any change to the drawn text.
  testing::le32(nested_image, static_cast<std::uint32_t>(inner.size()));
  nested_image += inner;
  // Cutting 20 bytes off `whole` removes exactly its end-of-file record. The records left are
  // intact, but the header still counts 240 bytes and three records. In the last case the number
  // itself is plain ASCII; it is the brackets and 号 of its token that charset 0 has no bytes for.
  struct Case {
    const char* name;
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {"an EMF cut short", whole.substr(0, whole.size() - 20),
       "图片 p.emf 的图元文件记录不完整或已损坏，无法检查，未导出此文档。请在 Office "
       "中删除或替换该图片后重新导出。"},
      {"text recorded as glyph numbers",
       EmfBuilder().text_out(testing::u16("\x01\x02"), true, 0, 0, 12, false, true).bytes(),
       "图片 p.emf 中的文字以字形编号记录，无法检查，未导出此文档。请在 Office "
       "中删除或替换该图片后重新导出。"},
      {"a name in a comment of no known kind", EmfBuilder().comment(unknown_comment).bytes(),
       "图片 p.emf 的图元文件数据中含有已脱敏的原文，无法改写，未导出此文档。请在 Office "
       "中删除或替换该图片后重新导出。"},
      {"a name in a metafile nested in an EMF+ image",
       EmfBuilder().plus_comment(testing::plus_record(0x4008, 0x0500, nested_image)).bytes(),
       "图片 p.emf 的嵌套图元文件中的文字中含有已脱敏的原文，无法改写，未导出此文档。请在 Office "
       "中删除或替换该图片后重新导出。"},
      {"a token a WMF's ANSI code page cannot write",
       WmfBuilder().font(0).text_out("Tel 13800138000", 0, 0).bytes(),
       "图片 p.emf 的文字记录无法以其字体的字符集写入替换文字，未导出此文档。请在 Office "
       "中删除或替换该图片后重新导出。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = check_metafile(c.bytes, "p.emf", tools().check, kBodyPicture);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.refusal);
    // The same bytes again, with only the answer about redrawing changed, so the differing outcome
    // comes from that alone.
    const auto blanked = check_metafile(c.bytes, "p.emf", tools().check, kPreview);
    ASSERT_TRUE(blanked) << blanked.error();
    ASSERT_TRUE(blanked->has_value());
    const MetafileTextRead read = read_metafile_text(**blanked);
    EXPECT_TRUE(read.complete);
    // Blanking removes all text, not just the original: "Tel" goes along with the number. The
    // result must still be a complete metafile with matching totals.
    EXPECT_TRUE(read.texts.empty());
    EXPECT_EQ(testing::metafile_totals_error(**blanked), "");
  }
}

// The previews Office draws anew, found through the package as Word, Excel and PowerPoint write
// them; a picture of the body is none.
TEST(RedrawnPictures, PreviewsOfObjectsAndTheThumbnailAreFound) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Ids follow list position, the first target being rId1. Reordering or inserting a target
  // therefore shifts the ids that the XML parts below refer to.
  const auto rels = [&](const std::vector<std::pair<std::string, std::string>>& targets) {
    std::string out =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < targets.size(); ++i) {
      out += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + targets[i].first +
             "\" Target=\"" + targets[i].second + "\"/>";
    }
    return out + "</Relationships>";
  };
  // Only v and x are bound to their real namespace names; the other prefixes stand for themselves,
  // so the expectations hold only if the lookup does not need the real ones for those.
  const std::string ns =
      "xmlns:w=\"w\" xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"o\" xmlns:r=\"r\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:p=\"p\" xmlns:a=\"a\"";
  // Word, the VML drawing and the slide each pair a preview with a picture that must not count:
  // image1 in w:object against image2 in w:pict, image4 of a Pict shape against image5 of a Note,
  // image6 inside p:oleObj against image7 beside it. Targets are relative to the part's folder:
  // from xl/worksheets, "../media/image3.emf" is xl/media/image3.emf.
  std::vector<testing::ZipFixtureEntry> entries = {
      {"_rels/.rels",
       rels({{"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail",
              "docProps/thumbnail.wmf"}})},
      {"word/document.xml",
       "<w:document " + ns +
           "><w:object><v:shape><v:imagedata r:id=\"rId1\"/></v:shape><o:OLEObject r:id=\"rId2\"/>"
           "</w:object><w:pict><v:shape><v:imagedata r:id=\"rId3\"/></v:shape></w:pict>"
           "</w:document>"},
      {"word/_rels/document.xml.rels", rels({{rel + "image", "media/image1.emf"},
                                             {rel + "oleObject", "embeddings/oleObject1.bin"},
                                             {rel + "image", "media/image2.emf"}})},
      {"xl/worksheets/sheet1.xml",
       "<worksheet " + ns +
           "><oleObjects><oleObject r:id=\"rId1\"><objectPr r:id=\"rId2\"/></oleObject>"
           "</oleObjects></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       rels({{rel + "oleObject", "../embeddings/oleObject2.bin"},
             {rel + "image", "../media/image3.emf"}})},
      {"xl/drawings/vmlDrawing1.vml",
       "<xml " + ns +
           "><v:shape><v:imagedata o:relid=\"rId1\"/><x:ClientData ObjectType=\"Pict\"/>"
           "</v:shape><v:shape><v:imagedata o:relid=\"rId2\"/><x:ClientData "
           "ObjectType=\"Note\"/></v:shape></xml>"},
      {"xl/drawings/_rels/vmlDrawing1.vml.rels",
       rels({{rel + "image", "../media/image4.emf"}, {rel + "image", "../media/image5.emf"}})},
      {"ppt/slides/slide1.xml",
       "<p:sld " + ns +
           "><p:oleObj r:id=\"rId1\"><p:pic><a:blip r:embed=\"rId2\"/></p:pic></p:oleObj>"
           "<p:pic><a:blip r:embed=\"rId3\"/></p:pic></p:sld>"},
      {"ppt/slides/_rels/slide1.xml.rels",
       rels({{rel + "oleObject", "../embeddings/oleObject3.bin"},
             {rel + "image", "../media/image6.emf"},
             {rel + "image", "../media/image7.emf"}})},
  };
  // The pictures themselves: a relationship names only a part the package holds.
  for (const char* picture :
       {"docProps/thumbnail.wmf", "word/media/image1.emf", "word/media/image2.emf",
        "xl/media/image3.emf", "xl/media/image4.emf", "xl/media/image5.emf", "ppt/media/image6.emf",
        "ppt/media/image7.emf"}) {
    // The content is no real metafile; the lookup goes by the package's relationships and markup,
    // so only the entry's presence matters.
    entries.push_back({picture, "EMF"});
  }
  const std::string package = testing::build_zip(entries);
  auto archive = ZipArchive::open_memory(package);
  ASSERT_TRUE(archive) << archive.error();
  RedrawnPictures redrawn(*archive);
  const struct {
    const char* entry;
    bool redrawn;
  } cases[] = {
      {"docProps/thumbnail.wmf", true}, {"word/media/image1.emf", true},
      {"word/media/image2.emf", false}, {"xl/media/image3.emf", true},
      {"xl/media/image4.emf", true},    {"xl/media/image5.emf", false},
      {"ppt/media/image6.emf", true},   {"ppt/media/image7.emf", false},
  };
  // Names are asked for as full package paths without a leading slash, not as written in the
  // relationship targets.
  for (const auto& c : cases) EXPECT_EQ(redrawn.contains(c.entry), c.redrawn) << c.entry;
}

}  // namespace
}  // namespace qr
