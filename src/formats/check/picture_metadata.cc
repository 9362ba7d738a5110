#include "formats/check/picture_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/check/tiff_metadata.h"

namespace qr {
namespace {

std::uint32_t be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<unsigned char>(b[at + 3]);
}

std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<unsigned char>(b[at]);
}

unsigned byte_at(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }

std::uint32_t le16(std::string_view b, std::size_t at) {
  return byte_at(b, at) | byte_at(b, at + 1) << 8;
}

// What a program appended after a picture's end.
constexpr std::string_view kAppended = "图片末尾附加数据";
// Bytes where the structure says something else must stand, handed on as stored.
constexpr std::string_view kUnparsed = "无法解析的数据";
constexpr std::string_view kXmpLabel = "XMP 元数据";

// Whether compressed text that cannot be inflated to its end is left unread (its type says it is
// zlib data), or was only taken for zlib data by its first bytes and is searched as stored.
enum class Compression { kDeclared, kGuessed };

// Hands each segment to the visitor as it is found, and inflates compressed text within the
// picture's budget.
class Segments {
 public:
  Segments(std::size_t budget, const PictureSegmentVisitor& visit)
      : budget_(budget), visit_(visit) {}

  bool stopped() const { return stopped_; }
  const PictureRead& result() const { return read_; }

  void add(SegmentKind kind, std::string_view label, std::string_view bytes) {
    if (stopped_ || bytes.empty()) return;
    stopped_ = !visit_({kind, label, bytes});
  }

  // zlib data inflated, within what is left of the budget. A stream cut short gives what its bytes
  // hold; bytes after its end are handed on as stored; a damaged stream gives what was inflated
  // before the damage, and when its compression is declared, the reading says it left it unread.
  std::string inflate(std::string_view data, std::string_view label, Compression compression) {
    std::string out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
      leave_unread(PictureUnread::kDamaged, label);
      return out;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[16384];
    while (true) {
      assert(read_.inflated + out.size() <= budget_);
      const std::size_t room = budget_ - read_.inflated - out.size();
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = static_cast<uInt>(std::min(sizeof buffer, room + 1));
      const std::size_t offered = z.avail_out;
      const int rc = ::inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = offered - z.avail_out;
      if (produced > room) {
        out.append(buffer, room);
        leave_unread(PictureUnread::kPastBudget, label);
        break;
      }
      out.append(buffer, produced);
      if (rc == Z_STREAM_END) {
        add(SegmentKind::kBinary, label, data.substr(data.size() - z.avail_in));
        break;
      }
      if (rc == Z_OK) continue;
      if (rc == Z_BUF_ERROR) break;  // no progress: the stream is cut short, every byte read
      if (compression == Compression::kDeclared) leave_unread(PictureUnread::kDamaged, label);
      break;
    }
    inflateEnd(&z);
    read_.inflated += out.size();
    return out;
  }

 private:
  void leave_unread(PictureUnread why, std::string_view label) {
    if (read_.unread != PictureUnread::kNothing) return;  // the first reason names the part
    read_.unread = why;
    read_.unread_label = std::string(label);
  }

  std::size_t budget_;
  const PictureSegmentVisitor& visit_;
  PictureRead read_;
  bool stopped_ = false;
};

void add_tiff(std::string_view tiff, std::string_view label, Segments& out) {
  visit_tiff_values(tiff, [&](SegmentKind kind, std::string_view bytes) {
    out.add(kind, label, bytes);
    return !out.stopped();
  });
}

// "keyword\0rest": the keyword and what follows its terminator (empty when there is none).
std::pair<std::string_view, std::string_view> split_at_nul(std::string_view data) {
  const std::size_t nul = data.find('\0');
  if (nul == std::string_view::npos) return {data, {}};
  return {data.substr(0, nul), data.substr(nul + 1)};
}

constexpr std::string_view kPngText = "PNG 文本块";

