// Small EMF, EMF+ and WMF pictures built in code, shaped as Windows and Office write them: an EMF
// header with a description, fonts and their selection, text records with their advances, EMF+
// records inside comments; a WMF behind its placeable header. And a walk over a metafile's records
// that checks every size and total the formats keep.
#ifndef QR_TESTS_FORMATS_CHECK_METAFILE_FIXTURES_H_
#define QR_TESTS_FORMATS_CHECK_METAFILE_FIXTURES_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf16.h"

namespace qr::testing {

inline void le16(std::string& b, std::uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8 & 0xFF));
}
inline void le32(std::string& b, std::uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}
inline void lef(std::string& b, float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  le32(b, bits);
}
inline std::uint32_t rd32(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
inline std::uint32_t rd16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
inline std::string u16(std::string_view s) { return utf8_to_utf16(s, Utf16Order::little_endian); }

// An EMF, record by record; `bytes()` writes the header's totals.
class EmfBuilder {
 public:
  // The header: bounds and frame of a 200 x 100 picture, and `description` (UTF-8, its parts
  // separated by "\0") after the fixed fields.
  explicit EmfBuilder(std::string_view description = {}) {
    std::string h;
    le32(h, 1);
    le32(h, 0);  // size, below
    for (const std::uint32_t v : {0u, 0u, 199u, 99u, 0u, 0u, 5291u, 2645u}) le32(h, v);
    le32(h, 0x464D4520);  // " EMF"
    le32(h, 0x10000);
    le32(h, 0);  // bytes
    le32(h, 0);  // records
    le16(h, 4);  // handles
    le16(h, 0);
    const std::string desc = u16(description);
    le32(h, static_cast<std::uint32_t>(desc.size() / 2));
    le32(h, desc.empty() ? 0 : 108);
    le32(h, 0);  // palette entries
    for (const std::uint32_t v : {1920u, 1080u, 508u, 286u}) le32(h, v);
    for (int i = 0; i < 5; ++i) le32(h, 0);  // pixel format (none), OpenGL, micrometres
    h += desc;
    while (h.size() % 4) h.push_back('\0');
    set32(h, 4, static_cast<std::uint32_t>(h.size()));
    records_.push_back(h);
  }

  EmfBuilder& record(std::uint32_t type, const std::string& data) {
    std::string r;
    le32(r, type);
    le32(r, static_cast<std::uint32_t>(8 + data.size()));
    r += data;
    while (r.size() % 4) r.push_back('\0');
    set32(r, 4, static_cast<std::uint32_t>(r.size()));
    records_.push_back(r);
    return *this;
  }

  // EMR_EXTCREATEFONTINDIRECTW of handle `ih` with `charset`, and its selection.
  EmfBuilder& font(std::uint32_t ih, unsigned charset) {
    std::string d;
    le32(d, ih);
    for (int i = 0; i < 5; ++i) le32(d, i == 0 ? static_cast<std::uint32_t>(-16) : 0);
    d += std::string{'\0', '\0', '\0', static_cast<char>(charset), '\0', '\0', '\0', '\0'};
    d += u16("宋体");
    d.resize(4 + 92, '\0');
    record(82, d);
    std::string s;
    le32(s, ih);
    return record(37, s);
  }

  // EMR_EXTTEXTOUTW (or A with `units` holding code-page bytes) at (x, y): every unit advances
  // `dx`; `no_rect` leaves the rectangle out as ETO_NO_RECT says.
  EmfBuilder& text_out(std::string_view units, bool wide, std::int32_t x, std::int32_t y,
                       std::int32_t dx = 12, bool no_rect = false, bool glyphs = false) {
    const std::uint32_t count = static_cast<std::uint32_t>(wide ? units.size() / 2 : units.size());
    std::string d;
    for (const std::uint32_t v : {0u, 0u, 400u, 100u}) le32(d, v);  // bounds
    le32(d, 1);                                                     // GM_COMPATIBLE
    lef(d, 1.0f);
    lef(d, 1.0f);
    le32(d, static_cast<std::uint32_t>(x));
    le32(d, static_cast<std::uint32_t>(y));
    le32(d, count);
    const std::uint32_t fixed = no_rect ? 60 : 76;
    const std::uint32_t string_at = fixed;
    const std::uint32_t padded = (static_cast<std::uint32_t>(units.size()) + 3) & ~3u;
    le32(d, string_at);
    le32(d, (no_rect ? 0x100u : 0x4u) | (glyphs ? 0x10u : 0u));
    if (!no_rect) {
      for (const std::uint32_t v : {0u, 0u, 400u, 100u}) le32(d, v);
    }
    le32(d, string_at + padded);
    d += units;
    while ((d.size() + 8) % 4) d.push_back('\0');
    for (std::uint32_t i = 0; i < count; ++i) le32(d, static_cast<std::uint32_t>(dx));
    return record(wide ? 84 : 83, d);
  }
  EmfBuilder& text_out_w(std::string_view text, std::int32_t x, std::int32_t y) {
    return text_out(u16(text), true, x, y);
  }

  // EMR_SMALLTEXTOUT of UTF-16 or (`small`) Latin-1 characters, without a rectangle.
  EmfBuilder& small_text_out(std::string_view text, bool small) {
    std::string units;
    if (small) {
      units = std::string(text);
    } else {
      units = u16(text);
    }
    std::string d;
    le32(d, 10);
    le32(d, 20);
    le32(d, static_cast<std::uint32_t>(small ? units.size() : units.size() / 2));
    le32(d, 0x100u | (small ? 0x200u : 0u));
    le32(d, 1);
    lef(d, 1.0f);
    lef(d, 1.0f);
    d += units;
    return record(108, d);
  }

  // EMR_POLYTEXTOUTW with one string per text.
  EmfBuilder& poly_text_out_w(const std::vector<std::string>& texts) {
    std::string fixed, tail;
    for (const std::uint32_t v : {0u, 0u, 400u, 100u}) le32(fixed, v);
    le32(fixed, 1);
    lef(fixed, 1.0f);
    lef(fixed, 1.0f);
    le32(fixed, static_cast<std::uint32_t>(texts.size()));
    std::uint32_t at = 8 + 32 + 40 * static_cast<std::uint32_t>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string units = u16(texts[i]);
      const std::uint32_t count = static_cast<std::uint32_t>(units.size() / 2);
      le32(fixed, 10);
      le32(fixed, 20 + 20 * static_cast<std::uint32_t>(i));
      le32(fixed, count);
      le32(fixed, at);
      le32(fixed, 0);
      for (const std::uint32_t v : {0u, 0u, 400u, 100u}) le32(fixed, v);
      const std::uint32_t padded = (static_cast<std::uint32_t>(units.size()) + 3) & ~3u;
      le32(fixed, at + padded);
      std::string piece = units;
      piece.resize(padded, '\0');
      for (std::uint32_t k = 0; k < count; ++k) le32(piece, 11);
      tail += piece;
      at += static_cast<std::uint32_t>(piece.size());
    }
    return record(97, fixed + tail);
  }

  // The WMF a conversion kept: a public comment (GDIC, EMR_COMMENT_WINDOWS_METAFILE).
  EmfBuilder& wmf_copy(const std::string& wmf) {
    std::string d;
    le32(d, 0x43494447);
    le32(d, 0x80000001);
    le32(d, 0x300);
    le16(d, 0);  // checksum
    le32(d, 0);  // flags
    le32(d, static_cast<std::uint32_t>(wmf.size()));
    return comment(d + wmf);
  }

  // An EMR_COMMENT holding `plus` (EMF+ records) after the "EMF+" identifier.
  EmfBuilder& plus_comment(const std::string& plus) {
    std::string d;
    le32(d, static_cast<std::uint32_t>(4 + plus.size()));
    le32(d, 0x2B464D45);
    d += plus;
    return record(70, d);
  }

  EmfBuilder& comment(const std::string& data) {
    std::string d;
    le32(d, static_cast<std::uint32_t>(data.size()));
    d += data;
    return record(70, d);
  }

  // The whole file, with its totals, an end-of-file record closing it.
  std::string bytes() const {
    std::string out;
    std::vector<std::string> all = records_;
    std::string eof;
    le32(eof, 14);
    le32(eof, 20);
    le32(eof, 0);
    le32(eof, 16);
    le32(eof, 20);
    all.push_back(eof);
    for (const auto& r : all) out += r;
    set32(out, 48, static_cast<std::uint32_t>(out.size()));
    set32(out, 52, static_cast<std::uint32_t>(all.size()));
    return out;
  }

  static void set32(std::string& b, std::size_t at, std::uint32_t v) {
    std::string w;
    le32(w, v);
    b.replace(at, 4, w);
  }

 private:
  std::vector<std::string> records_;
};

