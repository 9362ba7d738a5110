// The text a picture carries besides its pixels: PNG text chunks (tEXt, zTXt, iTXt, eXIf), JPEG
// comments and application segments (EXIF, XMP, ICC, IPTC), GIF comment and application
// extensions, WebP EXIF and XMP chunks, TIFF and EXIF tag values. The last check of an export
// searches these for originals; the pixel data (PNG IDAT, a JPEG's scans, GIF image blocks, an
// EXIF thumbnail, TIFF strips) is never read, since pictures are not rewritten and a chance match
// in compressed pixels says nothing.
//
// Parsing is bounded by the bytes given: every length is checked against them, compressed text is
// inflated to at most 16 MiB, and a malformed picture gives what was read before the fault.
#ifndef QR_FORMATS_PICTURE_METADATA_H_
#define QR_FORMATS_PICTURE_METADATA_H_

#include <string>
#include <string_view>
#include <vector>

namespace qr {

enum class PictureFormat {
  kNone,  // not a picture this reader knows
  kPng,
  kJpeg,
  kGif,
  kWebp,
  kTiff,
  kBmp,       // pixels only
  kMetafile,  // EMF or WMF: drawing records, read as the picture itself
};

PictureFormat picture_format(std::string_view bytes);

enum class SegmentKind {
  kText,    // known to be text: UTF-8, or Latin-1 when not valid UTF-8
  kXml,     // an XMP packet
  kBinary,  // bytes of mixed content (an ICC profile, IPTC records, an unknown tag's value)
};

struct PictureSegment {
  SegmentKind kind = SegmentKind::kBinary;
  std::string label;  // how a message names it: "EXIF 元数据", "PNG 文本块", "JPEG 注释"…
  std::string bytes;
};

// The metadata of a picture of any format above, in file order; none for kNone, BMP and
// metafiles.
std::vector<PictureSegment> picture_metadata(std::string_view bytes);

}  // namespace qr

#endif  // QR_FORMATS_PICTURE_METADATA_H_
