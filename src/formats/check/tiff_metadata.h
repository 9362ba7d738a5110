// The tag values of a TIFF structure: a TIFF picture, or the body of an EXIF block (a JPEG's
// APP1 after "Exif\0\0", a PNG's eXIf chunk, a WebP's EXIF chunk), which is laid out the same way.
#ifndef QR_FORMATS_CHECK_TIFF_METADATA_H_
#define QR_FORMATS_CHECK_TIFF_METADATA_H_

#include <functional>
#include <string_view>

#include "formats/check/picture_metadata.h"

namespace qr {

// Called with each value; false stops the reading.
using TiffValueVisitor = std::function<bool(SegmentKind kind, std::string_view bytes)>;

// Calls `visit` with the value of every tag of every directory `tiff` reaches (the chain of
// directories, their EXIF, GPS, interoperability and sub-directories; at most 32, each read
// once): ASCII values, the Windows XP title, comment, author, keywords and subject (UTF-16) and
// the user comment as kText, the XMP packet as kXml, other byte-valued tags as kBinary. Numbers
// are not text and are left out, and so are pixel strips, tiles, JPEG tables and the thumbnail.
// A value is a view of `tiff` (a UTF-16 one is decoded for the call) and is given once however
// many tags point at it; when the values together would exceed the size of `tiff` (tags pointing
// into each other, which no writer does), the rest is not read and `tiff` is given whole as
// kBinary instead.
void visit_tiff_values(std::string_view tiff, const TiffValueVisitor& visit);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_TIFF_METADATA_H_
