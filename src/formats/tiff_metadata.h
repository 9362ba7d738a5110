// The tag values of a TIFF structure: a TIFF picture, or the body of an EXIF block (a JPEG's
// APP1 after "Exif\0\0", a PNG's eXIf chunk, a WebP's EXIF chunk), which is laid out the same way.
#ifndef QR_FORMATS_TIFF_METADATA_H_
#define QR_FORMATS_TIFF_METADATA_H_

#include <string>
#include <string_view>
#include <vector>

#include "formats/picture_metadata.h"

namespace qr {

// Appends the values of every tag of every directory `tiff` reaches (the chain of directories,
// their EXIF, GPS, interoperability and sub-directories; at most 32, each read once): ASCII values,
// the Windows XP title, comment, author, keywords and subject (UTF-16) and the user comment as
// kText, the XMP packet as kXml, other byte-valued tags as kBinary, each under `label`. Numbers are
// not text and are left out, and so are pixel strips, tiles, JPEG tables and the thumbnail.
void append_tiff_segments(std::string_view tiff, const std::string& label,
                          std::vector<PictureSegment>& out);

}  // namespace qr

#endif  // QR_FORMATS_TIFF_METADATA_H_
