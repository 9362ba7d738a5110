/*
 * Finds where the strings of EMF, EMF+ and WMF records lie, and tells which record types hold
 * nothing but numbers. Each reader takes one record from its header on, checks sizes before it
 * reads, and gives a StringSlot of positions inside that record, or none when the parts do not
 * fit. slot_bytes turns a slot back into the string's bytes, so slot and record must belong
 * together. The charset functions stand apart: they name the code page for strings whose units are
 * kCodePage.
 */
#include "formats/check/metafile_layout.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qr::metafile {
namespace {

std::int32_t signed32(std::string_view b, std::size_t at) {
  return static_cast<std::int32_t>(get32(b, at));
}
std::int16_t signed16(std::string_view b, std::size_t at) {
  return static_cast<std::int16_t>(get16(b, at));
}

// The product is taken in 64 bits: 0x20000000 units of 8 bytes would wrap to 0 in 32 bits and pass
// any size check.
std::uint64_t advance_span(Advances advances, std::uint32_t count, bool wmf) {
  return std::uint64_t{count} * advance_bytes(advances, wmf);
}

// Whether the string and the advances of `slot` lie in the record after its fixed part, which ends
// at `fixed_end`. An empty string may point anywhere: writers leave its offset as they please.
bool places_fit(std::size_t size, std::uint32_t fixed_end, const StringSlot& slot, bool wmf) {
  if (slot.count == 0) return true;
  const std::uint64_t string_bytes = std::uint64_t{slot.count} * unit_bytes(slot.units);
  // The offset is read from the record, so both ends are tested: below `fixed_end` the string
  // would overlap the very fields that describe it.
  if (slot.string_at < fixed_end || !fits(size, slot.string_at, string_bytes)) return false;
  if (slot.advances == Advances::kNone) return true;
  return slot.dx_at >= fixed_end &&
         fits(size, slot.dx_at, advance_span(slot.advances, slot.count, wmf));
}

// One EmrText at `at` whose advances' offset stands in `dx_field`.
std::optional<StringSlot> emr_text_with(std::string_view record, std::uint32_t at,
                                        std::uint32_t dx_field, TextUnits units) {
  // The advances' offset is the last fixed field, so room for it also covers the reads at `at` to
  // `at` + 19 below.
  if (!fits(record.size(), dx_field, 4)) return std::nullopt;
  StringSlot slot;
  slot.x = signed32(record, at);
  slot.y = signed32(record, at + 4);
  slot.count_field = at + 8;
  slot.count = get32(record, at + 8);
  slot.offset_field = at + 12;
  slot.string_at = get32(record, at + 12);
  const std::uint32_t options = get32(record, at + 16);
  slot.units = units;
  slot.glyph_indices = (options & kEtoGlyphIndex) != 0;
  slot.dx_field = dx_field;
  slot.dx_at = get32(record, dx_field);
  // An offset of 0 means that no advances are stored. Otherwise the ETO_PDY option makes each one
  // an x and y pair of 8 bytes instead of a single 4-byte value.
  slot.advances =
      slot.dx_at == 0 ? Advances::kNone : ((options & kEtoPdy) != 0 ? Advances::kXY : Advances::kX);
  if (!places_fit(record.size(), dx_field + 4, slot, /*wmf=*/false)) return std::nullopt;
  return slot;
}

}  // namespace

// Code page strings are counted in bytes, not characters: a two-byte GB18030 character is two
// units.
std::size_t unit_bytes(TextUnits units) { return units == TextUnits::kUtf16 ? 2 : 1; }

// The size is for one unit, so a character of two units has two advances. `wmf` matters only for
// kX, which is 16 bits wide there and 32 bits in EMF.
std::size_t advance_bytes(Advances advances, bool wmf) {
  switch (advances) {
    case Advances::kNone:
      return 0;
    case Advances::kX:
      return wmf ? 2 : 4;
    case Advances::kXY:
    case Advances::kPoints:
      return 8;
  }
  return 0;
}

// Bounds are not tested again here; the reader that made the slot has done so for this record. The
// result is a view into `record` and must not outlive its bytes.
std::string_view slot_bytes(std::string_view record, const StringSlot& slot) {
  if (slot.count == 0) return {};  // its offset may point anywhere
  return record.substr(slot.string_at, std::size_t{slot.count} * unit_bytes(slot.units));
}