// One EMF+ record.
inline std::string plus_record(std::uint16_t type, std::uint16_t flags, std::string data) {
  while (data.size() % 4) data.push_back('\0');
  std::string r;
  le16(r, type);
  le16(r, flags);
  le32(r, static_cast<std::uint32_t>(12 + data.size()));
  le32(r, static_cast<std::uint32_t>(data.size()));
  return r + data;
}

// EmfPlusHeader (dual), as GDI+ opens every EMF+ stream.
inline std::string plus_header() {
  std::string d;
  le32(d, 0xDBC01002);
  le32(d, 1);
  le32(d, 96);
  le32(d, 96);
  return plus_record(0x4001, 1, d);
}

// EmfPlusObject: font 0, `family` at 16 pixels, which the strings below are drawn in.
inline std::string plus_font(std::string_view family) {
  const std::string units = u16(family);
  std::string d;
  le32(d, 0xDBC01002);
  lef(d, 16.0f);
  le32(d, 2);  // pixels
  le32(d, 0);
  le32(d, 0);
  le32(d, static_cast<std::uint32_t>(units.size() / 2));
  d += units;
  std::string r;
  le16(r, 0x4008);
  le16(r, 0x0600);
  while (d.size() % 4) d.push_back('\0');
  le32(r, static_cast<std::uint32_t>(12 + d.size()));
  le32(r, static_cast<std::uint32_t>(d.size()));
  return r + d;
}

