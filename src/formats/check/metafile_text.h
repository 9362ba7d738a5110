// The text a metafile picture draws or keeps, for the last check of an export: EMF and WMF are
// drawing records, and their text records hold the text as characters, not pixels (the preview
// Word stores for an embedded workbook draws each cell's text so).
//
// Read:
// - EMF: the header's description; ExtTextOutW (UTF-16), ExtTextOutA (the selected font's code
//   page), PolyTextOutW/A (each string), SmallTextOut; in comments, the EMF+ records of GDI+ and
//   Office (DrawString, DrawDriverString with characters) and a public comment's group
//   description; a metafile embedded in an EMF+ image object or a public comment, read as one of
//   its own (its text can be searched, not rewritten).
// - The copy of the drawing in the other format that a conversion keeps, which some programs draw
//   instead of the records: an EMF's WMF (a public comment), a WMF's EMF (split over "WMFC"
//   comment escapes, put together first). Read as nested metafiles; their records are
//   `cache_records`, which a rewrite may leave out.
// - WMF: TextOut and ExtTextOut in the code page of the selected font's character set
//   (GB2312_CHARSET is GBK, ANSI_CHARSET Windows-1252; where no set tells, GB18030, what Chinese
//   Windows writes).
// Fonts (their family names are the layout's, as elsewhere in the check), pixel data (bitmaps in
// blits, brushes and EMF+ images) and the records that hold only numbers (metafile_layout.h) are
// structure and passed over. Every other byte (a comment of no known kind, an escape, a colour
// profile's file name, an EMF+ object other than a font or image, a record type the format does
// not define, and single-byte code-page text, which may hold GBK bytes a wrong font set
// disguises) is handed on as `opaque`: stored as it is, to be searched as bytes.
//
// Bounded by the bytes given: every size, count and offset is checked against its record and the
// record against the metafile; each record is read once, nested metafiles two levels deep. The
// reading is `complete` only when every record was read to the end-of-file record and every text
// could be read as characters; otherwise `fault` says what stopped it, and the caller refuses.
#ifndef QR_FORMATS_CHECK_METAFILE_TEXT_H_
#define QR_FORMATS_CHECK_METAFILE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

enum class MetafileFormat : std::uint8_t { kEmf, kWmf };

// Where a text stands.
enum class MetafilePlace : std::uint8_t {
  kDescription,       // the EMF header's description (the program's and the picture's names)
  kGroupDescription,  // a public comment's group description
  kTextOut,           // a GDI text record (EMF ExtTextOut, PolyTextOut, SmallTextOut; WMF)
  kPlusString,        // an EMF+ string (DrawString, DrawDriverString)
};

// Why a reading is not complete.
enum class MetafileFault : std::uint8_t {
  kNone,
  kDamaged,       // a record cut short, a size past the end, a text record's fields out of place
  kGlyphIndices,  // text recorded as the font's glyph numbers, which say nothing of characters
  kTooDeep,       // metafiles nested deeper than the reader goes
};

struct MetafileText {
  std::string text;  // UTF-8; a NUL stands between the parts of a description
  MetafilePlace place = MetafilePlace::kTextOut;
  // The record holding the text, from the metafile's start (for EMF+, the EMR_COMMENT), and the
  // EMF+ record's offset inside it or the string's index in a PolyTextOut record.
  std::size_t record = 0;
  std::size_t inner = 0;
  // How the characters are stored: "UTF-16LE", "ISO-8859-1" (SmallTextOut's small characters) or
  // the ICU label of the font's code page.
  const char* encoding = "UTF-16LE";
  // Where a text record draws (for a line of text drawn piece by piece); 0 for a description.
  std::int32_t x = 0;
  std::int32_t y = 0;
  // False inside a nested metafile: the text is read, but cannot be written back.
  bool rewritable = true;
};

struct MetafileTextRead {
  MetafileFormat format = MetafileFormat::kEmf;
  std::vector<MetafileText> texts;       // in file order
  std::vector<std::string_view> opaque;  // views of the metafile given
  bool complete = true;
  MetafileFault fault = MetafileFault::kNone;
  std::size_t end = 0;  // where the metafile's records end (bytes after it are not the reader's)
  // The offsets of the records that keep a copy of the drawing in the other format.
  std::vector<std::size_t> cache_records;
  // Metafiles put together from pieces, which texts and opaque views of them point into.
  std::vector<std::unique_ptr<std::string>> assembled;
};

// Whether `bytes` start as an EMF (its header record's signature) or a WMF (a placeable header,
// or a header of type 1 or 2 and nine words).
bool looks_like_metafile(std::string_view bytes);

// The text of the metafile in `bytes`. A reading of bytes that are no metafile is not complete.
MetafileTextRead read_metafile_text(std::string_view bytes);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_METAFILE_TEXT_H_
