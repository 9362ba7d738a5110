/*
 * Recognises a picture by its leading bytes and collects the parts of it that can carry text or
 * foreign data, leaving pixels out. picture_metadata picks the walker for the format; each walker
 * steps through the container's blocks and checks every declared length against the bytes left
 * before using it. What it finds goes through add, or through append_tiff_segments for EXIF, into
 * one shared list in file order. Known text becomes text or XML segments, and blocks of unknown
 * meaning are mostly kept as binary so they can still be searched. A damaged length ends the walk,
 * and what was found before it is kept.
 */
#include "formats/picture_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "formats/tiff_metadata.h"

namespace qr {
namespace {

// Compressed text is inflated to at most this much: a text chunk is a few kilobytes.
constexpr std::size_t kMaxInflated = 16u << 20;

// The caller makes sure that four bytes exist at `at`. The casts through unsigned char stop a byte
// of 0x80 or more from being sign-extended over the higher ones.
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

// zlib data inflated, up to kMaxInflated; what was inflated before an error when it fails.
std::string inflate_zlib(std::string_view data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  char buffer[16384];
  int rc = Z_OK;
  // Any result but Z_OK ends the loop: Z_STREAM_END for a complete stream, an error for a damaged
  // one. The size test bounds the memory a small, highly compressed chunk can claim.
  while (rc == Z_OK && out.size() < kMaxInflated) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    // Room left in the buffer and no input left means the data stops early; another call could
    // make no progress.
    if (z.avail_out != 0 && rc == Z_OK && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // The last round can overshoot the limit by less than one buffer.
  if (out.size() > kMaxInflated) out.resize(kMaxInflated);
  return out;
}

// "keyword\0rest": the keyword and what follows its terminator (empty when there is none).
std::pair<std::string_view, std::string_view> split_at_nul(std::string_view data) {
  const std::size_t nul = data.find('\0');
  if (nul == std::string_view::npos) return {data, {}};
  return {data.substr(0, nul), data.substr(nul + 1)};
}

// Empty content is dropped here, so callers pass on what they have without testing it.
void add(std::vector<PictureSegment>& out, SegmentKind kind, std::string label, std::string bytes) {
  if (!bytes.empty()) out.push_back({kind, std::move(label), std::move(bytes)});
}

void png_text_chunk(std::string_view type, std::string_view data,
                    std::vector<PictureSegment>& out) {
  const auto [keyword, rest] = split_at_nul(data);
  const std::string label = "PNG 文本块";
  if (type == "tEXt") {
    // The newline keeps keyword and text apart, so no match can arise from the end of one and the
    // start of the other.
    add(out, SegmentKind::kText, label, std::string(keyword) + '\n' + std::string(rest));
  } else if (type == "zTXt") {
    // The first byte after the keyword's terminator is the compression method, not zlib data. When
    // it is missing, the keyword alone is still reported.
    add(out, SegmentKind::kText, label,
        std::string(keyword) + '\n' +
            (rest.empty() ? std::string() : inflate_zlib(rest.substr(1))));
  } else if (type == "iTXt") {
    // The compression flag and method take two bytes; without them nothing after the keyword can
    // be located.
    if (rest.size() < 2) return add(out, SegmentKind::kText, label, std::string(keyword));
    const bool compressed = rest[0] != 0;
    // After the two bytes come language tag, translated keyword and text, split at NULs.
    // "Title\0", 0, 0, "de\0Titel\0Text" yields "Title\nTitel\nText".
    const auto [language, after_language] = split_at_nul(rest.substr(2));
    const auto [translated, text] = split_at_nul(after_language);
    std::string body = compressed ? inflate_zlib(text) : std::string(text);
    // An XMP packet is passed on without the keyword, as added lines would make it invalid XML.
    if (keyword == "XML:com.adobe.xmp") {
      add(out, SegmentKind::kXml, "XMP 元数据", std::move(body));
    } else {
      add(out, SegmentKind::kText, label,
          std::string(keyword) + '\n' + std::string(translated) + '\n' + body);
    }
    (void)language;  // a language tag, never a name
  } else if (type == "iCCP") {
    add(out, SegmentKind::kText, label, std::string(keyword));  // the profile's name
  }
}

// These chunk types are skipped. A type missing from the list is reported as binary, so leaving
// one out costs extra searching, while adding one hides its data from the search.
bool is_png_pixel_or_layout(std::string_view type) {
  for (const std::string_view t :
       {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA", "sBIT", "sRGB", "bKGD",
        "hIST", "pHYs", "sPLT", "tIME", "acTL", "fcTL", "fdAT", "cICP", "mDCv", "cLLi"}) {
    if (type == t) return true;
  }
  return false;
}

void png_metadata(std::string_view b, std::vector<PictureSegment>& out) {
  // Starts after the 8-byte signature. A chunk is length, type, data and CRC, hence 12 bytes
  // around the data: a length of 20 moves `pos` by 32. The loop condition also keeps the
  // subtraction in the length check from wrapping.
  for (std::size_t pos = 8; pos + 12 <= b.size();) {
    const std::uint32_t len = be32(b, pos);
    if (len > b.size() - pos - 12) break;
    const std::string_view type = b.substr(pos + 4, 4);
    const std::string_view data = b.substr(pos + 8, len);
    pos += 12 + static_cast<std::size_t>(len);
    if (type == "IEND") break;
    if (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "iCCP") {
      png_text_chunk(type, data, out);
    } else if (type == "eXIf") {
      append_tiff_segments(data, "EXIF 元数据", out);
    } else if (!is_png_pixel_or_layout(type)) {
      add(out, SegmentKind::kBinary, "PNG 数据块 " + std::string(type), std::string(data));
    }
  }
}

// The position of the next marker after a scan's entropy-coded data starting at `pos`: an 0xFF
// followed by neither 0x00 (a stuffed byte) nor a restart marker.
std::size_t skip_scan(std::string_view b, std::size_t pos) {
  // In a run of 0xFF fill bytes the loop moves on to the last one, which stands directly before
  // the marker code. Without a further marker the result is the end of the data, which also ends
  // the caller's loop.
  for (; pos + 1 < b.size(); ++pos) {
    if (byte_at(b, pos) != 0xFF) continue;
    const unsigned next = byte_at(b, pos + 1);
    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) return pos;
  }
  return b.size();
}

void jpeg_segment(unsigned marker, std::string_view payload, std::vector<PictureSegment>& out) {
  // The lengths are given because these prefixes contain NUL bytes, at which a view built from the
  // bare literal would end.
  constexpr std::string_view kExif("Exif\0\0", 6);
  constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
  constexpr std::string_view kXmpExtension("http://ns.adobe.com/xmp/extension/\0", 35);
  if (marker == 0xFE) return add(out, SegmentKind::kText, "JPEG 注释", std::string(payload));
  if (marker == 0xE1 && payload.starts_with(kExif)) {
    return append_tiff_segments(payload.substr(kExif.size()), "EXIF 元数据", out);
  }
  if (marker == 0xE1 && payload.starts_with(kXmp)) {
    return add(out, SegmentKind::kXml, "XMP 元数据", std::string(payload.substr(kXmp.size())));
  }
  // A long packet is spread over several such segments. Each holds only a piece, which need not be
  // well-formed XML, so it is added as text. The min below keeps substr in range for a payload
  // shorter than the header.
  if (marker == 0xE1 && payload.starts_with(kXmpExtension)) {
    // A GUID and two offsets (40 bytes) before the piece of the packet.
    const std::size_t skip = std::min(payload.size(), kXmpExtension.size() + 40);
    return add(out, SegmentKind::kText, "XMP 元数据", std::string(payload.substr(skip)));
  }
  // Takes the other application segments, including an APP1 with none of the prefixes above.
  add(out, SegmentKind::kBinary, "JPEG 元数据段", std::string(payload));
}

void jpeg_metadata(std::string_view b, std::vector<PictureSegment>& out) {
  // Skips the start-of-image marker, which picture_format has already matched.
  std::size_t pos = 2;
  while (pos + 1 < b.size()) {
    if (byte_at(b, pos) != 0xFF) break;
    const unsigned marker = byte_at(b, pos + 1);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD9) {  // end of image: what a program appended after it is searched
      add(out, SegmentKind::kBinary, "图片末尾附加数据", std::string(b.substr(pos + 2)));
      return;
    }
    // Restart markers, a repeated start of image and 0x01 stand alone. Reading a length after them
    // would take the following marker for one.
    if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (pos + 4 > b.size()) break;
    // The length counts its own two bytes but not the marker: 16 means 14 bytes of payload and a
    // step of 18. A value below 2 is invalid and would make `len - 2` wrap.
    const std::size_t len = byte_at(b, pos + 2) << 8 | byte_at(b, pos + 3);
    if (len < 2 || pos + 2 + len > b.size()) break;
    const std::string_view payload = b.substr(pos + 4, len - 2);
    pos += 2 + len;
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) jpeg_segment(marker, payload, out);
    // The segment's length covers only the scan header; the compressed data after it has no length
    // and must be searched for its end. The walk then goes on, so segments between or after the
    // scans of a progressive picture are found too.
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
    // A block that claims more bytes than are left puts `pos` at the end, which stops the caller's
    // loop as well.
    if (pos + 1 + n > b.size()) {
      pos = b.size();
      break;
    }
    if (!raw) data.append(b.substr(pos + 1, n));
    pos += 1 + n;
  }
  // `start` must not lie past the end here, or substr would throw. Raw reading is only asked for
  // by gif_extension, after it has checked that the 12 header bytes are present.
  return raw ? std::string(b.substr(start, pos - start)) : data;
}

