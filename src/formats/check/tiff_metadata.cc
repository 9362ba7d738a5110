#include "formats/check/tiff_metadata.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/utf16.h"

namespace qr {
namespace {

enum Tag : std::uint16_t {
  kStripOffsets = 273,
  kStripByteCounts = 279,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kJpegTables = 347,
  kThumbnailOffset = 513,
  kThumbnailLength = 514,
  kXmp = 700,
  kExifIfd = 34665,
  kGpsIfd = 34853,
  kUserComment = 37510,
  kInteropIfd = 40965,
  kXpTitle = 40091,
  kXpSubject = 40095,
};

enum FieldType : std::uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kUndefined = 7,
  kIfd = 13,
};

constexpr std::size_t kEntryBytes = 12;
// The stretches of one structure kept to find what none covers (16 MiB of positions).
constexpr std::size_t kMaxStretches = 1u << 20;

class Tiff {
 public:
  Tiff(std::string_view b, bool le) : b_(b), le_(le) {}

  std::uint32_t u16(std::size_t at) const { return uint(at, 2); }
  std::uint32_t u32(std::size_t at) const { return uint(at, 4); }
  bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  std::size_t size() const { return b_.size(); }
  std::string_view bytes(std::size_t at, std::size_t n) const { return b_.substr(at, n); }
  bool little_endian() const { return le_; }

 private:
  std::uint32_t uint(std::size_t at, std::size_t width) const {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < width; ++k) {
      v = v << 8 | static_cast<unsigned char>(b_[at + (le_ ? width - 1 - k : k)]);
    }
    return v;
  }

  std::string_view b_;
  bool le_;
};

