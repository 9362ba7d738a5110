#include "formats/check/tiff_metadata.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "base/utf16.h"

namespace qr {
namespace {

constexpr std::size_t kMaxDirectories = 32;

enum Tag : std::uint16_t {
  kSubIfds = 330,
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

class Tiff {
 public:
  Tiff(std::string_view b, bool le) : b_(b), le_(le) {}

  std::uint32_t u16(std::size_t at) const { return uint(at, 2); }
  std::uint32_t u32(std::size_t at) const { return uint(at, 4); }
  bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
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

// Hands on the values of one structure: each (offset, size) once, within the structure's size.
class ValueReader {
 public:
  ValueReader(const Tiff& t, std::string_view whole, const TiffValueVisitor& visit)
      : t_(t), whole_(whole), visit_(visit) {}

  bool stopped() const { return stopped_; }

  // One tag's value at `data`.
  void value(std::uint32_t tag, std::uint32_t type, std::size_t data, std::size_t size) {
    if (stopped_ || !seen_.insert({data, size}).second) return;
    if (given_ + size > whole_.size()) {
      // Only tags pointing into each other get here: the whole structure holds every value.
      (void)visit_(SegmentKind::kBinary, whole_);  // the last segment either way
      stopped_ = true;
      return;
    }
    given_ += size;
    stopped_ = !give(tag, type, t_.bytes(data, size));
  }

 private:
  bool give(std::uint32_t tag, std::uint32_t type, std::string_view value) {
    const auto add = [&](SegmentKind kind, std::string_view bytes) {
      return bytes.empty() || visit_(kind, bytes);
    };
    if (tag == kXmp) return add(SegmentKind::kXml, value);
    if (type == kAscii) return add(SegmentKind::kText, trim_nuls(value));
    if (tag >= kXpTitle && tag <= kXpSubject) {  // always UTF-16LE
      return add(SegmentKind::kText, *utf16_to_utf8(trim_nuls(value), Utf16Order::little_endian,
                                                    Utf16Errors::kReplace));
    }
    if (tag == kUserComment && value.size() >= 8) {
      const std::string_view code = value.substr(0, 8), text = trim_nuls(value.substr(8));
      if (code == std::string_view("ASCII\0\0\0", 8)) return add(SegmentKind::kText, text);
      if (code == std::string_view("UNICODE\0", 8)) {
        const Utf16Order order =
            t_.little_endian() ? Utf16Order::little_endian : Utf16Order::big_endian;
        return add(SegmentKind::kText, *utf16_to_utf8(text, order, Utf16Errors::kReplace));
      }
    }
    if (type == kByte || type == kUndefined) return add(SegmentKind::kBinary, value);
    return true;
  }

  const Tiff& t_;
  std::string_view whole_;
  const TiffValueVisitor& visit_;
  std::set<std::pair<std::size_t, std::size_t>> seen_;
  std::size_t given_ = 0;
  bool stopped_ = false;
};

bool is_pixel_tag(std::uint32_t tag) {
  // strips, tiles, JPEG tables, the thumbnail's offset and length
  return tag == 273 || tag == 279 || tag == 324 || tag == 325 || tag == 347 || tag == 513 ||
         tag == 514;
}

bool is_directory_tag(std::uint32_t tag) {
  return tag == kSubIfds || tag == kExifIfd || tag == kGpsIfd || tag == kInteropIfd;
}

// Reads one directory: its values into `values`, the directories it points to into `next`.
void read_directory(const Tiff& t, std::size_t at, ValueReader& values,
                    std::vector<std::uint32_t>& next) {
  if (!t.has(at, 2)) return;
  const std::size_t count = t.u16(at);
  if (!t.has(at + 2, count * 12 + 4)) return;
  for (std::size_t i = 0; i < count && !values.stopped(); ++i) {
    const std::size_t e = at + 2 + i * 12;
    const std::uint32_t tag = t.u16(e), type = t.u16(e + 2), n = t.u32(e + 4);
    const std::size_t unit = type_size(type);
    if (unit == 0 || n > (1u << 30) / unit || is_pixel_tag(tag)) continue;
    const std::size_t size = unit * n;
    const std::size_t data = size <= 4 ? e + 8 : t.u32(e + 8);
    if (!t.has(data, size)) continue;
    if (is_directory_tag(tag) && (type == kLong || type == kIfd)) {
      for (std::size_t k = 0; k < n && k < kMaxDirectories; ++k)
        next.push_back(t.u32(data + 4 * k));
      continue;
    }
    if (type == kShort || type == kLong) continue;  // numbers
    values.value(tag, type, data, size);
  }
  next.push_back(t.u32(at + 2 + count * 12));
}

}  // namespace

void visit_tiff_values(std::string_view tiff, const TiffValueVisitor& visit) {
  if (tiff.size() < 8) return;
  const bool le = tiff.starts_with("II");
  if (!le && !tiff.starts_with("MM")) return;
  const Tiff t(tiff, le);
  ValueReader values(t, tiff, visit);
  std::vector<std::uint32_t> pending = {t.u32(4)};
  std::set<std::uint32_t> seen;
  while (!pending.empty() && seen.size() < kMaxDirectories && !values.stopped()) {
    const std::uint32_t at = pending.back();
    pending.pop_back();
    if (at < 8 || !seen.insert(at).second) continue;
    read_directory(t, at, values, pending);
  }
}

}  // namespace qr