void gif_extension(std::string_view b, std::size_t& pos, std::vector<PictureSegment>& out) {
  const unsigned label = byte_at(b, pos);
  ++pos;
  // An application extension opens with a block of exactly 11 bytes, an identifier and an
  // authentication code; with its length byte that makes 12.
  if (label == 0xFF && pos + 12 <= b.size() && byte_at(b, pos) == 11) {
    const std::string_view app = b.substr(pos + 1, 11);
    pos += 12;
    const bool xmp = app == "XMP DataXMP";
    std::string data = gif_sub_blocks(b, pos, /*raw=*/xmp);
    add(out, xmp ? SegmentKind::kText : SegmentKind::kBinary, xmp ? "XMP 元数据" : "GIF 扩展数据",
        std::move(data));
    return;
  }
  // Read for every other label too, even if the data is then dropped, because `pos` has to reach
  // the next block.
  std::string data = gif_sub_blocks(b, pos, /*raw=*/false);
  if (label == 0xFE || label == 0x01) add(out, SegmentKind::kText, "GIF 注释", std::move(data));
}

void gif_metadata(std::string_view b, std::vector<PictureSegment>& out) {
  if (b.size() < 13) return;
  // The 6-byte signature and the 7-byte screen descriptor. The size is tested here because
  // picture_format has only matched the signature.
  std::size_t pos = 13;
  const unsigned flags = byte_at(b, 10);
  // The low three bits n stand for 2^(n+1) colours of 3 bytes each: n = 7 gives 3 << 8 = 768
  // bytes. On truncated data `pos` may pass the end, which the loop condition catches.
  if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
  while (pos < b.size()) {
    const unsigned block = byte_at(b, pos++);
    if (block == 0x21 && pos < b.size()) {
      gif_extension(b, pos, out);
    } else if (block == 0x2C && pos + 9 <= b.size()) {
      const unsigned image_flags = byte_at(b, pos + 8);
      pos += 9;
      if (image_flags & 0x80) pos += 3u << ((image_flags & 7) + 1);
      ++pos;                                        // the LZW code size
      (void)gif_sub_blocks(b, pos, /*raw=*/false);  // pixels: read past, not kept
    } else {
      // Only the trailer 0x3B has its following bytes reported. Any other byte means the block
      // structure is lost, so the walk ends.
      if (block == 0x3B)
        add(out, SegmentKind::kBinary, "图片末尾附加数据", std::string(b.substr(pos)));
      return;
    }
  }
}

