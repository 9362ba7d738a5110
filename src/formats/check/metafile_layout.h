// Where the records of Windows metafiles keep text: enhanced metafiles (EMF), the EMF+ records
// that GDI+ and Office store inside EMF comments ("dual" files hold both), and the older Windows
// metafiles (WMF). The reader (metafile_text.h) and the rewriter (metafile_rewrite.h) share these
// facts, so what one reads the other writes back in the same place.
//
// Every parse is handed one record and checks each count, offset and length against the record's
// own bytes: none means the record does not hold what its type promises (the callers then stop and
// say the metafile was not read to its end). Nothing here allocates but the decoded text.
//
// Record layouts, all little-endian, offsets from the record's start:
// - EMF record: type (u32), size in bytes (u32, a multiple of 4), data.
// - EMF text (EmrText, in ExtTextOut at 36 and PolyTextOut at 40 + 40 i): reference point (2 x
//   i32), character count (u32), string offset (u32), options (u32), a clipping rectangle (4 x
//   i32; left out of ExtTextOut when the options say ETO_NO_RECT), the offset of the advances
//   (u32). The advances are one i32 per character (two, x and y, with ETO_PDY).
// - EMF SmallTextOut: x, y (i32), count (u32), options (u32), graphics mode, two scales, a
//   rectangle unless ETO_NO_RECT, then the characters: bytes standing for U+0000..U+00FF with
//   ETO_SMALL_CHARS, else UTF-16; no advances.
// - EMF+ record (inside an EMR_COMMENT whose data starts "EMF+"): type (u16), flags (u16), size
//   (u32), data size (u32), data. DrawString: brush, format, length (u32 each), layout rectangle
//   (4 x f32), UTF-16 characters. DrawDriverString: brush, options, matrix present, glyph count
//   (u32 each), that many u16 (characters when the options say so, else glyph indices), one point
//   (2 x f32) per glyph, and a matrix (6 x f32) when present.
// - WMF record: size in 16-bit words (u32), function (u16), parameters. TextOut: byte count
//   (u16), the bytes padded to an even count, y, x (i16). ExtTextOut: y, x (i16), byte count
//   (i16), options (u16), a rectangle (4 x i16) with ETO_OPAQUE or ETO_CLIPPED, the bytes padded
//   to an even count, then one i16 advance per byte when the record has room for them.
#ifndef QR_FORMATS_CHECK_METAFILE_LAYOUT_H_
#define QR_FORMATS_CHECK_METAFILE_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr::metafile {

// EMF record types the reader tells apart.
enum class EmfType : std::uint32_t {
  kHeader = 1,
  kEof = 14,
  kSelectObject = 37,
  kDeleteObject = 40,
  kComment = 70,
  kBitBlt = 76,
  kStretchBlt = 77,
  kMaskBlt = 78,
  kPlgBlt = 79,
  kSetDiBitsToDevice = 80,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt = 94,
  kPolyTextOutA = 96,
  kPolyTextOutW = 97,
  kSmallTextOut = 108,
  kAlphaBlend = 114,
  kTransparentBlt = 116,
};

// EMF+ record types the reader tells apart.
enum class PlusType : std::uint16_t {
  kObject = 0x4008,
  kDrawString = 0x401C,
  kDrawDriverString = 0x4036,
};

// WMF record functions the reader tells apart.
enum class WmfFunction : std::uint16_t {
  kEof = 0x0000,
  kCreatePalette = 0x00F7,
  kSelectObject = 0x012D,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kTextOut = 0x0521,
  kEscape = 0x0626,
  kCreateRegion = 0x06FF,
  kBitBlt = 0x0922,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B23,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
};

// Text-out options (ExtTextOut, SmallTextOut).
inline constexpr std::uint32_t kEtoOpaque = 0x0002;
inline constexpr std::uint32_t kEtoClipped = 0x0004;
inline constexpr std::uint32_t kEtoGlyphIndex = 0x0010;
inline constexpr std::uint32_t kEtoNoRect = 0x0100;
inline constexpr std::uint32_t kEtoSmallChars = 0x0200;
inline constexpr std::uint32_t kEtoPdy = 0x2000;

// The identifier an EMF+ comment's data starts with ("EMF+").
inline constexpr std::uint32_t kEmfPlusComment = 0x2B464D45;
// DrawDriverString's option saying its u16 values are characters, not glyph indices.
inline constexpr std::uint32_t kDriverStringCmapLookup = 0x0001;

inline constexpr std::size_t kEmfHeaderMin = 88;  // the header record without its extensions
// With its first extension (the pixel format's size and offset, an OpenGL flag), which a header
// has when its description starts after it.
inline constexpr std::size_t kEmfHeaderExtended = 100;
inline constexpr std::size_t kWmfHeaderBytes = 18;
inline constexpr std::size_t kWmfPlaceableBytes = 22;