// A text chunk's keyword and text are searched as one text, so a match cannot join them.
void add_keyed(std::string_view keyword, std::string_view text, Segments& out) {
  out.add(SegmentKind::kText, kPngText, std::string(keyword) + '\n' + std::string(text));
}

void png_international_text(std::string_view keyword, std::string_view rest, Segments& out) {
  if (rest.size() < 2) return out.add(SegmentKind::kText, kPngText, keyword);
  const bool compressed = rest[0] != 0;
  const auto [language, after_language] = split_at_nul(rest.substr(2));
  const auto [translated, text] = split_at_nul(after_language);
  const bool xmp = keyword == "XML:com.adobe.xmp";
  const std::string_view label = xmp ? kXmpLabel : kPngText;
  const std::string inflated =
      compressed ? out.inflate(text, label, Compression::kDeclared) : std::string();
  const std::string_view body = compressed ? std::string_view(inflated) : text;
  if (xmp) {
    out.add(SegmentKind::kXml, label, body);
  } else {
    add_keyed(keyword, std::string(translated) + '\n' + std::string(body), out);
  }
  (void)language;  // a language tag, never a name
}

// zlib's two header bytes: deflate with a window of at most 32 KiB, and the check that makes the
// pair a multiple of 31.
bool looks_like_zlib(std::string_view d) {
  if (d.size() < 2) return false;
  const unsigned cmf = byte_at(d, 0), flg = byte_at(d, 1);
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf << 8 | flg) % 31 == 0;
}

void png_text_chunk(std::string_view type, std::string_view data, Segments& out) {
  const auto [keyword, rest] = split_at_nul(data);
  if (type == "tEXt") {
    add_keyed(keyword, rest, out);
  } else if (type == "zTXt") {
    const std::string text = rest.empty()
                                 ? std::string()
                                 : out.inflate(rest.substr(1), kPngText, Compression::kDeclared);
    add_keyed(keyword, text, out);
  } else if (type == "iTXt") {
    png_international_text(keyword, rest, out);
  } else if (type == "iCCP") {
    out.add(SegmentKind::kText, kPngText, keyword);  // the profile's name
    // The profile: its descriptions and copyright are text, stored compressed.
    if (!rest.empty()) {
      const std::string profile =
          out.inflate(rest.substr(1), "PNG 数据块 iCCP", Compression::kDeclared);
      out.add(SegmentKind::kBinary, "PNG 数据块 iCCP", profile);
    }
  }
}

bool is_png_pixel_or_layout(std::string_view type) {
  for (const std::string_view t :
       {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA", "sBIT", "sRGB", "bKGD",
        "hIST", "pHYs", "sPLT", "tIME", "acTL", "fcTL", "fdAT", "cICP", "mDCv", "cLLi"}) {
    if (type == t) return true;
  }
  return false;
}

// A chunk no standard names (a program's own): searched as stored, and inflated as well when it
// opens as zlib data, since some programs keep their text compressed there.
void png_other_chunk(std::string_view type, std::string_view data, Segments& out) {
  const std::string label = "PNG 数据块 " + std::string(type);
  out.add(SegmentKind::kBinary, label, data);
  if (looks_like_zlib(data)) {
    out.add(SegmentKind::kBinary, label, out.inflate(data, label, Compression::kGuessed));
  }
}

void png_chunk(std::string_view type, std::string_view data, Segments& out) {
  if (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "iCCP") {
    png_text_chunk(type, data, out);
  } else if (type == "eXIf") {
    add_tiff(data, "EXIF 元数据", out);
  } else if (!is_png_pixel_or_layout(type)) {
    png_other_chunk(type, data, out);
  }
}

