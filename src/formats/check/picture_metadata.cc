#include "formats/check/picture_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

  // zlib data inflated, within what is left of the budget; what was inflated before an error
  // when it fails.
  std::string inflate(std::string_view data) {
    std::string out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
      if (read_.inflated + out.size() >= budget_) {
        read_.complete = false;
        break;
      }
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = ::inflate(&z, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - z.avail_out);
      if (z.avail_out != 0 && rc == Z_OK && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (read_.inflated + out.size() > budget_) {
      out.resize(budget_ - read_.inflated);
      read_.complete = false;
    }
    read_.inflated += out.size();
    return out;
  }

 private:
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

// A text chunk's keyword and text are searched as one text, so a match cannot join them.
void add_keyed(std::string_view keyword, std::string_view text, Segments& out) {
  out.add(SegmentKind::kText, "PNG 文本块", std::string(keyword) + '\n' + std::string(text));
}

void png_text_chunk(std::string_view type, std::string_view data, Segments& out) {
  const auto [keyword, rest] = split_at_nul(data);
  if (type == "tEXt") {
    add_keyed(keyword, rest, out);
  } else if (type == "zTXt") {
    add_keyed(keyword, rest.empty() ? std::string() : out.inflate(rest.substr(1)), out);
  } else if (type == "iTXt") {
    if (rest.size() < 2) return out.add(SegmentKind::kText, "PNG 文本块", keyword);
    const bool compressed = rest[0] != 0;
    const auto [language, after_language] = split_at_nul(rest.substr(2));
    const auto [translated, text] = split_at_nul(after_language);
    const std::string inflated = compressed ? out.inflate(text) : std::string();
    const std::string_view body = compressed ? std::string_view(inflated) : text;
    if (keyword == "XML:com.adobe.xmp") {
      out.add(SegmentKind::kXml, "XMP 元数据", body);
    } else {
      add_keyed(keyword, std::string(translated) + '\n' + std::string(body), out);
    }
    (void)language;  // a language tag, never a name
  } else if (type == "iCCP") {
    out.add(SegmentKind::kText, "PNG 文本块", keyword);  // the profile's name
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

void png_metadata(std::string_view b, Segments& out) {
  for (std::size_t pos = 8; pos + 12 <= b.size() && !out.stopped();) {
    const std::uint32_t len = be32(b, pos);
    if (len > b.size() - pos - 12) break;
    const std::string_view type = b.substr(pos + 4, 4);
    const std::string_view data = b.substr(pos + 8, len);
    pos += 12 + static_cast<std::size_t>(len);
    if (type == "IEND") return out.add(SegmentKind::kBinary, kAppended, b.substr(pos));
    if (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "iCCP") {
      png_text_chunk(type, data, out);
    } else if (type == "eXIf") {
      add_tiff(data, "EXIF 元数据", out);
    } else if (!is_png_pixel_or_layout(type)) {
      const std::string label = "PNG 数据块 " + std::string(type);
      out.add(SegmentKind::kBinary, label, data);
    }
  }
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

void jpeg_segment(unsigned marker, std::string_view payload, Segments& out) {
  constexpr std::string_view kExif("Exif\0\0", 6);
  constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
  constexpr std::string_view kXmpExtension("http://ns.adobe.com/xmp/extension/\0", 35);
  if (marker == 0xFE) return out.add(SegmentKind::kText, "JPEG 注释", payload);
  if (marker == 0xE1 && payload.starts_with(kExif)) {
    return add_tiff(payload.substr(kExif.size()), "EXIF 元数据", out);
  }
  if (marker == 0xE1 && payload.starts_with(kXmp)) {
    return out.add(SegmentKind::kXml, "XMP 元数据", payload.substr(kXmp.size()));
  }
  if (marker == 0xE1 && payload.starts_with(kXmpExtension)) {
    // A GUID and two offsets (40 bytes) before the piece of the packet.
    const std::size_t skip = std::min(payload.size(), kXmpExtension.size() + 40);
    return out.add(SegmentKind::kText, "XMP 元数据", payload.substr(skip));
  }
  out.add(SegmentKind::kBinary, "JPEG 元数据段", payload);
}

void jpeg_metadata(std::string_view b, Segments& out) {
  std::size_t pos = 2;
  while (pos + 1 < b.size() && !out.stopped()) {
    if (byte_at(b, pos) != 0xFF) break;
    const unsigned marker = byte_at(b, pos + 1);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD9) return out.add(SegmentKind::kBinary, kAppended, b.substr(pos + 2));
    if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (pos + 4 > b.size()) break;
    const std::size_t len = byte_at(b, pos + 2) << 8 | byte_at(b, pos + 3);
    if (len < 2 || pos + 2 + len > b.size()) break;
    const std::string_view payload = b.substr(pos + 4, len - 2);
    pos += 2 + len;
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) jpeg_segment(marker, payload, out);
    if (marker == 0xDA) pos = skip_scan(b, pos);
  }
}

// The data of GIF sub-blocks starting at `pos` (each a length byte and that many bytes, up to an
// empty one); `pos` ends after the terminator. `raw` keeps the length bytes: an XMP packet in a
// GIF is stored so that its own bytes serve as the lengths.
std::string gif_sub_blocks(std::string_view b, std::size_t& pos, bool raw) {
  std::string data;
  const std::size_t start = pos;
  while (pos < b.size()) {
    const std::size_t n = byte_at(b, pos);
    if (n == 0) {
      ++pos;
      break;
    }
    if (pos + 1 + n > b.size()) {
      pos = b.size();
      break;
    }
    if (!raw) data.append(b.substr(pos + 1, n));
    pos += 1 + n;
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

void gif_extension(std::string_view b, std::size_t& pos, Segments& out) {
  const unsigned label = byte_at(b, pos);
  ++pos;
  if (label == 0xFF && pos + 12 <= b.size() && byte_at(b, pos) == 11) {
    const std::string_view app = b.substr(pos + 1, 11);
    pos += 12;
    const bool xmp = app == "XMP DataXMP";
    const std::string data = gif_sub_blocks(b, pos, /*raw=*/xmp);
    out.add(xmp ? SegmentKind::kText : SegmentKind::kBinary, xmp ? "XMP 元数据" : "GIF 扩展数据",
            data);
    return;
  }
  if (label != 0xFE && label != 0x01) return skip_sub_blocks(b, pos);
  const std::string data = gif_sub_blocks(b, pos, /*raw=*/false);
  out.add(SegmentKind::kText, "GIF 注释", data);
}

void gif_metadata(std::string_view b, Segments& out) {
  if (b.size() < 13) return;
  std::size_t pos = 13;
  const unsigned flags = byte_at(b, 10);
  if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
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
      if (block == 0x3B) out.add(SegmentKind::kBinary, kAppended, b.substr(pos));
      return;
    }
  }
}

void webp_metadata(std::string_view b, Segments& out) {
  for (std::size_t pos = 12; pos + 8 <= b.size() && !out.stopped();) {
    const std::string_view fourcc = b.substr(pos, 4);
    const std::uint32_t len = le32(b, pos + 4);
    if (len > b.size() - pos - 8) break;
    const std::string_view data = b.substr(pos + 8, len);
    pos += 8 + static_cast<std::size_t>(len) + (len & 1);
    if (fourcc == "EXIF") {
      const std::string_view body =
          data.starts_with(std::string_view("Exif\0\0", 6)) ? data.substr(6) : data;
      add_tiff(body, "EXIF 元数据", out);
    } else if (fourcc == "XMP ") {
      out.add(SegmentKind::kXml, "XMP 元数据", data);
    } else if (fourcc != "VP8 " && fourcc != "VP8L" && fourcc != "VP8X" && fourcc != "ALPH" &&
               fourcc != "ANIM" && fourcc != "ANMF" && fourcc != "ICCP") {
      out.add(SegmentKind::kBinary, "WebP 数据块", data);
    }
  }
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
