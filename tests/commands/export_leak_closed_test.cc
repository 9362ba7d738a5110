// What the export's last check cannot read to the end it does not pass: pictures whose metadata is
// chained past a limit, split over segments or cut short, and packages whose directory is damaged,
// each in a document driven as the page drives it (load, redact, export, restore), come out
// refused with a text naming the part, or exported without the original. Pictures with the odd
// metadata cameras and scanners write come out as they went in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/leak_road.h"
#include "formats/docx_text.h"
#include "formats/drawing_fixtures.h"
#include "formats/leak_check.h"
#include "formats/picture_fixtures.h"
#include "formats/writer_fixture.h"
#include "formats/zip_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace picture_testing;

constexpr char kDict[] = "张三 => 人\n王五 => 人\n北京星河科技有限公司 => 企";
constexpr char kBody[] = "联系人：张三，委托方北京星河科技有限公司，经办人王五。";

class ExportLeakClosedTest : public testing::LeakRoadTest {
 protected:
  ExportLeakClosedTest() : LeakRoadTest(kDict) {}

  // Writes a document whose body is kBody and which holds `extra`, then loads, redacts and exports
  // it with `scrub`.
  Exported export_document(const std::vector<testing::ZipFixtureEntry>& extra, bool scrub) {
    const fs::path file = root_ / "合同.docx";
    testing::write_file(file.string(),
                        testing::document_bytes(
                            std::string("<w:p><w:r><w:t>") + kBody + "</w:t></w:r></w:p>", extra));
    return load_redact_export(file, scrub);
  }
};

std::string picture_refusal(const std::string& part, const std::string& label) {
  return "图片 " + part + " 的" + label +
         "中含有已脱敏的原文，无法改写，未导出此文档。请在 Office 中删除或替换该图片后重新导出。";
}

struct RefusedCase {
  const char* name;
  testing::ZipFixtureEntry part;
  std::string refusal;
};

// Each place holds an original where only a reading to the end finds it: the document is refused,
// blanking on or off, with a text naming the part, and nothing is written.
TEST_F(ExportLeakClosedTest, WhatOnlyAReadingToTheEndFindsRefusesTheDocument) {
  const std::string png_part = "word/media/image1.png";
  const std::string packet = "<x:xmpmeta><rdf:li>委托人：张三</rdf:li></x:xmpmeta>";
  const std::size_t split = packet.find("张三") + 3;  // between the two characters
  const std::string guid(32, 'F');
  const std::string slide =
      "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>汇报人：张三</a:t></a:r>"
      "</a:p></p:sld>";
  const std::string zipped = "word/embeddings/Archive.zip";
  std::string broken_stream = testing::build_zip_raw({{"ppt/slides/slide1.xml", slide}});
  broken_stream[30 + 21] = '\x07';  // the slide's first deflate block: of the reserved type
  const std::vector<RefusedCase> cases = {
      // The label of a private chunk is built for the message: the message must not read it
      // after it is gone (run under AddressSanitizer).
      {"a private PNG chunk holding a name in UTF-16",
       {png_part, png(png_chunk("prVt", in_binary(utf16le("张三") + std::string(2, '\0'))))},
       picture_refusal(png_part, "PNG 数据块 prVt")},
      {"a scanned TIFF with the name in its 33rd page's directory",
       {"word/media/image2.tiff", scanned_pages(40, 33, "合同-张三", "")},
       picture_refusal("word/media/image2.tiff", "TIFF 元数据")},
      {"EXIF with the name in a directory whose next-offset is missing",
       {"word/media/image3.jpeg",
        jpeg(exif_segment(
            tiff({{{tiff_ascii(kMake, "Canon")}, {tiff_ascii(kImageDescription, "客户：张三")}},
                  TiffNext::kMissing,
                  ""})))},
       picture_refusal("word/media/image3.jpeg", "EXIF 元数据")},
      {"a camera's maker note pointing at the owner's name",
       {"word/media/image4.jpeg", jpeg(exif_segment(camera_exif("张三")))},
       picture_refusal("word/media/image4.jpeg", "EXIF 元数据")},
      {"extended XMP with the name split over two segments",
       {"word/media/image5.jpeg",
        jpeg(extended_xmp_segment(guid, packet.size(), 0, packet.substr(0, split)) +
             extended_xmp_segment(guid, packet.size(), split, packet.substr(split)))},
       picture_refusal("word/media/image5.jpeg", "XMP 元数据")},
      {"a zip file without its central directory, the name in a part",
       {zipped, without_central_directory(testing::build_zip({{"ppt/slides/slide1.xml", slide}}))},
       "嵌入对象 " + zipped + " 的压缩包目录已损坏，其中的 " + zipped +
           " → ppt/slides/slide1.xml 含有已脱敏的原文，无法改写，未导出此文档。请在 Office "
           "中删除或替换该对象后重新导出。"},
      {"a zip file whose end record is damaged, a picture named after the name",
       {zipped, with_damaged_end_record(testing::build_zip(
                    {{"ppt/slides/slide1.xml", "<p:sld/>"}, {"ppt/media/张三.png", "x"}}))},
       "部件名 " + zipped +
           " → ppt/media/张三.png 含有已脱敏的原文，未导出此文档。请在 Office "
           "中重命名或删除该对象后重新导出。"},
      {"a package without its directory whose deflated data is damaged",
       {zipped, without_central_directory(broken_stream)},
       "嵌入对象 " + zipped +
           " 的压缩包目录已损坏，逐条读取时出错（条目 ppt/slides/slide1.xml "
           "的压缩数据已损坏），无法检查，未导出此文档。请在 Office "
           "中删除或替换该对象后重新导出。"},
  };
  for (const bool scrub : {true, false}) {
    for (const RefusedCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scrub ? ", blanking on" : ", blanking off"));
      const Exported e = export_document({c.part}, scrub);
      EXPECT_TRUE(e.out.empty());
      EXPECT_EQ(e.summary,
                json("导出失败，未写入任何文件：1 份文档无法导出\n合同.docx：" + c.refusal));
      EXPECT_FALSE(fs::exists(redacted_dir()) && !fs::is_empty(redacted_dir()));
    }
  }
}

