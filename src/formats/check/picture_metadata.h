// The text a picture carries besides its pixels: PNG text chunks (tEXt, zTXt, iTXt, eXIf), JPEG
// comments and application segments (EXIF, XMP, extended XMP, ICC, IPTC), GIF comment and
// application extensions, WebP EXIF and XMP chunks, TIFF and EXIF tag values, and whatever a
// program appended after a picture's end. The last check of an export searches these for
// originals; the pixel data (PNG IDAT, a JPEG's scans, GIF image blocks, an EXIF thumbnail, TIFF
// strips) is never read, since pictures are not rewritten and a chance match in compressed pixels
// says nothing. Of EMF and WMF metafiles only the bytes after their end are read here; their text
// records are metafile_text.h's.
//
// A reading reads everything or says what it did not read. Where a structure can be followed,
// each segment is parsed; where it cannot (a chunk or segment cut short, bytes where a marker or
// block must stand, a TIFF directory chain that breaks), the bytes it leaves are stored as they
// are and are handed on as such (kBinary), for a search in every byte form, never skipped; an
// extended XMP packet is put together from its pieces and handed on whole, or, when pieces are
// missing, each stretch that is there as stored. Only compressed text can be left unread: past the
// budget, or a stream damaged before its end, which the result names.
//
// Parsing is bounded by the bytes given: every length is checked against them, each segment is
// handed on as it is found (a view of the picture where it can be, so nothing is copied), the
// values of a TIFF structure together never exceed twice its own size, and compressed text is
// inflated only within a budget for the whole picture.
#ifndef QR_FORMATS_CHECK_PICTURE_METADATA_H_
#define QR_FORMATS_CHECK_PICTURE_METADATA_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qr {

enum class PictureFormat {
  kNone,  // not a picture this reader knows
  kPng,
  kJpeg,
  kGif,
  kWebp,
  kTiff,
  kBmp,       // pixels only
  kMetafile,  // EMF or WMF: drawing records
};

// A signature alone does not make a picture: a bitmap's and a metafile's headers must also give
// their own size within the bytes and values of their kind, so arbitrary data is not taken for
// a picture and left unsearched.
PictureFormat picture_format(std::string_view bytes);

enum class SegmentKind {
  kText,    // known to be text: UTF-8, or Latin-1 when not valid UTF-8
  kXml,     // an XMP packet
  kBinary,  // bytes of mixed content (an ICC profile, IPTC records, an unknown tag's value)
};

struct PictureSegment {
  SegmentKind kind = SegmentKind::kBinary;
  // How a message names it: "EXIF 元数据", "PNG 文本块", "PNG 数据块 prVt"…; like `bytes`, valid
  // during the visit only (a label can be built for its segment): a visitor keeps a copy.
  std::string_view label;
  std::string_view bytes;
};

// Called with each segment in file order; false stops the reading.
using PictureSegmentVisitor = std::function<bool(const PictureSegment& segment)>;

// Compressed text of one picture is inflated to at most this much in all: a text chunk is a few
// kilobytes.
inline constexpr std::size_t kMaxPictureTextBytes = 16u << 20;

// What a reading left unread.
enum class PictureUnread {
  kNothing,
  kPastBudget,  // compressed text went on past the budget
  kDamaged,     // compressed text whose stream is damaged before its end
};

struct PictureRead {
  std::size_t inflated = 0;  // bytes of compressed text inflated
  PictureUnread unread = PictureUnread::kNothing;
  std::string unread_label;  // the label of the segment left unread, as PictureSegment's

  bool complete() const { return unread == PictureUnread::kNothing; }
};

// Reads the metadata of a picture of any format above (nothing for kNone; for BMP and metafiles
// what follows their end), handing each segment to `visit`; compressed text is inflated within
// `inflate_budget` bytes in all. A visitor that stops the reading leaves the result's `unread` as
// it was when it stopped.
PictureRead visit_picture_metadata(std::string_view bytes, std::size_t inflate_budget,
                                   const PictureSegmentVisitor& visit);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_PICTURE_METADATA_H_