// A chunk whose length runs past the end is read as far as its bytes go, as its type says; what
// follows IEND, or bytes too few for a chunk's header, are handed on as stored.
void png_metadata(std::string_view b, Segments& out) {
  std::size_t pos = 8;
  while (pos + 8 <= b.size() && !out.stopped()) {
    const std::uint32_t len = be32(b, pos);
    const std::string_view type = b.substr(pos + 4, 4);
    const bool cut = len > b.size() - pos - 8;
    const std::string_view data = b.substr(pos + 8, cut ? b.size() - pos - 8 : len);
    pos = std::min(b.size(), pos + 12 + data.size());  // its CRC may be missing
    if (type == "IEND") return out.add(SegmentKind::kBinary, kAppended, b.substr(pos));
    png_chunk(type, data, out);
    if (cut) return;
  }
  out.add(SegmentKind::kBinary, kAppended, b.substr(pos));
}

// The position of the next marker after a scan's entropy-coded data starting at `pos`: an 0xFF
// followed by neither 0x00 (a stuffed byte) nor a restart marker.
std::size_t skip_scan(std::string_view b, std::size_t pos) {
  for (; pos + 1 < b.size(); ++pos) {
    if (byte_at(b, pos) != 0xFF) continue;
    const unsigned next = byte_at(b, pos + 1);
    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) return pos;
  }
  return b.size();
}

// One piece of an extended XMP packet, which a JPEG splits over APP1 segments of 64 KiB.
struct XmpPiece {
  std::string_view guid;  // the packet's, 32 hex digits
  std::uint32_t length;   // of the whole packet
  std::uint32_t offset;   // of this piece in it
  std::string_view bytes;
};

// The bytes of `s` without a character cut at either end: a piece of a packet split anywhere.
std::string_view whole_characters(std::string_view s) {
  for (int k = 0; k < 3 && !s.empty() && (byte_at(s, 0) & 0xC0) == 0x80; ++k) s.remove_prefix(1);
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const unsigned c = byte_at(s, s.size() - back);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (need > back) s.remove_suffix(back);
    break;
  }
  return s;
}

// The pieces of one packet (one GUID, ordered by offset) put together: the whole packet, read as
// XML, when they make it up exactly; else each stretch that is there, as text and as stored, since
// a missing piece leaves a partial reading.
void xmp_packet(std::span<const XmpPiece> pieces, Segments& out) {
  struct Stretch {
    std::size_t offset;
    std::string bytes;
  };
  std::vector<Stretch> stretches;
  bool agree = true;
  for (const XmpPiece& p : pieces) {
    agree = agree && p.length == pieces.front().length;
    if (!stretches.empty()) {
      Stretch& last = stretches.back();
      const std::size_t end = last.offset + last.bytes.size();
      if (p.offset == end) {
        last.bytes += p.bytes;
        continue;
      }
      if (p.offset >= last.offset && p.offset + p.bytes.size() <= end &&
          std::string_view(last.bytes).substr(p.offset - last.offset, p.bytes.size()) == p.bytes) {
        continue;  // the same piece again
      }
    }
    stretches.push_back({p.offset, std::string(p.bytes)});
  }
  if (agree && stretches.size() == 1 && stretches[0].offset == 0 &&
      stretches[0].bytes.size() == pieces.front().length) {
    return out.add(SegmentKind::kXml, kXmpLabel, stretches[0].bytes);
  }
  for (const Stretch& s : stretches) {
    out.add(SegmentKind::kText, kXmpLabel, whole_characters(s.bytes));
    out.add(SegmentKind::kBinary, kXmpLabel, s.bytes);
  }
}

void extended_xmp(std::vector<XmpPiece>& pieces, Segments& out) {
  std::stable_sort(pieces.begin(), pieces.end(), [](const XmpPiece& a, const XmpPiece& b) {
    return a.guid != b.guid ? a.guid < b.guid : a.offset < b.offset;
  });
  for (std::size_t from = 0; from < pieces.size() && !out.stopped();) {
    std::size_t to = from + 1;
    while (to < pieces.size() && pieces[to].guid == pieces[from].guid) ++to;
    xmp_packet(std::span<const XmpPiece>(pieces).subspan(from, to - from), out);
    from = to;
  }
}