// The odd metadata real cameras and scanners write, with no original in it, and a damaged package
// without one: exported as they are, blanking on or off, and the export restores to the source.
TEST_F(ExportLeakClosedTest, RealPicturesAndDamagedPackagesWithoutOriginalsAreExportedAsTheyAre) {
  const std::vector<testing::ZipFixtureEntry> parts = {
      {"word/media/camera.jpeg", jpeg(exif_segment(camera_exif("Canon EOS owner")))},
      {"word/media/scan.tiff", scanned_pages(40, 0, "", "")},
      {"word/media/past.jpeg",
       jpeg(exif_segment(tiff({{{tiff_ascii(kMake, "Nikon")}}, TiffNext::kPastEnd, ""})))},
      {"word/media/cut.jpeg",
       jpeg(exif_segment(tiff({{{tiff_ascii(kMake, "Nikon")}}, TiffNext::kMissing, ""})))},
      {"word/media/garbage.jpeg", jpeg("") + std::string(1, '\0')},
      {"word/media/padded.jpeg",
       jpeg(exif_segment(
           tiff({{{tiff_ascii(kMake, "Sony")}}, TiffNext::kZero, std::string(4096, '\0')})))},
      {"word/embeddings/Archive.zip",
       without_central_directory(testing::build_zip({{"ppt/slides/slide1.xml", "<p:sld/>"}}))},
  };
  for (const bool scrub : {true, false}) {
    SCOPED_TRACE(scrub ? "blanking on" : "blanking off");
    const Exported e = export_document(parts, scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const auto out = writer_testing::read_zip(e.out);
    for (const auto& part : parts) {
      EXPECT_EQ(writer_testing::entry_data(out, part.name), part.data) << part.name;
    }
    EXPECT_EQ(restored_text(e), e.doc["content"].get<std::string>());
    fs::remove_all(redacted_dir());
    fs::remove_all(restored_dir());
  }
}

}  // namespace
}  // namespace qr