std::optional<StringSlot> emf_ext_text_out(std::string_view record, TextUnits units) {
  // EmrText at 36; its rectangle is left out when the options say ETO_NO_RECT, which some
  // writers set and still write the rectangle: the offsets decide between the two.
  constexpr std::uint32_t kText = 36;
  if (!fits(record.size(), kText, 20)) return std::nullopt;
  const bool no_rect = (get32(record, kText + 16) & kEtoNoRect) != 0;
  // Without a rectangle the advances' offset stands at 36 + 20 = 56; with one it stands 16 bytes
  // later, at 72. The second layout is also the fallback when the first does not fit.
  if (no_rect) {
    if (auto slot = emr_text_with(record, kText, kText + 20, units)) return slot;
  }
  return emr_text_with(record, kText, kText + 36, units);
}

std::optional<std::vector<StringSlot>> emf_poly_text_out(std::string_view record, TextUnits units,
                                                         std::uint32_t* prefix) {
  constexpr std::uint32_t kTexts = 40;
  constexpr std::uint32_t kTextBytes = 40;
  if (!fits(record.size(), 36, 4)) return std::nullopt;
  const std::uint32_t n = get32(record, 36);
  // This bounds `n` by the record's size before it is used for the 32-bit `fixed_end` and for the
  // reserve, where an arbitrary count could overflow or ask for huge memory.
  if (!fits(record.size(), kTexts, std::uint64_t{n} * kTextBytes)) return std::nullopt;
  const std::uint32_t fixed_end = kTexts + n * kTextBytes;
  std::vector<StringSlot> slots;
  slots.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t at = kTexts + i * kTextBytes;
    auto slot = emr_text_with(record, at, at + 36, units);
    // emr_text_with only keeps a string clear of its own entry, so it is tested again against the
    // end of the whole array. With three texts the array ends at 40 + 3 * 40 = 160: a string at
    // 100 passes the first text's own limit of 80 but lies in the second entry, and the record is
    // refused.
    if (!slot || !places_fit(record.size(), fixed_end, *slot, /*wmf=*/false)) return std::nullopt;
    slots.push_back(*slot);
  }
  if (prefix) *prefix = fixed_end;
  return slots;
}

std::optional<StringSlot> emf_small_text_out(std::string_view record) {
  if (!fits(record.size(), 8, 28)) return std::nullopt;
  const std::uint32_t options = get32(record, 20);
  StringSlot slot;
  slot.x = signed32(record, 8);
  slot.y = signed32(record, 12);
  slot.count_field = 16;
  slot.count = get32(record, 16);
  // This record stores no offset: the string follows the fixed fields at 36, or the 16-byte
  // rectangle at 52. No advances are stored either, so those fields of the slot keep their
  // defaults.
  slot.string_at = (options & kEtoNoRect) != 0 ? 36 : 52;
  slot.units = (options & kEtoSmallChars) != 0 ? TextUnits::kLatin1 : TextUnits::kUtf16;
  slot.glyph_indices = (options & kEtoGlyphIndex) != 0;
  const std::uint64_t bytes = std::uint64_t{slot.count} * unit_bytes(slot.units);
  if (!fits(record.size(), slot.string_at, bytes)) return std::nullopt;
  return slot;
}

std::optional<StringSlot> emf_description(std::string_view header) {
  if (header.size() < kEmfHeaderMin) return std::nullopt;
  StringSlot slot;
  slot.count_field = 60;
  slot.offset_field = 64;
  slot.count = get32(header, 60);
  slot.string_at = get32(header, 64);
  // The description may not start before kEmfHeaderMin, which keeps it off the count and offset
  // read above.
  if (!places_fit(header.size(), kEmfHeaderMin, slot, /*wmf=*/false)) return std::nullopt;
  return slot;
}