void jpeg_segment(unsigned marker, std::string_view payload, std::vector<XmpPiece>& pieces,
                  Segments& out) {
  constexpr std::string_view kExif("Exif\0\0", 6);
  constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
  constexpr std::string_view kXmpExtension("http://ns.adobe.com/xmp/extension/\0", 35);
  constexpr std::size_t kPieceHeader = kXmpExtension.size() + 32 + 4 + 4;
  if (marker == 0xFE) return out.add(SegmentKind::kText, "JPEG 注释", payload);
  if (marker == 0xE1 && payload.starts_with(kExif)) {
    return add_tiff(payload.substr(kExif.size()), "EXIF 元数据", out);
  }
  if (marker == 0xE1 && payload.starts_with(kXmp)) {
    return out.add(SegmentKind::kXml, kXmpLabel, payload.substr(kXmp.size()));
  }
  if (marker == 0xE1 && payload.starts_with(kXmpExtension)) {
    if (payload.size() < kPieceHeader) return out.add(SegmentKind::kBinary, kXmpLabel, payload);
    const std::size_t at = kXmpExtension.size();
    pieces.push_back({payload.substr(at, 32), be32(payload, at + 32), be32(payload, at + 36),
                      payload.substr(kPieceHeader)});
    return;
  }
  out.add(SegmentKind::kBinary, "JPEG 元数据段", payload);
}

// Segments are read up to the end of the picture; a segment cut short is read as far as its bytes
// go. Bytes where a marker must stand are skipped up to the next one, as decoders do, and handed
// on as stored.
void jpeg_metadata(std::string_view b, Segments& out) {
  std::vector<XmpPiece> pieces;
  std::optional<std::string_view> appended;
  std::size_t pos = 2;
  while (pos < b.size() && !out.stopped()) {
    if (byte_at(b, pos) != 0xFF) {
      const std::size_t next = std::min(b.find('\xFF', pos), b.size());
      out.add(SegmentKind::kBinary, kUnparsed, b.substr(pos, next - pos));
      pos = next;
      continue;
    }
    if (pos + 1 >= b.size()) break;
    const unsigned marker = byte_at(b, pos + 1);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD9) {
      appended = b.substr(pos + 2);
      break;
    }
    if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
      pos += 2;
      continue;
    }
    const std::size_t len =
        pos + 4 <= b.size() ? (byte_at(b, pos + 2) << 8 | byte_at(b, pos + 3)) : 0;
    if (len < 2) {
      out.add(SegmentKind::kBinary, kUnparsed, b.substr(pos));
      break;
    }
    const std::size_t end = std::min(b.size(), pos + 2 + len);
    const std::string_view payload = b.substr(pos + 4, end - pos - 4);
    pos = end;
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
      jpeg_segment(marker, payload, pieces, out);
    }
    if (marker == 0xDA) pos = skip_scan(b, pos);
  }
  if (!out.stopped()) extended_xmp(pieces, out);
  if (appended) out.add(SegmentKind::kBinary, kAppended, *appended);
}