std::size_t type_size(std::uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

std::string_view trim_nuls(std::string_view s) {
  while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
  return s;
}

bool is_directory_tag(std::uint32_t tag) {
  return tag == kSubIfds || tag == kExifIfd || tag == kGpsIfd || tag == kInteropIfd;
}

// Pixel data is found through a pair of tags: where each piece lies, and how long it is.
enum class PixelData { kStrips, kTiles, kThumbnail, kNone };
constexpr std::size_t kPixelDataKinds = 3;

PixelData pixel_offsets_of(std::uint32_t tag) {
  switch (tag) {
    case kStripOffsets:
      return PixelData::kStrips;
    case kTileOffsets:
      return PixelData::kTiles;
    case kThumbnailOffset:
      return PixelData::kThumbnail;
    default:
      return PixelData::kNone;
  }
}

PixelData pixel_lengths_of(std::uint32_t tag) {
  switch (tag) {
    case kStripByteCounts:
      return PixelData::kStrips;
    case kTileByteCounts:
      return PixelData::kTiles;
    case kThumbnailLength:
      return PixelData::kThumbnail;
    default:
      return PixelData::kNone;
  }
}

// One tag of a directory, its value located.
struct Field {
  std::uint32_t tag = 0;
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  std::size_t data = 0;  // where the value lies: inside the entry when four bytes or fewer
  std::size_t size = 0;
};

// The first pixel-data tags of one directory (a tag appears once in a directory).
struct PixelFields {
  std::optional<Field> offsets[kPixelDataKinds];
  std::optional<Field> lengths[kPixelDataKinds];

  void note(const Field& f) {
    if (const PixelData kind = pixel_offsets_of(f.tag); kind != PixelData::kNone) {
      auto& slot = offsets[static_cast<std::size_t>(kind)];
      if (!slot) slot = f;
    }
    if (const PixelData kind = pixel_lengths_of(f.tag); kind != PixelData::kNone) {
      auto& slot = lengths[static_cast<std::size_t>(kind)];
      if (!slot) slot = f;
    }
  }
};

// The k-th number of a pixel-data tag.
std::uint32_t number(const Tiff& t, const Field& f, std::size_t k) {
  return f.type == kShort ? t.u16(f.data + 2 * k) : t.u32(f.data + 4 * k);
}

// Follows one structure: its directories, what they point to, and the stretches they account
// for, so that the rest is handed on as stored.
class TiffReader {
 public:
  TiffReader(const Tiff& t, std::string_view whole, const TiffValueVisitor& visit)
      : t_(t), whole_(whole), visit_(visit) {}

  void read(std::uint32_t first) {
    cover(0, 8);
    std::vector<std::uint32_t> pending = {first};
    std::set<std::uint32_t> seen;
    while (!pending.empty() && !done_) {
      const std::uint32_t at = pending.back();
      pending.pop_back();
      if (at < 8 || !t_.has(at, 2) || !seen.insert(at).second) continue;
      if (seen.size() > kMaxTiffDirectories) return give_whole();
      directory(at, pending);
      if (pending.size() > kMaxTiffDirectories) return give_whole();
    }
    if (!done_) give_uncovered();
  }

 private:
  // Reads the entries of the directory at `at` that lie within the bytes, and its next-offset
  // when it is there.
  void directory(std::size_t at, std::vector<std::uint32_t>& next) {
    const std::size_t count = t_.u16(at);
    const std::size_t fit = std::min(count, (t_.size() - at - 2) / kEntryBytes);
    const std::size_t end = at + 2 + fit * kEntryBytes;
    const bool has_next = fit == count && t_.has(end, 4);
    const std::size_t span = end - at + (has_next ? 4 : 0);
    // Distinct directories of one structure do not overlap: more than its size of them means
    // directories pointing into each other, which would be read over and over.
    directory_bytes_ += span;
    if (directory_bytes_ > t_.size()) return give_whole();
    cover(at, span);
    PixelFields pixels;
    for (std::size_t i = 0; i < fit && !done_; ++i) {
      const std::size_t e = at + 2 + i * kEntryBytes;
      Field f{t_.u16(e), t_.u16(e + 2), t_.u32(e + 4), 0, 0};
      const std::size_t unit = type_size(f.type);
      if (unit == 0 || f.count > (1u << 30) / unit) continue;
      f.size = unit * f.count;
      f.data = f.size <= 4 ? e + 8 : t_.u32(e + 8);
      if (!t_.has(f.data, f.size)) continue;  // points past the end: nothing there to read
      if (f.size > 4) cover(f.data, f.size);
      pixels.note(f);
      if (is_directory_tag(f.tag) && (f.type == kLong || f.type == kIfd)) {
        for (std::size_t k = 0; k < f.count; ++k) next.push_back(t_.u32(f.data + 4 * k));
        continue;
      }
      value(f);
    }
    cover_pixels(pixels);
    if (has_next) next.push_back(t_.u32(end));
  }

  // Strips, tiles and the thumbnail are pixels: accounted for, never searched.
  void cover_pixels(const PixelFields& pixels) {
    for (std::size_t kind = 0; kind < kPixelDataKinds && !done_; ++kind) {
      const auto& at = pixels.offsets[kind];
      const auto& size = pixels.lengths[kind];
      if (!at || !size || (at->type != kShort && at->type != kLong) ||
          (size->type != kShort && size->type != kLong)) {
        continue;
      }
      for (std::size_t k = 0; k < std::min(at->count, size->count) && !done_; ++k) {
        const std::size_t start = number(t_, *at, k);
        if (start < t_.size())
          cover(start, std::min<std::size_t>(number(t_, *size, k), t_.size() - start));
      }
    }
  }

  void value(const Field& f) {
    const std::string_view v = t_.bytes(f.data, f.size);
    if (f.tag == kXmp) return give(SegmentKind::kXml, v);
    if (f.type == kAscii) return give(SegmentKind::kText, trim_nuls(v));
    if (f.tag >= kXpTitle && f.tag <= kXpSubject) {  // always UTF-16LE
      return give(SegmentKind::kText,
                  *utf16_to_utf8(trim_nuls(v), Utf16Order::little_endian, Utf16Errors::kReplace));
    }
    if (f.tag == kUserComment && v.size() >= 8) {
      const std::string_view code = v.substr(0, 8), text = trim_nuls(v.substr(8));
      if (code == std::string_view("ASCII\0\0\0", 8)) return give(SegmentKind::kText, text);
      if (code == std::string_view("UNICODE\0", 8)) {
        const Utf16Order order =
            t_.little_endian() ? Utf16Order::little_endian : Utf16Order::big_endian;
        return give(SegmentKind::kText, *utf16_to_utf8(text, order, Utf16Errors::kReplace));
      }
    }
    if (f.tag == kJpegTables) return;  // the pixels' own tables
    if (f.type == kByte || f.type == kUndefined) give(SegmentKind::kBinary, v);
  }

  // Hands on one value, each (position, size) once.
  void give(SegmentKind kind, std::string_view bytes) {
    if (done_ || bytes.empty()) return;
    const auto key = std::pair(bytes.data(), bytes.size());
    if (!is_inside(bytes) || given_values_.insert(key).second) {
      // Only tags pointing into each other get past the structure's size: the whole holds every
      // value.
      given_ += bytes.size();
      if (given_ > whole_.size()) return give_whole();
      done_ = !visit_(kind, bytes);
    }
  }

  bool is_inside(std::string_view bytes) const {
    return bytes.data() >= whole_.data() && bytes.data() < whole_.data() + whole_.size();
  }

  void give_whole() {
    if (done_) return;
    done_ = true;
    (void)visit_(SegmentKind::kBinary, whole_);  // the last segment either way
  }

  void cover(std::size_t at, std::size_t n) {
    if (n == 0) return;
    // More stretches than a real picture's strips and values would be kept at a cost out of
    // proportion: the structure is then handed on whole.
    if (covered_.size() >= kMaxStretches) return give_whole();
    covered_.emplace_back(at, at + n);
  }

  // The stretches no directory, value or pixel data covers, as stored.
  void give_uncovered() {
    std::sort(covered_.begin(), covered_.end());
    std::size_t from = 0;
    for (const auto& [start, end] : covered_) {
      if (done_) return;
      if (start > from) done_ = !visit_(SegmentKind::kBinary, whole_.substr(from, start - from));
      from = std::max(from, end);
    }
    if (!done_ && from < whole_.size()) (void)visit_(SegmentKind::kBinary, whole_.substr(from));
  }

  const Tiff& t_;
  std::string_view whole_;
  const TiffValueVisitor& visit_;
  std::vector<std::pair<std::size_t, std::size_t>> covered_;
  std::set<std::pair<const char*, std::size_t>> given_values_;
  std::size_t directory_bytes_ = 0;
  std::size_t given_ = 0;
  bool done_ = false;
};

}  // namespace

void visit_tiff_values(std::string_view tiff, const TiffValueVisitor& visit) {
  const bool le = tiff.starts_with("II");
  if (tiff.size() < 8 || (!le && !tiff.starts_with("MM"))) {
    // Not a structure that can be followed: a cut or damaged EXIF block is still stored bytes.
    if (!tiff.empty()) (void)visit(SegmentKind::kBinary, tiff);
    return;
  }
  const Tiff t(tiff, le);
  TiffReader reader(t, tiff, visit);
  reader.read(t.u32(4));
}

}  // namespace qr