std::optional<StringSlot> plus_draw_string(std::string_view record) {
  constexpr std::uint32_t kString = 40;  // header, brush, format, length, layout rectangle
  if (record.size() < kString) return std::nullopt;
  StringSlot slot;
  slot.count_field = 20;
  slot.count = get32(record, 20);
  slot.string_at = kString;
  if (!fits(record.size(), kString, std::uint64_t{slot.count} * 2)) return std::nullopt;
  float x = 0, y = 0;
  // Copied rather than read through a float pointer, since the record's bytes need not be aligned.
  std::memcpy(&x, record.data() + 24, 4);
  std::memcpy(&y, record.data() + 28, 4);
  // Converting a float outside the range of int32 is undefined, so such a value becomes 0. NaN
  // fails both comparisons and becomes 0 as well; others lose their fraction, 12.75 giving 12.
  slot.x = static_cast<std::int32_t>(x > -2e9f && x < 2e9f ? x : 0);
  slot.y = static_cast<std::int32_t>(y > -2e9f && y < 2e9f ? y : 0);
  return slot;
}

std::optional<StringSlot> plus_draw_driver_string(std::string_view record) {
  constexpr std::uint32_t kGlyphs = 28;  // header, brush, options, matrix flag, glyph count
  if (record.size() < kGlyphs) return std::nullopt;
  StringSlot slot;
  slot.count_field = 24;
  slot.count = get32(record, 24);
  slot.string_at = kGlyphs;
  // Without the cmap lookup option the 16-bit values are glyph numbers of the font, not UTF-16
  // text.
  slot.glyph_indices = (get32(record, 16) & kDriverStringCmapLookup) == 0;
  slot.advances = Advances::kPoints;
  const std::uint64_t glyph_bytes = std::uint64_t{slot.count} * 2;
  const std::uint64_t matrix = get32(record, 20) != 0 ? 24 : 0;
  // Each glyph takes 2 bytes for its value and 8 for its position, and a matrix adds 24. Five
  // glyphs with a matrix need 28 + 10 + 40 + 24 = 102 bytes.
  if (!fits(record.size(), kGlyphs, glyph_bytes + std::uint64_t{slot.count} * 8 + matrix)) {
    return std::nullopt;
  }
  slot.dx_at = static_cast<std::uint32_t>(kGlyphs + glyph_bytes);
  // The first glyph's position stands for the whole string; with no glyphs there is no position to
  // read.
  if (slot.count > 0) {
    float x = 0, y = 0;
    std::memcpy(&x, record.data() + slot.dx_at, 4);
    std::memcpy(&y, record.data() + slot.dx_at + 4, 4);
    slot.x = static_cast<std::int32_t>(x > -2e9f && x < 2e9f ? x : 0);
    slot.y = static_cast<std::int32_t>(y > -2e9f && y < 2e9f ? y : 0);
  }
  return slot;
}

std::optional<StringSlot> wmf_text_out(std::string_view record) {
  if (record.size() < 8) return std::nullopt;
  StringSlot slot;
  slot.count_field = 6;
  slot.count = get16(record, 6);
  slot.string_at = 8;
  slot.units = TextUnits::kCodePage;
  // The string is padded to an even length, and the position follows the padding: 5 bytes take 6,
  // so y is at 14 and x at 16.
  const std::size_t padded = (slot.count + 1u) & ~1u;
  if (!fits(record.size(), 8, padded + 4)) return std::nullopt;
  slot.y = signed16(record, 8 + padded);
  slot.x = signed16(record, 10 + padded);
  return slot;
}

std::optional<StringSlot> wmf_ext_text_out(std::string_view record) {
  if (record.size() < 14) return std::nullopt;
  StringSlot slot;
  slot.y = signed16(record, 6);
  slot.x = signed16(record, 8);
  const std::int16_t count = signed16(record, 10);
  // Refused before the widening below, which would turn -1 into 4294967295.
  if (count < 0) return std::nullopt;
  slot.count_field = 10;
  slot.count = static_cast<std::uint32_t>(count);
  const std::uint32_t options = get16(record, 12);
  slot.glyph_indices = (options & kEtoGlyphIndex) != 0;
  // Either option means that an 8-byte rectangle stands between the options and the string.
  slot.string_at = (options & (kEtoOpaque | kEtoClipped)) != 0 ? 22 : 14;
  slot.units = TextUnits::kCodePage;
  const std::size_t padded = (slot.count + 1u) & ~1u;
  if (!fits(record.size(), slot.string_at, padded)) return std::nullopt;
  const std::size_t after = slot.string_at + padded;
  // No field says whether advances follow, so the space left decides: three bytes at 14 are padded
  // to 18, and advances are taken only if 6 more bytes remain. The check above keeps the
  // subtraction from wrapping.
  if (slot.count > 0 && record.size() - after >= std::size_t{slot.count} * 2) {
    slot.advances = Advances::kX;
    slot.dx_at = static_cast<std::uint32_t>(after);
  }
  return slot;
}