// EmfPlusDrawString of `text` in font object 0 with a solid colour.
inline std::string plus_draw_string(std::string_view text) {
  const std::string units = u16(text);
  std::string d;
  le32(d, 0xFF000000);
  le32(d, 0);
  le32(d, static_cast<std::uint32_t>(units.size() / 2));
  for (const float f : {10.0f, 20.0f, 180.0f, 16.0f}) lef(d, f);
  d += units;
  return plus_record(0x401C, 0x8000, d);
}

// EmfPlusDrawDriverString of `text` as characters (`cmap`) or glyph numbers, 12 units apart.
inline std::string plus_draw_driver_string(std::string_view text, bool cmap) {
  const std::string units = u16(text);
  const std::uint32_t n = static_cast<std::uint32_t>(units.size() / 2);
  std::string d;
  le32(d, 0xFF000000);
  le32(d, cmap ? 1 : 0);
  le32(d, 0);
  le32(d, n);
  d += units;
  for (std::uint32_t i = 0; i < n; ++i) {
    lef(d, 10.0f + 12.0f * static_cast<float>(i));
    lef(d, 30.0f);
  }
  return plus_record(0x4036, 0x8000, d);
}

// A WMF behind its placeable header, record by record, its window set first as every writer
// sets it (without one LibreOffice draws no text).
class WmfBuilder {
 public:
  WmfBuilder() {
    std::string org, ext;
    le16(org, 0);
    le16(org, 0);
    le16(ext, 100);
    le16(ext, 400);
    record(0x020B, org);  // META_SETWINDOWORG
    record(0x020C, ext);  // META_SETWINDOWEXT: y, x
  }

  WmfBuilder& record(std::uint16_t function, const std::string& params) {
    std::string r;
    le32(r, static_cast<std::uint32_t>((6 + params.size() + 1) / 2));
    le16(r, function);
    r += params;
    if (r.size() % 2) r.push_back('\0');
    records_.push_back(r);
    return *this;
  }

  // META_CREATEFONTINDIRECT with `charset`, then its selection (it takes the next free place).
  WmfBuilder& font(unsigned charset) {
    std::string p;
    le16(p, static_cast<std::uint16_t>(-16));
    for (int i = 0; i < 4; ++i) le16(p, 0);
    p += std::string{'\0', '\0', '\0', static_cast<char>(charset), '\0', '\0', '\0', '\0'};
    p += "SimSun";
    p.resize(18 + 32, '\0');
    record(0x02FB, p);
    std::string s;
    le16(s, objects_++);
    return record(0x012D, s);
  }

  WmfBuilder& text_out(std::string_view bytes, std::int16_t x, std::int16_t y) {
    std::string p;
    le16(p, static_cast<std::uint16_t>(bytes.size()));
    p += bytes;
    if (p.size() % 2) p.push_back('\0');
    le16(p, static_cast<std::uint16_t>(y));
    le16(p, static_cast<std::uint16_t>(x));
    return record(0x0521, p);
  }

