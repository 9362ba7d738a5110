// The pictures of a package that Office draws anew from what they stand for: the preview of an
// embedded or linked object (the EMF Word stores for an embedded workbook, referenced by the VML
// `v:imagedata` of a `w:object` beside its `o:OLEObject`; a sheet's `oleObject/objectPr`, or a VML
// shape of ObjectType "Pict"; a slide's `p:oleObj`) and the package's thumbnail. The export's
// last check may put a blank picture in the place of such a preview when it cannot rewrite it:
// Word shows the object's frame until it is opened, and then draws the object's own (rewritten)
// data; a thumbnail is drawn again when the document is saved.
//
// The package's parts are read only when asked, and once: most exports never ask. An object
// serves one thread at a time, as the archive it reads does.
#ifndef QR_FORMATS_CHECK_REDRAWN_PICTURES_H_
#define QR_FORMATS_CHECK_REDRAWN_PICTURES_H_

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "formats/zip_archive.h"

namespace qr {

class RedrawnPictures {
 public:
  // Keeps a reference to `archive`.
  explicit RedrawnPictures(ZipArchive& archive) : archive_(archive) {}

  // Whether `entry` is such a picture. A part that cannot be read names none.
  bool contains(std::string_view entry);

 private:
  ZipArchive& archive_;
  std::optional<std::set<std::string, std::less<>>> pictures_;
};

}  // namespace qr

#endif  // QR_FORMATS_CHECK_REDRAWN_PICTURES_H_