// An unlisted type gives false, and so does 14, the end record, although it lies inside the first
// range.
bool emf_holds_only_numbers(std::uint32_t type) {
  // 2-68: shapes, paths, clipping, state, objects' selection; 71-75: regions; 85-92: 16-bit
  // shapes; 98, 100, 101, 104, 109, 111, 115, 118, 120: modes, colour spaces by handle, the
  // pixel format, gradients, justification.
  if ((type >= 2 && type <= 68 && type != 14) || (type >= 71 && type <= 75) ||
      (type >= 85 && type <= 92)) {
    return true;
  }
  switch (type) {
    case 95:  // EXTCREATEPEN: a pattern pen's bitmap is pixels
    case 98:
    case 100:
    case 101:
    case 104:
    case 109:
    case 111:
    case 115:
    case 118:
    case 120:
      return true;
    default:
      return false;
  }
}

bool plus_holds_only_numbers(std::uint16_t type) {
  // 0x4001-0x403A but the comment (0x4003), the multi-format records (0x4005-0x4007), objects
  // (0x4008) and the strings (0x401C, 0x4036).
  if (type < 0x4001 || type > 0x403A) return false;
  // Both ends of the range 0x4005-0x4008 are left out, so 0x4004 and 0x4009 still count as
  // numbers.
  return type != 0x4003 && (type < 0x4005 || type > 0x4008) && type != 0x401C && type != 0x4036;
}

bool wmf_holds_only_numbers(std::uint16_t function) {
  // The binary search needs this table in ascending order; an entry added out of place could make
  // it miss others. The text records 0x0521 and 0x0A32 are absent and so give false.
  static constexpr std::uint16_t kNumbers[] = {
      0x0000, 0x001E, 0x0035, 0x0037, 0x00F7, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106,
      0x0107, 0x0108, 0x0127, 0x012A, 0x012B, 0x012C, 0x012D, 0x012E, 0x0139, 0x0142,
      0x014C, 0x01F0, 0x01F9, 0x0201, 0x0209, 0x020A, 0x020B, 0x020C, 0x020D, 0x020E,
      0x020F, 0x0211, 0x0213, 0x0214, 0x0220, 0x0228, 0x0231, 0x0234, 0x02FA, 0x02FB,
      0x02FC, 0x0324, 0x0325, 0x0410, 0x0412, 0x0415, 0x0416, 0x0418, 0x0419, 0x041B,
      0x041F, 0x0429, 0x0436, 0x0538, 0x0548, 0x061C, 0x061D, 0x06FF, 0x0817, 0x081A,
      0x0830, 0x0922, 0x0940, 0x0B23, 0x0B41, 0x0D33, 0x0F43};
  return std::binary_search(std::begin(kNumbers), std::end(kNumbers), function);
}

// The labels are string literals, so the pointer stays valid and is never null. char_bytes and
// is_single_byte_code_page compare these spellings, so a changed label must be changed there too.
const char* code_page_of_charset(unsigned charset) {
  switch (charset) {
    case 0:  // ANSI_CHARSET
    case 2:  // SYMBOL_CHARSET: the bytes pick a symbol font's glyphs
      return "windows-1252";
    case 77:
      return "macintosh";
    case 128:
      return "Shift_JIS";
    case 129:
      return "windows-949";
    case 136:
      return "Big5";
    case 161:
      return "windows-1253";
    case 162:
      return "windows-1254";
    case 163:
      return "windows-1258";
    case 177:
      return "windows-1255";
    case 178:
      return "windows-1256";
    case 186:
      return "windows-1257";
    case 204:
      return "windows-1251";
    case 222:
      return "windows-874";
    case 238:
      return "windows-1250";
    default:  // 134 GB2312_CHARSET (GBK), DEFAULT_CHARSET, OEM_CHARSET, any other
      return "GB18030";
  }
}

bool is_single_byte_code_page(const char* label) {
  // windows-949 is the one label with this prefix, among those given above, that has two-byte
  // characters.
  const std::string_view l(label);
  return (l.starts_with("windows-") && l != "windows-949") || l == "macintosh";
}

}  // namespace qr::metafile