void webp_metadata(std::string_view b, std::vector<PictureSegment>& out) {
  for (std::size_t pos = 12; pos + 8 <= b.size();) {
    const std::string_view fourcc = b.substr(pos, 4);
    const std::uint32_t len = le32(b, pos + 4);
    if (len > b.size() - pos - 8) break;
    const std::string_view data = b.substr(pos + 8, len);
    // Chunks are padded to an even length: 5 bytes of data move `pos` by 8 + 5 + 1 = 14. If the
    // pad byte is missing at the end of the file, `pos` passes the end by one and the loop stops.
    pos += 8 + static_cast<std::size_t>(len) + (len & 1);
    if (fourcc == "EXIF") {
      // Some writers put the JPEG prefix before the EXIF data. It is removed so that the TIFF
      // header comes first.
      const std::string_view body =
          data.starts_with(std::string_view("Exif\0\0", 6)) ? data.substr(6) : data;
      append_tiff_segments(body, "EXIF 元数据", out);
    } else if (fourcc == "XMP ") {
      add(out, SegmentKind::kXml, "XMP 元数据", std::string(data));
    } else if (fourcc != "VP8 " && fourcc != "VP8L" && fourcc != "VP8X" && fourcc != "ALPH" &&
               fourcc != "ANIM" && fourcc != "ANMF" && fourcc != "ICCP") {
      add(out, SegmentKind::kBinary, "WebP 数据块", std::string(data));
    }
  }
}

}  // namespace

