// Small pictures and packages built byte by byte for tests, so a fixture shows exactly the
// structure a test is about: PNG chunks, JPEG segments, TIFF directories laid out as cameras and
// scanners lay them out (or cut and chained past a limit), extended XMP split over segments, and
// zip archives whose central directory is damaged.
#ifndef QR_TESTS_FORMATS_PICTURE_FIXTURES_H_
#define QR_TESTS_FORMATS_PICTURE_FIXTURES_H_

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf16.h"

namespace qr::picture_testing {

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
inline std::string le16(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

inline std::string utf16le(std::string_view s) {
  return utf8_to_utf16(s, Utf16Order::little_endian);
}

// Bytes that are no text around `inside`: what a binary record holds before and after a string.
inline std::string in_binary(const std::string& inside) {
  return std::string("\x01\x02\xFE\xFF\x80\x00\x00\x00", 8) + inside +
         std::string("\x00\x00\x03\x9C", 4);
}

inline std::string deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

// --- PNG ---------------------------------------------------------------------------------------

inline std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string crc_input = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()),
                         static_cast<uInt>(crc_input.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + crc_input +
         be32(static_cast<std::uint32_t>(crc));
}

// A PNG whose chunks between its header and its pixels are `chunks`.
inline std::string png(const std::string& chunks) {
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", std::string(13, '\x01')) + chunks +
         png_chunk("IDAT", deflated(std::string(64, '\0'))) + png_chunk("IEND", "");
}

// --- JPEG --------------------------------------------------------------------------------------

inline std::string jpeg_segment(char marker, const std::string& payload) {
  const std::size_t len = payload.size() + 2;
  return std::string("\xFF", 1) + marker + static_cast<char>(len >> 8) +
         static_cast<char>(len & 0xFF) + payload;
}

// A JPEG with the header segments `segments`, one scan and its end.
inline std::string jpeg(const std::string& segments) {
  return std::string("\xFF\xD8", 2) + segments + jpeg_segment('\xDA', std::string(10, '\x01')) +
         std::string(32, '\x5A') + std::string("\xFF\xD9", 2);
}

inline std::string exif_segment(const std::string& tiff) {
  return jpeg_segment('\xE1', std::string("Exif\0\0", 6) + tiff);
}

inline constexpr std::string_view kXmpNamespace("http://ns.adobe.com/xap/1.0/\0", 29);
inline constexpr std::string_view kXmpExtension("http://ns.adobe.com/xmp/extension/\0", 35);

// One piece of an extended XMP packet: its GUID (32 hex digits), the whole packet's length and the
// piece's offset in it.
inline std::string extended_xmp_segment(const std::string& guid, std::size_t full_length,
                                        std::size_t offset, const std::string& piece) {
  return jpeg_segment('\xE1', std::string(kXmpExtension) + guid +
                                  be32(static_cast<std::uint32_t>(full_length)) +
                                  be32(static_cast<std::uint32_t>(offset)) + piece);
}

// --- TIFF (little-endian) ------------------------------------------------------------------------

enum TiffType : std::uint16_t { kTiffByte = 1, kTiffAscii = 2, kTiffLong = 4, kTiffUndefined = 7 };

struct TiffTag {
  std::uint16_t tag = 0;
  std::uint16_t type = kTiffUndefined;
  std::uint32_t count = 0;
  std::string value;  // `count` units; four bytes or fewer are written inside the entry
  // Where the value lies when it is not inside the entry; 0: after the directory's values before
  // it.
  std::uint32_t at = 0;
};

inline TiffTag tiff_ascii(std::uint16_t tag, const std::string& text) {
  return {tag, kTiffAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
}
inline TiffTag tiff_bytes(std::uint16_t tag, const std::string& bytes) {
  return {tag, kTiffUndefined, static_cast<std::uint32_t>(bytes.size()), bytes};
}
inline TiffTag tiff_long(std::uint16_t tag, std::uint32_t v) {
  return {tag, kTiffLong, 1, le32(v)};
}

// How the chain of directories ends.
enum class TiffNext {
  kZero,     // the last next-offset is 0
  kMissing,  // the bytes end where the last next-offset would be
  kPastEnd,  // the last next-offset points past the end
};

struct TiffLayout {
  std::vector<std::vector<TiffTag>> directories;
  TiffNext last = TiffNext::kZero;
  std::string trailer;  // bytes after the last directory that no tag points at
};

// The directories in order, each after its values, chained by their next-offsets.
inline std::string tiff(const TiffLayout& layout) {
  std::string t = "II*" + std::string(1, '\0') + le32(0);
  std::size_t next_field = 4;
  for (std::size_t d = 0; d < layout.directories.size(); ++d) {
    const auto& tags = layout.directories[d];
    std::vector<std::uint32_t> offsets;
    for (const TiffTag& tag : tags) {
      offsets.push_back(tag.at ? tag.at : static_cast<std::uint32_t>(t.size()));
      if (tag.value.size() > 4 && !tag.at) t += tag.value + std::string(tag.value.size() % 2, '\0');
    }
    const auto here = static_cast<std::uint32_t>(t.size());
    t.replace(next_field, 4, le32(here));
    t += le16(static_cast<std::uint32_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
      const TiffTag& tag = tags[i];
      t += le16(tag.tag) + le16(tag.type) + le32(tag.count);
      t += tag.value.size() <= 4 ? tag.value + std::string(4 - tag.value.size(), '\0')
                                 : le32(offsets[i]);
    }
    next_field = t.size();
    const bool last = d + 1 == layout.directories.size();
    if (!last || layout.last != TiffNext::kMissing) t += le32(0);
  }
  if (layout.last == TiffNext::kPastEnd) {
    t.replace(next_field, 4,
              le32(static_cast<std::uint32_t>(t.size() + layout.trailer.size() + 64)));
  }
  return t + layout.trailer;
}

// --- What cameras and scanners write ---------------------------------------------------------

enum TiffTagId : std::uint16_t {
  kImageDescription = 270,
  kMake = 271,
  kModel = 272,
  kStripOffsets = 273,
  kStripByteCounts = 279,
  kDocumentName = 269,
  kSoftware = 305,
  kDateTime = 306,
  kThumbnailOffset = 513,
  kThumbnailLength = 514,
  kMakerNote = 37500,
};

// An EXIF block as a camera writes it: the make, model and time in the first directory with a
// maker note whose own directory points, relative to the block, at the owner's name stored after
// everything else; a second directory for the thumbnail, a small JPEG of its own; and padding.
inline std::string camera_exif(const std::string& owner) {
  const auto layout = [&](std::uint32_t trailer_at) {
    // The maker note: one directory of one tag, the owner's name (32 bytes) at `trailer_at`.
    const std::string maker_note =
        le16(1) + le16(9) + le16(kTiffAscii) + le32(32) + le32(trailer_at) + le32(0);
    const std::string thumbnail = std::string("\xFF\xD8\xFF\xDB\x00\x04\x00\x01\xFF\xD9", 10);
    TiffLayout l;
    l.directories = {
        {tiff_ascii(kMake, "Canon"), tiff_ascii(kModel, "Canon EOS 5D Mark IV"),
         tiff_ascii(kDateTime, "2023:05:01 10:00:00"), tiff_bytes(kMakerNote, maker_note)},
        {tiff_long(kThumbnailOffset, trailer_at + 32),
         tiff_long(kThumbnailLength, static_cast<std::uint32_t>(thumbnail.size()))},
    };
    std::string name = owner.substr(0, 31);
    l.trailer = name + std::string(32 - name.size(), '\0') + thumbnail + std::string(64, '\0');
    return l;
  };
  const std::size_t trailer_at = tiff(layout(0)).size() - layout(0).trailer.size();
  return tiff(layout(static_cast<std::uint32_t>(trailer_at)));
}

// A scanner's multi-page TIFF: one directory per page, each with its strip of pixels (which hold
// the bytes of `in_pixels`) and the software's name; page `named_page` (from 1) also has a document
// name, `name`.
inline std::string scanned_pages(std::size_t pages, std::size_t named_page, const std::string& name,
                                 const std::string& in_pixels) {
  const std::string strip = std::string(16, '\xFF') + in_pixels + std::string(16, '\0');
  const auto layout = [&](std::uint32_t strips_at) {
    TiffLayout l;
    for (std::size_t p = 1; p <= pages; ++p) {
      std::vector<TiffTag> tags = {
          tiff_long(kStripOffsets, strips_at),
          tiff_long(kStripByteCounts, static_cast<std::uint32_t>(strip.size())),
          tiff_ascii(kSoftware, "ScanSoft 2.0")};
      if (p == named_page) tags.push_back(tiff_ascii(kDocumentName, name));
      l.directories.push_back(std::move(tags));
    }
    l.trailer = strip;
    return l;
  };
  const std::size_t strips_at = tiff(layout(0)).size() - strip.size();
  return tiff(layout(static_cast<std::uint32_t>(strips_at)));
}

// --- Zip ---------------------------------------------------------------------------------------

// `zip` with its central directory cut off, as a copy broken off while it was written leaves it:
// its entries can be read only through their local headers.
inline std::string without_central_directory(const std::string& zip) {
  const std::size_t central = zip.find(std::string("PK\x01\x02", 4));
  return zip.substr(0, central);
}

// `zip` with its end record's offset of the central directory overwritten.
inline std::string with_damaged_end_record(std::string zip) {
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  zip.replace(end + 16, 4, le32(0x7FFFFFF0));
  return zip;
}

}  // namespace qr::picture_testing

#endif  // QR_TESTS_FORMATS_PICTURE_FIXTURES_H_