inline std::uint16_t get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t get32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(get16(b, at)) | static_cast<std::uint32_t>(get16(b, at + 2))
                                                        << 16;
}
inline void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
inline void append16(std::string& b, std::uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8 & 0xFF));
}
inline void append32(std::string& b, std::uint32_t v) {
  append16(b, v & 0xFFFF);
  append16(b, v >> 16);
}
// Whether `bytes` bytes lie at `at` inside a record of `size` bytes, without overflow.
inline bool fits(std::size_t size, std::size_t at, std::uint64_t bytes) {
  return at <= size && bytes <= size - at;
}

// How the characters of a string are stored.
enum class TextUnits : std::uint8_t {
  kUtf16,     // UTF-16LE code units
  kCodePage,  // bytes of the selected font's code page
  kLatin1,    // bytes standing for U+0000..U+00FF (SmallTextOut with ETO_SMALL_CHARS)
};

// How a string's characters advance the pen.
enum class Advances : std::uint8_t {
  kNone,    // the record gives none (SmallTextOut, DrawString, TextOut)
  kX,       // one i32 (EMF) or i16 (WMF) per unit
  kXY,      // an x and a y per unit (ETO_PDY)
  kPoints,  // one absolute point (2 x f32) per character (DrawDriverString)
};

// One string of a record, with every position it is written from, from the record's start.
struct StringSlot {
  std::uint32_t count_field = 0;   // the field holding the count of units
  std::uint32_t offset_field = 0;  // the field holding the string's offset; 0: none (fixed place)
  std::uint32_t dx_field = 0;      // the field holding the advances' offset; 0: none
  std::uint32_t string_at = 0;
  std::uint32_t count = 0;  // units: UTF-16 code units or bytes
  TextUnits units = TextUnits::kUtf16;
  std::uint32_t dx_at = 0;  // where the advances lie, when `advances` is not kNone
  Advances advances = Advances::kNone;
  bool glyph_indices = false;  // the units are the font's glyph numbers, not characters
  std::int32_t x = 0;          // the reference point, where the record gives one
  std::int32_t y = 0;
};

// The string bytes of a slot (`record` is the slot's record).
std::string_view slot_bytes(std::string_view record, const StringSlot& slot);
std::size_t unit_bytes(TextUnits units);
std::size_t advance_bytes(Advances advances, bool wmf);

// EMF ExtTextOutA/W: the one string at 36. None when malformed.
std::optional<StringSlot> emf_ext_text_out(std::string_view record, TextUnits units);
// EMF PolyTextOutA/W: every string (none when malformed); `prefix` receives where the fixed part
// (counts and EmrText array) ends.
std::optional<std::vector<StringSlot>> emf_poly_text_out(std::string_view record, TextUnits units,
                                                         std::uint32_t* prefix);
// EMF SmallTextOut.
std::optional<StringSlot> emf_small_text_out(std::string_view record);
// The EMF header's description (UTF-16, its parts separated by NULs); a slot of count 0 when it
// has none.
std::optional<StringSlot> emf_description(std::string_view header);
// EMF+ DrawString and DrawDriverString (`record` is the EMF+ record, its 12-byte header included).
std::optional<StringSlot> plus_draw_string(std::string_view record);
std::optional<StringSlot> plus_draw_driver_string(std::string_view record);
// WMF TextOut and ExtTextOut (`record` is the whole record, its 6-byte header included).
std::optional<StringSlot> wmf_text_out(std::string_view record);
std::optional<StringSlot> wmf_ext_text_out(std::string_view record);

// Whether a record of this type holds only numbers (coordinates, colours, modes, handles): a
// drawing or state record that cannot keep text, passed over by the check. Comments, escapes,
// colour profiles and colour spaces (file names), OpenGL records and types the format does not
// define are not. EMF records by type, EMF+ records by type, WMF records by function.
bool emf_holds_only_numbers(std::uint32_t type);
bool plus_holds_only_numbers(std::uint16_t type);
bool wmf_holds_only_numbers(std::uint16_t function);

// The ICU label of the code page a font's character set names; "GB18030" (the code page of the
// Chinese Windows these documents come from) when the set names none: DEFAULT_CHARSET, OEM and
// unknown sets.
const char* code_page_of_charset(unsigned charset);
// Whether a code page stores every character in one byte.
bool is_single_byte_code_page(const char* label);

}  // namespace qr::metafile

#endif  // QR_FORMATS_CHECK_METAFILE_LAYOUT_H_