// The data of GIF sub-blocks starting at `pos` (each a length byte and that many bytes, up to an
// empty one); `pos` ends after the terminator. A block cut short gives the bytes it has. `raw`
// keeps the length bytes: an XMP packet in a GIF is stored so that its own bytes serve as the
// lengths.
std::string gif_sub_blocks(std::string_view b, std::size_t& pos, bool raw) {
  std::string data;
  const std::size_t start = pos;
  while (pos < b.size()) {
    const std::size_t n = byte_at(b, pos);
    if (n == 0) {
      ++pos;
      break;
    }
    const std::size_t end = std::min(b.size(), pos + 1 + n);
    if (!raw) data.append(b.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  return raw ? std::string(b.substr(start, pos - start)) : data;
}

// Past the image's pixels, kept nowhere.
void skip_sub_blocks(std::string_view b, std::size_t& pos) {
  while (pos < b.size()) {
    const std::size_t n = byte_at(b, pos);
    pos += 1 + n;
    if (n == 0) break;
  }
  pos = std::min(pos, b.size());
}

// Graphic control extensions hold numbers; every other extension's data is searched, text ones as
// text, the rest as stored.
void gif_extension(std::string_view b, std::size_t& pos, Segments& out) {
  const unsigned label = byte_at(b, pos);
  ++pos;
  if (label == 0xF9) return skip_sub_blocks(b, pos);
  if (label == 0xFE || label == 0x01) {
    return out.add(SegmentKind::kText, "GIF 注释", gif_sub_blocks(b, pos, /*raw=*/false));
  }
  if (label == 0xFF && pos + 12 <= b.size() && byte_at(b, pos) == 11 &&
      b.substr(pos + 1, 11) == "XMP DataXMP") {
    pos += 12;
    return out.add(SegmentKind::kText, kXmpLabel, gif_sub_blocks(b, pos, /*raw=*/true));
  }
  out.add(SegmentKind::kBinary, "GIF 扩展数据", gif_sub_blocks(b, pos, /*raw=*/false));
}

void gif_metadata(std::string_view b, Segments& out) {
  std::size_t pos = std::min<std::size_t>(13, b.size());
  if (b.size() >= 13 && (byte_at(b, 10) & 0x80)) pos += 3u << ((byte_at(b, 10) & 7) + 1);
  while (pos < b.size() && !out.stopped()) {
    const unsigned block = byte_at(b, pos++);
    if (block == 0x21 && pos < b.size()) {
      gif_extension(b, pos, out);
    } else if (block == 0x2C && pos + 9 <= b.size()) {
      const unsigned image_flags = byte_at(b, pos + 8);
      pos += 9;
      if (image_flags & 0x80) pos += 3u << ((image_flags & 7) + 1);
      ++pos;  // the LZW code size
      skip_sub_blocks(b, pos);
    } else {
      out.add(SegmentKind::kBinary, block == 0x3B ? kAppended : kUnparsed,
              b.substr(block == 0x3B ? pos : pos - 1));
      return;
    }
  }
}

void webp_chunk(std::string_view fourcc, std::string_view data, Segments& out) {
  if (fourcc == "EXIF") {
    const std::string_view body =
        data.starts_with(std::string_view("Exif\0\0", 6)) ? data.substr(6) : data;
    add_tiff(body, "EXIF 元数据", out);
  } else if (fourcc == "XMP ") {
    out.add(SegmentKind::kXml, kXmpLabel, data);
  } else if (fourcc != "VP8 " && fourcc != "VP8L" && fourcc != "VP8X" && fourcc != "ALPH" &&
             fourcc != "ANIM" && fourcc != "ANMF") {
    out.add(SegmentKind::kBinary, "WebP 数据块", data);  // an ICC profile, a program's own
  }
}

// Chunks are read within the RIFF size, a chunk cut short as far as its bytes go; what follows is
// handed on as stored.
void webp_metadata(std::string_view b, Segments& out) {
  const std::size_t riff_end = std::clamp<std::size_t>(std::size_t{le32(b, 4)} + 8, 12, b.size());
  std::size_t pos = 12;
  while (pos + 8 <= riff_end && !out.stopped()) {
    const std::string_view fourcc = b.substr(pos, 4);
    const std::uint32_t len = le32(b, pos + 4);
    const std::size_t size = std::min<std::size_t>(len, riff_end - pos - 8);
    webp_chunk(fourcc, b.substr(pos + 8, size), out);
    pos = std::min(riff_end, pos + 8 + size + (len & 1));
  }
  out.add(SegmentKind::kBinary, kAppended, b.substr(pos));
}

// Where a bitmap ends by its own header: the file size it gives, when that lies within the bytes
// and its pixels start inside it, after a known DIB header size, with the reserved fields zero.
std::optional<std::size_t> bitmap_end(std::string_view b) {
  if (b.size() < 26 || !b.starts_with("BM") || le32(b, 6) != 0) return std::nullopt;
  const std::uint32_t size = le32(b, 2), pixels = le32(b, 10), dib = le32(b, 14);
  if (dib != 12 && dib != 40 && dib != 52 && dib != 56 && dib != 108 && dib != 124) {
    return std::nullopt;
  }
  if (size > b.size() || pixels < 14 + dib || pixels > size) return std::nullopt;
  return size;
}

// An enhanced metafile: its header record (type 1, " EMF", version 1.0) gives the file's size,
// and the records end with an end-of-file record (type 14) whose last field repeats its size.
std::optional<std::size_t> emf_end(std::string_view b) {
  if (b.size() < 88 || le32(b, 0) != 1 || b.substr(40, 4) != " EMF" || le32(b, 44) != 0x10000) {
    return std::nullopt;
  }
  const std::uint32_t header = le32(b, 4), size = le32(b, 48);
  if (header < 88 || header > size || size > b.size() || size < header + 20) return std::nullopt;
  const std::uint32_t last = le32(b, size - 4);
  if (last < 20 || last > size - header || le32(b, size - last) != 14) return std::nullopt;
  return size;
}

// A Windows metafile, after the 22-byte placeable header (whose checksum is the XOR of its first
// ten 16-bit words) when there is one: its header (type 1 or 2, nine words, version 1 or 3, no
// parameters) gives its size in words, and the records end with the end-of-file record (three
// words, function 0).
std::optional<std::size_t> wmf_end(std::string_view b) {
  std::size_t at = 0;
  if (b.starts_with("\xD7\xCD\xC6\x9A")) {
    if (b.size() < 22) return std::nullopt;
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < 20; k += 2) sum ^= le16(b, k);
    if (sum != le16(b, 20)) return std::nullopt;
    at = 22;
  }
  if (b.size() < at + 18) return std::nullopt;
  const std::uint32_t type = le16(b, at), words = le16(b, at + 2), version = le16(b, at + 4);
  if ((type != 1 && type != 2) || words != 9 || (version != 0x100 && version != 0x300) ||
      le16(b, at + 16) != 0) {
    return std::nullopt;
  }
  const std::uint64_t size = std::uint64_t{le32(b, at + 6)} * 2;
  if (size < 18 + 6 || size > b.size() - at) return std::nullopt;
  const std::size_t end = at + static_cast<std::size_t>(size);
  if (le32(b, end - 6) != 3 || le16(b, end - 2) != 0) return std::nullopt;
  return end;
}

std::optional<std::size_t> metafile_end(std::string_view b) {
  if (auto end = emf_end(b)) return end;
  return wmf_end(b);
}

}  // namespace