  // The EMF a conversion kept, in `pieces` comment escapes (MFCOMMENT, "WMFC").
  WmfBuilder& emf_copy(const std::string& emf, std::size_t pieces) {
    const std::size_t step = (emf.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < emf.size(); at += step) {
      const std::string piece = emf.substr(at, step);
      std::string d;
      le32(d, 0x43464D57);
      le32(d, 1);
      le32(d, 0x10000);
      le16(d, 0);
      le32(d, 0);
      le32(d, static_cast<std::uint32_t>(pieces));
      le32(d, static_cast<std::uint32_t>(piece.size()));
      le32(d, static_cast<std::uint32_t>(emf.size() - at - piece.size()));
      le32(d, static_cast<std::uint32_t>(emf.size()));
      d += piece;
      std::string p;
      le16(p, 0x000F);
      le16(p, static_cast<std::uint32_t>(d.size()));
      record(0x0626, p + d);
    }
    return *this;
  }

  // META_EXTTEXTOUT with a clipping rectangle and one advance of `dx` per byte.
  WmfBuilder& ext_text_out(std::string_view bytes, std::int16_t x, std::int16_t y, int dx = 8) {
    std::string p;
    le16(p, static_cast<std::uint16_t>(y));
    le16(p, static_cast<std::uint16_t>(x));
    le16(p, static_cast<std::uint16_t>(bytes.size()));
    le16(p, 0x0004);
    for (const std::uint16_t v : {0, 0, 400, 100}) le16(p, v);
    p += bytes;
    if (p.size() % 2) p.push_back('\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) le16(p, static_cast<std::uint16_t>(dx));
    return record(0x0A32, p);
  }

  std::string bytes() const {
    std::string body;
    std::uint32_t largest = 3;
    std::vector<std::string> all = records_;
    std::string eof;
    le32(eof, 3);
    le16(eof, 0);
    all.push_back(eof);
    for (const auto& r : all) {
      body += r;
      largest = std::max(largest, static_cast<std::uint32_t>(r.size() / 2));
    }
    std::string out;
    le32(out, 0x9AC6CDD7);
    le16(out, 0);
    for (const std::uint16_t v : {0, 0, 400, 100}) le16(out, v);
    le16(out, 1440);
    le32(out, 0);
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < 20; k += 2) sum ^= rd16(out, k);
    le16(out, sum);
    le16(out, 1);
    le16(out, 9);
    le16(out, 0x300);
    le32(out, static_cast<std::uint32_t>(9 + body.size() / 2));
    le16(out, objects_);
    le32(out, largest);
    le16(out, 0);
    return out + body;
  }

 private:
  std::vector<std::string> records_;
  std::uint16_t objects_ = 0;
};

// Whether the sizes and totals of an EMF or WMF agree: every record inside the file and of a
// size its format allows, an EMF's byte and record counts and every EMF+ comment's data size, a
// WMF's size and largest record; the text records' own fields are the reader's to check.
inline std::string metafile_totals_error(std::string_view b) {
  if (b.size() >= 88 && rd32(b, 0) == 1 && b.substr(40, 4) == " EMF") {
    std::uint32_t records = 0;
    std::size_t at = 0;
    for (;;) {
      if (at + 8 > b.size()) return "record past the end";
      const std::uint32_t type = rd32(b, at), size = rd32(b, at + 4);
      if (size < 8 || size % 4 || at + size > b.size()) return "bad record size";
      ++records;
      if (type == 70 && size >= 16 && rd32(b, at + 12) == 0x2B464D45) {
        const std::uint32_t data = rd32(b, at + 8);
        if (12 + data > size) return "comment data past the record";
        std::size_t pos = at + 16;
        while (pos < at + 12 + data) {
          const std::uint32_t plus = rd32(b, pos + 4), plus_data = rd32(b, pos + 8);
          if (plus < 12 || plus % 4 || plus_data + 12 != plus) return "bad EMF+ record size";
          pos += plus;
        }
        if (pos != at + 12 + data) return "EMF+ records do not fill the comment";
      }
      at += size;
      if (type == 14) break;
    }
    if (rd32(b, 48) != at)
      return "header byte count " + std::to_string(rd32(b, 48)) + " vs " + std::to_string(at);
    if (rd32(b, 52) != records) return "header record count";
    return "";
  }
  const std::size_t head = rd32(b, 0) == 0x9AC6CDD7 ? 22 : 0;
  std::size_t at = head + 18;
  std::uint32_t largest = 0;
  for (;;) {
    if (at + 6 > b.size()) return "record past the end";
    const std::uint32_t words = rd32(b, at);
    if (words < 3 || at + words * 2 > b.size()) return "bad record size";
    largest = std::max(largest, words);
    const std::uint32_t function = rd16(b, at + 4);
    at += words * 2;
    if (function == 0) break;
  }
  if (rd32(b, head + 6) * 2 != at - head) return "header size";
  if (rd32(b, head + 12) != largest) return "largest record";
  return "";
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_CHECK_METAFILE_FIXTURES_H_
