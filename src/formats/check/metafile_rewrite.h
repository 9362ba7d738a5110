// Writes a metafile again with some of its texts changed (the export's tokens in place of the
// originals its last check found), keeping every other record byte for byte.
//
// A changed record is built anew around its new string: its size, its character count, its
// string's and advances' offsets, and one advance per unit: the characters kept keep theirs, the
// new ones each get the average advance of the characters they replace, so the text keeps its
// place and pitch (the bounding and clipping rectangles stay as they were). An EMF ExtTextOutA or
// PolyTextOutA is written as its UTF-16 twin, since a token need not exist in the font's code page;
// SmallTextOut's small characters become UTF-16 when a new character needs it. EMF+ strings are
// rewritten inside their comment record, whose sizes follow. The totals stay true: an EMF header's
// byte count (its record count does not change), a WMF header's size and largest record. A
// changed description moves what follows it in the header, and the offset of its pixel format.
// Bytes after the metafile's last record are kept as they are. The copy of the drawing a
// conversion kept in the other format (MetafileTextRead::cache_records) may be left out: it would
// show the old text to a program that draws it; the record count follows.
#ifndef QR_FORMATS_CHECK_METAFILE_REWRITE_H_
#define QR_FORMATS_CHECK_METAFILE_REWRITE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/check/metafile_text.h"

namespace qr {

struct MetafileTextChange {
  std::size_t text = 0;  // index into the reading's texts; each text changed once at most
  std::string now;       // the new text (UTF-8)
};

enum class MetafileCaches : std::uint8_t { kKeep, kLeaveOut };

// `bytes` with the changes made; `read` is the complete reading of `bytes`, and every text
// changed is rewritable. None when a new text cannot be written where its record keeps it: a WMF
// string in a code page that lacks one of its characters.
std::optional<std::string> rewrite_metafile_text(std::string_view bytes,
                                                 const MetafileTextRead& read,
                                                 const std::vector<MetafileTextChange>& changes,
                                                 MetafileCaches caches = MetafileCaches::kKeep);

// A metafile of the same format, frame and size in the document that draws nothing and keeps no
// text: what takes the place of a preview picture that cannot be rewritten (Office draws the
// object anew from its data once it is opened). `bytes` looks like a metafile.
std::string blank_metafile(std::string_view bytes);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_METAFILE_REWRITE_H_
