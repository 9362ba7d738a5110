// The tag values of a TIFF structure: a TIFF picture, or the body of an EXIF block (a JPEG's
// APP1 after "Exif\0\0", a PNG's eXIf chunk, a WebP's EXIF chunk), which is laid out the same way.
#ifndef QR_FORMATS_CHECK_TIFF_METADATA_H_
#define QR_FORMATS_CHECK_TIFF_METADATA_H_

#include <cstddef>
#include <functional>
#include <string_view>

#include "formats/check/picture_metadata.h"

namespace qr {

// Called with each value; false stops the reading.
using TiffValueVisitor = std::function<bool(SegmentKind kind, std::string_view bytes)>;

// How many directories one structure is followed through: a scanner's multi-page TIFF has one per
// page. Past it the structure is handed on whole, as stored.
inline constexpr std::size_t kMaxTiffDirectories = 4096;

// Calls `visit` with the value of every tag of every directory `tiff` reaches (the chain of
// directories, their EXIF, GPS, interoperability and sub-directories, each read once): ASCII
// values, the Windows XP title, comment, author, keywords and subject (UTF-16) and the user comment
// as kText, the XMP packet as kXml, other byte-valued tags (a maker note) as kBinary. Numbers are
// not text and are left out, and so are pixel strips, tiles, JPEG tables and the thumbnail.
//
// Nothing is left unread: TIFF values are stored as they are, so what the structure does not
// account for is handed on as stored, kBinary, for a search in every byte form. That is each
// stretch no directory, value or pixel data covers (padding after the last directory, values a
// maker note points at relative to something else, a directory whose next-offset is missing or
// points past the end, so that the chain no longer reaches what follows it), or `tiff` whole when
// the structure cannot be followed within its own size: more than kMaxTiffDirectories
// directories, directories or values together larger than `tiff` (structures pointing into
// themselves, which no writer makes). A directory cut short is read as far as its entries go.
//
// Bounds: a value is a view of `tiff` (a UTF-16 one is decoded for the call) and is given once
// however many tags point at it; the bytes given together never exceed twice the size of `tiff`,
// and the work is linear in it.
void visit_tiff_values(std::string_view tiff, const TiffValueVisitor& visit);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_TIFF_METADATA_H_
