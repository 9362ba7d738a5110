/*
 * Walks a metafile's records in order, copies the unchanged ones, builds anew those that hold a
 * changed text, and patches the totals in the file's header afterwards. Changes are grouped by the
 * offset of their record, and emf_record or wmf_record picks the builder for its type. A builder
 * parses the record again, copies the fixed part before the string, appends the new units and any
 * advances, and fills in counts, offsets and sizes once the lengths are known. The parse results
 * are used without a further check, so the same bytes must already have been read completely.
 * Making a blank metafile needs only the header.
 */
#include "formats/check/metafile_rewrite.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <map>

#include "base/utf16.h"
#include "formats/check/metafile_chars.h"
#include "formats/check/metafile_layout.h"

namespace qr {
namespace {

using namespace metafile;  // NOLINT: the format's names, written throughout this file

struct Advance {
  double x = 0;
  double y = 0;
};

// The changes of one record: its texts' slots by their index in the record (a PolyTextOut
// string) or their EMF+ record's offset, with the new text.
using RecordChanges = std::map<std::size_t, std::string>;

// Counts from the start of `b`, so it aligns a position within a record only while `b` holds that
// record alone.
void pad_to(std::string& b, std::size_t multiple) {
  while (b.size() % multiple != 0) b.push_back('\0');
}

// Infinities and NaNs become 0, so that one bad point cannot spread through the differences and
// averages taken later. The copy by memcpy is needed because a float in a record need not be
// aligned.
float get_float(std::string_view b, std::size_t at) {
  float f = 0;
  std::memcpy(&f, b.data() + at, 4);
  return std::isfinite(f) ? f : 0.0f;
}
void append_float(std::string& b, double v) {
  const float f = static_cast<float>(v);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  append32(b, bits);
}

// The advance of each unit of `slot`, as the record stores it; none when it stores none. Absolute
// points become the distance to the next one (the last repeats the one before it).
std::vector<Advance> unit_advances(std::string_view record, const StringSlot& slot, bool wmf) {
  // Kinds without advances give an empty vector, which the loop and the step for points below then
  // pass over.
  std::vector<Advance> out(slot.advances == Advances::kNone ? 0 : slot.count);
  for (std::size_t i = 0; i < out.size(); ++i) {
    switch (slot.advances) {
      case Advances::kNone:
        break;
      case Advances::kX:
        out[i].x = wmf ? static_cast<std::int16_t>(get16(record, slot.dx_at + 2 * i))
                       : static_cast<std::int32_t>(get32(record, slot.dx_at + 4 * i));
        break;
      case Advances::kXY:
        out[i].x = static_cast<std::int32_t>(get32(record, slot.dx_at + 8 * i));
        out[i].y = static_cast<std::int32_t>(get32(record, slot.dx_at + 8 * i + 4));
        break;
      case Advances::kPoints:
        out[i].x = get_float(record, slot.dx_at + 8 * i);
        out[i].y = get_float(record, slot.dx_at + 8 * i + 4);
        break;
    }
  }
  // Points at x = 10, 18, 30 become advances 8, 12, 12. Going forward matters: out[i + 1] must
  // still be an absolute point when out[i] is overwritten. A single point has no neighbour to
  // measure against and gets a zero advance.
  if (slot.advances == Advances::kPoints) {
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
      out[i] = {out[i + 1].x - out[i].x, out[i + 1].y - out[i].y};
    }
    if (!out.empty()) out.back() = out.size() > 1 ? out[out.size() - 2] : Advance{};
  }
  return out;
}

// A string made anew: its units as stored, their count, and one advance per unit when the old
// string had advances.
struct NewString {
  std::string bytes;
  std::uint32_t units = 0;
  std::vector<Advance> advances;
  Advance origin;  // the first point, for absolute points
};

// The advances of the new characters: those kept before and after the changed stretch keep
// theirs, each new one gets the average of the characters it replaces (of all, for an insertion).
std::vector<Advance> char_advances(const std::vector<StringChar>& old_chars,
                                   const std::vector<Advance>& old_adv,
                                   const std::vector<StringChar>& new_chars) {
  // Finds the changed stretch as what lies between the longest common start and the longest common
  // end. With advances 10, 12, 14, 16 for "abcd", the change to "aXd" keeps 10 and 16 and gives X
  // the average of 12 and 14, which is 13.
  std::size_t prefix = 0, suffix = 0;
  while (prefix < old_chars.size() && prefix < new_chars.size() &&
         old_chars[prefix].utf8 == new_chars[prefix].utf8) {
    ++prefix;
  }
  // The bounds leave out the prefix, so no character is counted at both ends: "aa" changed to "a"
  // gives prefix 1 and suffix 0, not 1 and 1.
  while (suffix < old_chars.size() - prefix && suffix < new_chars.size() - prefix &&
         old_chars[old_chars.size() - 1 - suffix].utf8 ==
             new_chars[new_chars.size() - 1 - suffix].utf8) {
    ++suffix;
  }
  const std::size_t old_mid_end = old_chars.size() - suffix;
  // No old character was replaced, so there is nothing local to average and the whole string is
  // used. Unchanged text lands here too, but then prefix and suffix cover every character and the
  // average goes unused.
  const bool insertion = old_mid_end == prefix;
  Advance sum;
  std::size_t n = 0;
  for (std::size_t i = insertion ? 0 : prefix; i < (insertion ? old_adv.size() : old_mid_end);
       ++i) {
    sum.x += old_adv[i].x;
    sum.y += old_adv[i].y;
    ++n;
  }
  // An old string without characters leaves n at 0; the new characters then get zero advances
  // instead of a division by zero.
  const Advance average = n == 0 ? Advance{} : Advance{sum.x / n, sum.y / n};
  std::vector<Advance> out(new_chars.size(), average);
  for (std::size_t i = 0; i < prefix; ++i) out[i] = old_adv[i];
  for (std::size_t k = 1; k <= suffix; ++k) out[out.size() - k] = old_adv[old_adv.size() - k];
  return out;
}

// Encodes `now` in `units`, which may differ from the slot's own units: the old string is still
// decoded as it was stored, and advances are matched by character, not by unit. None when
// encode_chars cannot encode the text.
std::optional<NewString> remade(std::string_view record, const StringSlot& slot,
                                const char* encoding, std::string_view now, TextUnits units,
                                bool wmf) {
  const auto new_chars = encode_chars(now, units, encoding);
  if (!new_chars) return std::nullopt;
  NewString out;
  for (const StringChar& c : *new_chars) {
    out.bytes += c.bytes;
    out.units += c.units;
  }
  if (slot.advances == Advances::kNone) return out;
  const auto old_chars = string_chars(slot_bytes(record, slot), slot.units, encoding);
  const std::vector<Advance> units_adv = unit_advances(record, slot, wmf);
  // Adds up the advances of all the units of a character, so that old and new strings compare even
  // when their characters take different numbers of units. A two-byte character with advances 12
  // and 0 counts as one advance of 12.
  std::vector<Advance> old_adv;
  std::size_t unit = 0;
  for (const StringChar& c : old_chars) {
    Advance a;
    for (std::uint32_t k = 0; k < c.units && unit < units_adv.size(); ++k, ++unit) {
      a.x += units_adv[unit].x;
      a.y += units_adv[unit].y;
    }
    old_adv.push_back(a);
  }
  const std::vector<Advance> adv = char_advances(old_chars, old_adv, *new_chars);
  for (std::size_t i = 0; i < new_chars->size(); ++i) {
    out.advances.push_back(adv[i]);
    // The first unit carries the whole advance and the character's other units get zero, which
    // keeps one advance per unit without widening the text.
    for (std::uint32_t k = 1; k < (*new_chars)[i].units; ++k) out.advances.push_back({});
  }
  if (slot.advances == Advances::kPoints) {
    out.origin = {get_float(record, slot.dx_at), get_float(record, slot.dx_at + 4)};
  }
  return out;
}

// Averages are seldom whole: 10, 11 and 11 give 10.67, written as 11. The clamp keeps the cast
// within the range of an i32.
std::int32_t rounded(double v) {
  return static_cast<std::int32_t>(std::clamp(std::lround(v), -2147483647L, 2147483647L));
}

void append_advances(std::string& out, const NewString& s, Advances kind, bool wmf) {
  // Used for points only: each is written before its advance is added, so origin 10 with advances
  // 8, 12, 12 gives back 10, 18, 30. The last advance leads to no further point.
  Advance at = s.origin;
  for (const Advance& a : s.advances) {
    switch (kind) {
      case Advances::kNone:
        return;
      case Advances::kX:
        if (wmf) {
          append16(out, static_cast<std::uint16_t>(std::clamp(rounded(a.x), -32768, 32767)));
        } else {
          append32(out, static_cast<std::uint32_t>(rounded(a.x)));
        }
        break;
      case Advances::kXY:
        append32(out, static_cast<std::uint32_t>(rounded(a.x)));
        append32(out, static_cast<std::uint32_t>(rounded(a.y)));
        break;
      case Advances::kPoints:
        append_float(out, at.x);
        append_float(out, at.y);
        at = {at.x + a.x, at.y + a.y};
        break;
    }
  }
}

// Appends the string and its advances after what `out` holds, and points the slot's fields at
// them (EMF records: offsets from the record's start, 32-bit counts).
bool append_emr_text(std::string& out, std::string_view record, const StringSlot& slot,
                     const char* encoding, std::string_view now) {
  // `out` must hold the new record from its very start, because its size serves as the string's
  // offset. The slot's fields lie in the fixed part copied from the old record, so they can be
  // filled in at their old positions.
  auto s = remade(record, slot, encoding, now, TextUnits::kUtf16, /*wmf=*/false);
  if (!s) return false;
  const std::size_t string_at = out.size();
  out += s->bytes;
  // An odd number of UTF-16 units ends halfway through a 4-byte step; the padding puts the
  // advances on a multiple of 4 and is not counted in the units.
  pad_to(out, 4);
  const std::size_t dx_at = s->advances.empty() ? 0 : out.size();
  append_advances(out, *s, slot.advances, /*wmf=*/false);
  put32(out, slot.count_field, s->units);
  put32(out, slot.offset_field, static_cast<std::uint32_t>(string_at));
  put32(out, slot.dx_field, static_cast<std::uint32_t>(dx_at));
  return true;
}

std::string decoded(std::string_view record, const StringSlot& slot, const char* encoding) {
  return joined_text(string_chars(slot_bytes(record, slot), slot.units, encoding));
}

// ExtTextOut and PolyTextOut, A or W, written as W.
std::optional<std::string> text_out_record(EmfType type, std::string_view record,
                                           const char* encoding, const RecordChanges& changes) {
  const bool poly = type == EmfType::kPolyTextOutA || type == EmfType::kPolyTextOutW;
  const bool wide = type == EmfType::kExtTextOutW || type == EmfType::kPolyTextOutW;
  const TextUnits units = wide ? TextUnits::kUtf16 : TextUnits::kCodePage;
  std::uint32_t prefix = 0;
  std::vector<StringSlot> slots;
  if (poly) {
    slots = *emf_poly_text_out(record, units, &prefix);
  } else {
    slots.push_back(*emf_ext_text_out(record, units));
    // The advances' offset is the last fixed field, with or without the rectangle before it, so
    // the new string can start right behind it.
    prefix = slots[0].dx_field + 4;
  }
  std::string out(record.substr(0, prefix));
  put32(out, 0, static_cast<std::uint32_t>(poly ? EmfType::kPolyTextOutW : EmfType::kExtTextOutW));
  // Unchanged strings are written again as well: their places shift when an earlier string changes
  // length, and those of an A record must become UTF-16 under the new type.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto change = changes.find(i);
    const std::string now =
        change != changes.end() ? change->second : decoded(record, slots[i], encoding);
    if (!append_emr_text(out, record, slots[i], encoding, now)) return std::nullopt;
  }
  put32(out, 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

// Tries one byte per character first if the record was stored so. When a character does not fit,
// the whole string goes to UTF-16 and the option bit is cleared with it, since a reader takes the
// unit size from that bit.
std::string small_text_out_record(std::string_view record, std::string_view now) {
  const StringSlot slot = *emf_small_text_out(record);
  std::string out(record.substr(0, slot.string_at));
  auto chars =
      slot.units == TextUnits::kLatin1 ? encode_chars(now, TextUnits::kLatin1, "") : std::nullopt;
  if (!chars) {
    chars = encode_chars(now, TextUnits::kUtf16, "");
    put32(out, 20, get32(out, 20) & ~kEtoSmallChars);
  }
  std::uint32_t units = 0;
  for (const StringChar& c : *chars) {
    out += c.bytes;
    units += c.units;
  }
  pad_to(out, 4);
  put32(out, slot.count_field, units);
  put32(out, 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

// The header with a new description; what follows the description moves by a multiple of four,
// and the pixel format's offset with it.
std::string header_record(std::string_view record, std::string_view now) {
  const StringSlot slot = *emf_description(record);
  const std::size_t old_bytes = std::size_t{slot.count} * 2;
  const std::size_t old_end = slot.string_at + old_bytes;
  std::string desc = utf8_to_utf16(now, Utf16Order::little_endian);
  // Counted before the padding, which is not part of the description. The padding gives the new
  // bytes the old length's remainder modulo 4: an old description of 10 bytes and a new one of 8
  // get two NULs, so what follows keeps its alignment.
  const std::uint32_t count = static_cast<std::uint32_t>(desc.size() / 2);
  while (desc.size() % 4 != old_bytes % 4) desc.push_back('\0');
  std::string out(record.substr(0, slot.string_at));
  out += desc;
  out += record.substr(old_end);
  // Signed, because a shorter description moves the rest of the header back.
  const std::int64_t delta =
      static_cast<std::int64_t>(out.size()) - static_cast<std::int64_t>(record.size());
  put32(out, slot.count_field, count);
  put32(out, 4, static_cast<std::uint32_t>(out.size()));
  // The pixel format descriptor (size at 88, offset at 92) of a header whose first extension is
  // there: the description then starts after it.
  const bool extended = slot.string_at >= kEmfHeaderExtended && record.size() >= kEmfHeaderExtended;
  // Moves the offset only when there is a pixel format and it lies behind the old description; one
  // placed before it has not moved.
  if (extended && get32(out, 88) != 0 && get32(out, 92) >= old_end) {
    put32(out, 92, static_cast<std::uint32_t>(get32(out, 92) + delta));
  }
  return out;
}

// Takes one EMF+ record, not the comment around it. Points follow the characters without padding,
// and the matrix (6 x f32, 24 bytes) follows the points, so it is fetched from behind the old
// count of points. The data size leaves out the 12-byte header but includes the final padding.
std::optional<std::string> plus_record(std::string_view plus, std::string_view now) {
  const auto type = static_cast<PlusType>(get16(plus, 0));
  const bool driver = type == PlusType::kDrawDriverString;
  const StringSlot slot = driver ? *plus_draw_driver_string(plus) : *plus_draw_string(plus);
  auto s = remade(plus, slot, "UTF-16LE", now, TextUnits::kUtf16, /*wmf=*/false);
  if (!s) return std::nullopt;
  std::string out(plus.substr(0, slot.string_at));
  out += s->bytes;
  if (driver) {
    append_advances(out, *s, Advances::kPoints, /*wmf=*/false);
    if (get32(plus, 20) != 0) out += plus.substr(slot.dx_at + std::size_t{slot.count} * 8, 24);
  }
  pad_to(out, 4);
  put32(out, slot.count_field, s->units);
  put32(out, 4, static_cast<std::uint32_t>(out.size()));
  put32(out, 8, static_cast<std::uint32_t>(out.size() - 12));
  return out;
}

std::optional<std::string> comment_record(std::string_view record, const RecordChanges& changes) {
  // Ends at the comment's data and not at the record, so the old padding is dropped and made anew
  // for the new length.
  const std::uint32_t data_end = 12 + get32(record, 8);
  std::string out;
  if (get32(record, 12) != kEmfPlusComment) {  // a group's description
    const std::size_t old_end = 40 + std::size_t{get32(record, 36)} * 2;
    const std::string desc = utf8_to_utf16(changes.begin()->second, Utf16Order::little_endian);
    out = std::string(record.substr(0, 40)) + desc +
          std::string(record.substr(old_end, data_end - old_end));
    put32(out, 36, static_cast<std::uint32_t>(desc.size() / 2));
  } else {
    out = std::string(record.substr(0, 16));
    // `pos` runs through the old record, since the changes are keyed by offsets there; `out` may
    // already be longer or shorter.
    for (std::size_t pos = 16; pos < data_end;) {
      const std::string_view plus = record.substr(pos, get32(record, pos + 4));
      const auto change = changes.find(pos);
      if (change == changes.end()) {
        out += plus;
      } else {
        auto now = plus_record(plus, change->second);
        if (!now) return std::nullopt;
        out += *now;
      }
      pos += plus.size();
    }
  }
  // Set before the padding, because a comment's data size leaves out the bytes that fill the
  // record up to a multiple of 4.
  put32(out, 8, static_cast<std::uint32_t>(out.size() - 12));
  pad_to(out, 4);
  put32(out, 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

// Only comments and the text-out records can hold several texts; a header or SmallTextOut has one,
// so its first change is its only one.
std::optional<std::string> emf_record(std::string_view record, const char* encoding,
                                      const RecordChanges& changes) {
  const auto type = static_cast<EmfType>(get32(record, 0));
  switch (type) {
    case EmfType::kHeader:
      return header_record(record, changes.begin()->second);
    case EmfType::kSmallTextOut:
      return small_text_out_record(record, changes.begin()->second);
    case EmfType::kComment:
      return comment_record(record, changes);
    default:
      return text_out_record(type, record, encoding, changes);
  }
}

std::optional<std::string> wmf_record(std::string_view record, const char* encoding,
                                      std::string_view now) {
  const bool ext = static_cast<WmfFunction>(get16(record, 4)) == WmfFunction::kExtTextOut;
  const StringSlot slot = ext ? *wmf_ext_text_out(record) : *wmf_text_out(record);
  auto s = remade(record, slot, encoding, now, TextUnits::kCodePage, /*wmf=*/true);
  // ExtTextOut keeps its byte count in a signed 16-bit field, so a longer string cannot be stated;
  // the same limit is applied to TextOut.
  if (!s || s->units > 0x7FFF) return std::nullopt;
  std::string out(record.substr(0, slot.string_at));
  out += s->bytes;
  pad_to(out, 2);
  if (ext) {
    append_advances(out, *s, slot.advances, /*wmf=*/true);
  } else {
    // Skips the old string with its padding byte: 5 bytes occupy 6.
    const std::size_t old_end = slot.string_at + ((slot.count + 1u) & ~1u);
    out += record.substr(old_end);  // the reference point, and whatever follows it
  }
  put16(out, slot.count_field, s->units);
  put32(out, 0, static_cast<std::uint32_t>(out.size() / 2));
  return out;
}

}  // namespace

std::optional<std::string> rewrite_metafile_text(std::string_view bytes,
                                                 const MetafileTextRead& read,
                                                 const std::vector<MetafileTextChange>& changes,
                                                 MetafileCaches caches) {
  assert(read.complete);
  // Keyed by the record's offset in `bytes`, then by the text's place inside the record, so that
  // several changes to one record are made in a single rebuild.
  std::map<std::size_t, RecordChanges> by_record;
  std::map<std::size_t, const char*> encodings;
  for (const MetafileTextChange& c : changes) {
    const MetafileText& t = read.texts[c.text];
    assert(t.rewritable);
    by_record[t.record][t.inner] = c.now;
    encodings[t.record] = t.encoding;
  }
  const bool emf = read.format == MetafileFormat::kEmf;
  // A placeable WMF has 22 more bytes before its ordinary header. They are copied unchanged, and
  // the sizes patched below do not count them.
  const std::size_t head = emf ? 0 : (bytes.starts_with("\xD7\xCD\xC6\x9A") ? 22 : 0);
  std::string out(bytes.substr(0, emf ? 0 : head + kWmfHeaderBytes));
  std::uint32_t largest = 0;
  std::uint32_t left_out = 0;
  std::size_t at = out.size();
  for (bool last = false; !last;) {
    const std::size_t size = emf ? get32(bytes, at + 4) : std::size_t{get32(bytes, at)} * 2;
    assert(size > 0 && at + size <= read.end);
    // Holds in builds without asserts too: a size of 0 would keep the loop on the same record for
    // ever, and one past the end would read beyond the metafile.
    if (size == 0 || size > read.end - at) return std::nullopt;  // not the complete reading
    const std::string_view record = bytes.substr(at, size);
    // Taken before a record can be skipped or rebuilt, so the loop ends after the end-of-file
    // record in either case.
    last = emf ? get32(record, 0) == static_cast<std::uint32_t>(EmfType::kEof)
               : get16(record, 4) == static_cast<std::uint16_t>(WmfFunction::kEof);
    if (caches == MetafileCaches::kLeaveOut &&
        std::find(read.cache_records.begin(), read.cache_records.end(), at) !=
            read.cache_records.end()) {
      ++left_out;
      at += size;
      continue;
    }
    std::optional<std::string> now;
    if (auto it = by_record.find(at); it != by_record.end()) {
      now = emf ? emf_record(record, encodings[at], it->second)
                : wmf_record(record, encodings[at], it->second.begin()->second);
      if (!now) return std::nullopt;
    }
    const std::string_view written = now ? std::string_view(*now) : record;
    out += written;
    // In 16-bit words, as the WMF header states it. It is measured on the records as written, so
    // it also shrinks when the largest one got shorter.
    largest = std::max(largest, static_cast<std::uint32_t>(written.size() / 2));
    at += size;
  }
  out += bytes.substr(at, read.end - at);  // what a writer left between the last record and the end
  // Totals come after the loop, when the length is final, and before the bytes past the metafile's
  // end are appended, so those are not counted.
  if (emf) {
    put32(out, 48, static_cast<std::uint32_t>(out.size()));
    put32(out, 52, get32(out, 52) - left_out);
  } else {
    put32(out, head + 6, static_cast<std::uint32_t>((out.size() - head) / 2));
    put32(out, head + 12, largest);
  }
  out += bytes.substr(read.end);
  return out;
}

// Keeps the start of the old header, with its bounds and frame, and follows it with an end-of-file
// record only. For EMF that makes 88 + 20 = 108 bytes and two records; cutting the header to 88
// bytes drops its extensions and description, so the fields that point to them are cleared.
std::string blank_metafile(std::string_view bytes) {
  assert(looks_like_metafile(bytes));
  std::string out;
  if (get32(bytes, 0) == 1 && bytes.substr(40, 4) == " EMF") {
    out = std::string(bytes.substr(0, kEmfHeaderMin));
    put32(out, 4, kEmfHeaderMin);
    put32(out, 48, kEmfHeaderMin + 20);
    put32(out, 52, 2);  // the header and the end-of-file record
    put16(out, 56, 1);  // the handle table's reserved first entry
    put16(out, 58, 0);
    for (std::size_t field = 60; field < 72; field += 4) put32(out, field, 0);  // no text, palette
    append32(out, static_cast<std::uint32_t>(EmfType::kEof));
    append32(out, 20);
    append32(out, 0);   // no palette entries
    append32(out, 16);  // where they would start
    append32(out, 20);  // the record's size again
    return out;
  }
  const std::size_t head = bytes.starts_with("\xD7\xCD\xC6\x9A") ? kWmfPlaceableBytes : 0;
  out = std::string(bytes.substr(0, head + kWmfHeaderBytes));
  // Sizes in 16-bit words: 9 for the header and 3 for the end-of-file record, which is therefore
  // also the largest record.
  put32(out, head + 6, 9 + 3);
  put16(out, head + 10, 0);  // no objects
  put32(out, head + 12, 3);
  put16(out, head + 16, 0);
  append32(out, 3);
  append16(out, static_cast<std::uint16_t>(WmfFunction::kEof));
  return out;
}

}  // namespace qr
