// A picture's metadata is read to its end: what a structure chains past a limit, splits over
// segments or cuts short is read, or handed on as stored, and only compressed text can be left
// unread, which the reading says. Real pictures' odd structures read without fault.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/check/picture_metadata.h"
#include "formats/check/tiff_metadata.h"
#include "formats/picture_fixtures.h"

namespace qr {
namespace {

using namespace picture_testing;

const std::string kName = "张三";

// The label of the first segment that holds kName as UTF-8 or UTF-16LE, and how it was read.
struct Reading {
  std::optional<std::string> found_in;
  std::optional<SegmentKind> found_as;
  PictureRead read;
};

Reading read_picture(const std::string& picture, std::size_t budget = kMaxPictureTextBytes) {
  Reading r;
  r.read = visit_picture_metadata(picture, budget, [&](const PictureSegment& s) {
    if (s.bytes.find(kName) != std::string_view::npos ||
        s.bytes.find(utf16le(kName)) != std::string_view::npos) {
      r.found_in = std::string(s.label);
      r.found_as = s.kind;
      return false;
    }
    return true;
  });
  return r;
}

std::string tiff_with_name_in_directory(std::size_t directories, std::size_t named) {
  TiffLayout l;
  for (std::size_t d = 1; d <= directories; ++d) {
    l.directories.push_back({tiff_ascii(kSoftware, "ScanSoft 2.0")});
    if (d == named) l.directories.back().push_back(tiff_ascii(kImageDescription, "客户：张三"));
  }
  return tiff(l);
}

// A directory the chain no longer reaches (its predecessor's next-offset points past the end),
// holding the name.
std::string tiff_with_unreachable_directory() {
  TiffLayout l;
  l.directories = {{tiff_ascii(kMake, "Canon")}, {tiff_ascii(kImageDescription, "客户：张三")}};
  std::string t = tiff(l);
  // The first directory lies after its value ("Canon\0"); its next-offset after its one entry.
  const std::size_t first = 8 + 6;
  t.replace(first + 2 + 12, 4, le32(0x7FFFFFF0));
  return t;
}

struct Case {
  const char* name;
  std::string picture;
  const char* found_in;  // null: the name is in no segment
  PictureUnread unread = PictureUnread::kNothing;
};

TEST(PictureReading, WhatIsChainedSplitOrCutIsReadToTheEnd) {
  const std::string packet = "<x:xmpmeta><rdf:li>委托人：" + kName + "</rdf:li></x:xmpmeta>";
  const std::size_t split = packet.find(kName) + 3;  // between the two characters
  const std::string guid(32, 'A');
  const std::string zlib_text = deflated("作者：" + kName);
  const std::vector<Case> cases = {
      {"TIFF: a name in the 33rd of 40 directories", tiff_with_name_in_directory(40, 33),
       "TIFF 元数据"},
      {"EXIF: a name in a directory whose next-offset is missing",
       jpeg(exif_segment(
           tiff({{{tiff_ascii(kMake, "Canon")}, {tiff_ascii(kImageDescription, "客户：张三")}},
                 TiffNext::kMissing,
                 ""}))),
       "EXIF 元数据"},
      {"TIFF: a name in a directory the chain no longer reaches", tiff_with_unreachable_directory(),
       "TIFF 元数据"},
      {"EXIF: a maker note pointing at the owner's name outside it",
       jpeg(exif_segment(camera_exif(kName))), "EXIF 元数据"},
      {"EXIF: stale text in the padding after the last directory",
       jpeg(exif_segment(tiff({{{tiff_ascii(kMake, "Canon")}},
                               TiffNext::kZero,
                               std::string(8, '\0') + "Artist " + kName + std::string(8, '\0')}))),
       "EXIF 元数据"},
      {"extended XMP split with the name across two segments",
       jpeg(extended_xmp_segment(guid, packet.size(), split, packet.substr(split)) +
            extended_xmp_segment(guid, packet.size(), 0, packet.substr(0, split))),
       "XMP 元数据"},
      {"extended XMP missing a piece, the name in the last one",
       jpeg(extended_xmp_segment(guid, packet.size() + 100, 0, std::string(50, ' ')) +
            extended_xmp_segment(guid, packet.size() + 100, 100, packet)),
       "XMP 元数据"},
      {"PNG: a compressed text chunk cut by the end of the file",
       std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", std::string(13, '\x01')) +
           png_chunk("zTXt", std::string("Author\0\0", 8) + zlib_text)
               .substr(0, 8 + 8 + zlib_text.size() - 4),
       "PNG 文本块"},
      {"PNG: a program's own chunk holding deflated text",
       png(png_chunk("prVt", deflated("作者：" + kName))), "PNG 数据块 prVt"},
      {"PNG: an ICC profile whose description is a name",
       png(png_chunk("iCCP",
                     std::string("ICC\0\0", 5) +
                         deflated(in_binary(utf16le("描述" + kName)) + std::string(200, '\0')))),
       "PNG 数据块 iCCP"},
      {"JPEG: a comment cut by the end of the file",
       std::string("\xFF\xD8", 2) +
           jpeg_segment('\xFE', "拍摄：" + kName + "，地点：北京").substr(0, 4 + 15),
       "JPEG 注释"},
      {"JPEG: bytes where a marker must stand",
       jpeg(jpeg_segment('\xFE', "x") + in_binary(utf16le(kName))), "无法解析的数据"},
      {"GIF: a comment cut by the end of the file",
       std::string("GIF89a") + std::string(7, '\0') + "\x21\xFE\x20" + "作者：" + kName,
       "GIF 注释"},
      {"GIF: a block of no known kind",
       std::string("GIF89a") + std::string(7, '\0') + "\x99" + in_binary(utf16le(kName)),
       "无法解析的数据"},
      {"WebP: an XMP chunk cut by the end of the file",
       "RIFF" + le32(4 + 8 + 1000) + "WEBP" + "XMP " + le32(1000) + packet, "XMP 元数据"},
      {"WebP: bytes after the RIFF size",
       "RIFF" + le32(4 + 8 + 2) + "WEBP" + "VP8 " + le32(2) + "xx" + in_binary(utf16le(kName)),
       "图片末尾附加数据"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = read_picture(c.picture);
    ASSERT_TRUE(r.found_in.has_value());
    EXPECT_EQ(*r.found_in, c.found_in);
    EXPECT_TRUE(r.read.complete());
  }
}

// A packet put together whole is read as XML, once.
TEST(PictureReading, AnExtendedXmpPacketIsPutTogetherWhole) {
  const std::string packet = "<x:xmpmeta><rdf:li>" + kName + "</rdf:li></x:xmpmeta>";
  const std::string guid(32, 'B');
  const std::size_t split = packet.find(kName) + 1;  // inside the first character
  const std::string picture =
      jpeg(extended_xmp_segment(guid, packet.size(), 0, packet.substr(0, split)) +
           extended_xmp_segment(guid, packet.size(), 0, packet.substr(0, split)) +  // again
           extended_xmp_segment(guid, packet.size(), split, packet.substr(split)) +
           extended_xmp_segment(std::string(32, 'C'), 10, 0, "<x:xmpmeta"));
  std::vector<std::string> xml;
  const PictureRead read =
      visit_picture_metadata(picture, kMaxPictureTextBytes, [&](const PictureSegment& s) {
        if (s.kind == SegmentKind::kXml) xml.emplace_back(s.bytes);
        return true;
      });
  EXPECT_TRUE(read.complete());
  EXPECT_EQ(xml, (std::vector<std::string>{packet, "<x:xmpmeta"}));
}

// Only compressed text can be left unread, and the reading says which.
TEST(PictureReading, CompressedTextLeftUnreadIsNamed) {
  std::string damaged = deflated(std::string(4000, 'x') + kName);
  damaged[damaged.size() / 2] ^= 0x55;
  damaged[damaged.size() / 2 + 1] ^= 0x55;
  const struct {
    const char* name;
    std::string picture;
    PictureUnread unread;
    const char* label;
  } cases[] = {
      {"a damaged text stream", png(png_chunk("zTXt", std::string("Author\0\0", 8) + damaged)),
       PictureUnread::kDamaged, "PNG 文本块"},
      {"a damaged XMP stream",
       png(png_chunk("iTXt", std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + damaged)),
       PictureUnread::kDamaged, "XMP 元数据"},
      {"text past the budget",
       png(png_chunk("zTXt", std::string("Author\0\0", 8) + deflated(std::string(5000, ' ')))),
       PictureUnread::kPastBudget, "PNG 文本块"},
      // A program's own chunk only looked like zlib data: searched as stored, not left unread.
      {"a chunk that only looked compressed",
       png(png_chunk("prVt", std::string("\x78\x9C\xFF\xFF\xFF\xFF", 6))), PictureUnread::kNothing,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read =
        visit_picture_metadata(c.picture, 4096, [](const PictureSegment&) { return true; });
    EXPECT_EQ(read.unread, c.unread);
    EXPECT_EQ(read.unread_label, c.label);
    EXPECT_LE(read.inflated, 4096u);
  }
}

// The odd structures real cameras and scanners write read to their end, with nothing left unread,
// and without handing on their pixels.
TEST(PictureReading, RealPicturesOddStructuresReadWhole) {
  const std::vector<Case> cases = {
      {"a camera's EXIF: maker note, thumbnail, padding", jpeg(exif_segment(camera_exif("Canon"))),
       nullptr},
      {"a scanner's 40 pages, the name's bytes in the pixels",
       scanned_pages(40, 0, "", "联系人" + kName), nullptr},
      {"EXIF whose last next-offset points past the end",
       jpeg(exif_segment(tiff({{{tiff_ascii(kMake, "Nikon")}}, TiffNext::kPastEnd, ""}))), nullptr},
      {"a garbage byte after the end of a JPEG", jpeg("") + "\x00", nullptr},
      {"a PNG without its end chunk",
       std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", std::string(13, '\x01')), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = read_picture(c.picture);
    EXPECT_FALSE(r.found_in.has_value()) << *r.found_in;
    EXPECT_TRUE(r.read.complete());
  }
}

// However a TIFF structure points into itself, what it hands on stays within twice its size.
TEST(PictureReading, ATiffStructureIsReadWithinItsSize) {
  const struct {
    const char* name;
    std::string tiff;
  } cases[] = {
      {"directories past the limit", tiff_with_name_in_directory(kMaxTiffDirectories + 10, 0)},
      {"a directory that points at itself", "II*" + std::string(1, '\0') + le32(8) + le16(1) +
                                                le16(330) + le16(4) + le32(1) + le32(8) + le32(8)},
      {"directories inside each other",
       [] {
         // One directory whose sub-directories start two bytes apart in a run of entries.
         constexpr std::uint32_t kCount = 2000, kArray = 8 + 18, kRun = kArray + 4 * kCount;
         std::string t = "II*" + std::string(1, '\0') + le32(8) + le16(1) + le16(330) + le16(4) +
                         le32(kCount) + le32(kArray) + le32(0);
         for (std::uint32_t k = 0; k < kCount; ++k) t += le32(kRun + 2 * k);
         for (int i = 0; i < 8000; ++i) t += le16(1000);
         return t;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t total = 0;
    visit_tiff_values(c.tiff, [&](SegmentKind, std::string_view bytes) {
      total += bytes.size();
      return true;
    });
    EXPECT_LE(total, 2 * c.tiff.size());
  }
}

}  // namespace
}  // namespace qr