PictureFormat picture_format(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return PictureFormat::kPng;
  if (b.starts_with("\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return PictureFormat::kGif;
  // RIFF also holds other formats such as WAV, so the type at offset 8 decides.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP")
    return PictureFormat::kWebp;
  // Byte order and the number 42 in that order, little-endian or big-endian; the explicit length
  // keeps the NUL byte in the comparison.
  if (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4))) {
    return PictureFormat::kTiff;
  }
  // A bitmap's header gives its own size and one of the known DIB header sizes: two bytes "BM"
  // alone would take arbitrary data for pixels and leave it unsearched.
  if (b.size() >= 18 && b.starts_with("BM")) {
    const std::uint32_t dib = le32(b, 14);
    if (le32(b, 6) == 0 &&
        (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 108 || dib == 124)) {
      return PictureFormat::kBmp;
    }
  }
  // An EMF begins with record type 1 and has its signature only at offset 40, so both are tested.
  if (b.size() >= 44 && le32(b, 0) == 1 && b.substr(40, 4) == " EMF")
    return PictureFormat::kMetafile;
  if (b.starts_with("\xD7\xCD\xC6\x9A")) return PictureFormat::kMetafile;  // placeable WMF
  if (b.size() >= 18 && (byte_at(b, 0) == 1 || byte_at(b, 0) == 2) && byte_at(b, 1) == 0 &&
      byte_at(b, 2) == 9 && byte_at(b, 3) == 0 && byte_at(b, 4) == 0 &&
      (byte_at(b, 5) == 1 || byte_at(b, 5) == 3)) {
    return PictureFormat::kMetafile;  // WMF header: type, 9 words, version 0x100 or 0x300
  }
  return PictureFormat::kNone;
}

// The format test comes first because the walkers rely on it: the PNG, JPEG and WebP ones start
// behind a signature they do not check again. An empty result can mean a picture without metadata,
// a format that is not walked or no picture at all; picture_format tells these apart.
std::vector<PictureSegment> picture_metadata(std::string_view bytes) {
  std::vector<PictureSegment> out;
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
      append_tiff_segments(bytes, "TIFF 元数据", out);
      break;
    case PictureFormat::kBmp:
    case PictureFormat::kMetafile:
    case PictureFormat::kNone:
      break;
  }
  return out;
}

}  // namespace qr