PictureFormat picture_format(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return PictureFormat::kPng;
  if (b.starts_with("\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return PictureFormat::kGif;
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP")
    return PictureFormat::kWebp;
  if (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4))) {
    return PictureFormat::kTiff;
  }
  if (bitmap_end(b)) return PictureFormat::kBmp;
  if (metafile_end(b)) return PictureFormat::kMetafile;
  return PictureFormat::kNone;
}

PictureRead visit_picture_metadata(std::string_view bytes, std::size_t inflate_budget,
                                   const PictureSegmentVisitor& visit) {
  Segments out(inflate_budget, visit);
  switch (picture_format(bytes)) {
    case PictureFormat::kPng:
      png_metadata(bytes, out);
      break;
    case PictureFormat::kJpeg:
      jpeg_metadata(bytes, out);
      break;
    case PictureFormat::kGif:
      gif_metadata(bytes, out);
      break;
    case PictureFormat::kWebp:
      webp_metadata(bytes, out);
      break;
    case PictureFormat::kTiff:
      add_tiff(bytes, "TIFF 元数据", out);
      break;
    case PictureFormat::kBmp:
      out.add(SegmentKind::kBinary, kAppended, bytes.substr(*bitmap_end(bytes)));
      break;
    case PictureFormat::kMetafile:
      out.add(SegmentKind::kBinary, kAppended, bytes.substr(*metafile_end(bytes)));
      break;
    case PictureFormat::kNone:
      break;
  }
  return out.result();
}

}  // namespace qr
