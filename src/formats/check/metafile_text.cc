#include "formats/check/metafile_text.h"

#include <algorithm>
#include <map>
#include <optional>

#include "formats/check/metafile_chars.h"
#include "formats/check/metafile_layout.h"

namespace qr {
namespace {

using namespace metafile;  // NOLINT: the format's names, read throughout this file

// Metafiles inside metafiles (an EMF+ image, a public comment's WMF) are read this deep; the
// document's picture is level 0.
constexpr int kMaxNesting = 2;

constexpr std::uint32_t kPublicComment = 0x43494447;  // "GDIC"
constexpr std::uint32_t kBeginGroup = 0x00000002;
constexpr std::uint32_t kWindowsMetafile = 0x80000001;
constexpr std::uint32_t kStockObject = 0x80000000;
constexpr unsigned kDefaultCharset = 1;
constexpr unsigned kPlusFont = 6;
constexpr unsigned kPlusImage = 5;
constexpr std::uint32_t kPlusContinued = 0x8000;
constexpr std::uint16_t kEscapeComment = 0x000F;    // MFCOMMENT
constexpr std::uint32_t kEmbeddedEmf = 0x43464D57;  // "WMFC"
constexpr std::size_t kEmbeddedEmfChunk = 34;       // the fields before a piece of the EMF

bool is_emf(std::string_view b) {
  return b.size() >= kEmfHeaderMin && get32(b, 0) == 1 && b.substr(40, 4) == " EMF";
}

std::size_t wmf_header_at(std::string_view b) {
  return b.starts_with("\xD7\xCD\xC6\x9A") ? kWmfPlaceableBytes : 0;
}

bool is_wmf(std::string_view b) {
  const std::size_t at = wmf_header_at(b);
  if (b.size() < at + kWmfHeaderBytes) return false;
  const unsigned type = get16(b, at);
  return (type == 1 || type == 2) && get16(b, at + 2) == 9;
}

bool is_pixel_record(EmfType type) {
  switch (type) {
    case EmfType::kBitBlt:
    case EmfType::kStretchBlt:
    case EmfType::kMaskBlt:
    case EmfType::kPlgBlt:
    case EmfType::kSetDiBitsToDevice:
    case EmfType::kStretchDiBits:
    case EmfType::kCreateMonoBrush:
    case EmfType::kCreateDibPatternBrushPt:
    case EmfType::kAlphaBlend:
    case EmfType::kTransparentBlt:
      return true;
    default:
      return false;
  }
}

bool is_pixel_record(WmfFunction f) {
  switch (f) {
    case WmfFunction::kBitBlt:
    case WmfFunction::kDibBitBlt:
    case WmfFunction::kStretchBlt:
    case WmfFunction::kDibStretchBlt:
    case WmfFunction::kSetDibToDev:
    case WmfFunction::kStretchDib:
    case WmfFunction::kDibCreatePatternBrush:
    case WmfFunction::kCreatePatternBrush:
      return true;
    default:
      return false;
  }
}

bool creates_wmf_object(WmfFunction f) {
  switch (f) {
    case WmfFunction::kCreatePalette:
    case WmfFunction::kCreatePatternBrush:
    case WmfFunction::kCreatePenIndirect:
    case WmfFunction::kCreateFontIndirect:
    case WmfFunction::kCreateBrushIndirect:
    case WmfFunction::kCreateRegion:
    case WmfFunction::kDibCreatePatternBrush:
      return true;
    default:
      return false;
  }
}

// Reads one metafile (the picture, or one nested in it) into `out`.
class Reader {
 public:
  Reader(std::string_view bytes, int depth, MetafileTextRead& out)
      : bytes_(bytes), depth_(depth), out_(out) {}

  // Reads the EMF or WMF in the bytes; the end of its records.
  std::size_t read() {
    std::size_t end = 0;
    if (is_emf(bytes_)) {
      end = emf();
    } else if (is_wmf(bytes_)) {
      end = wmf();
    } else {
      fail(MetafileFault::kDamaged);
    }
    flush_opaque(std::min(end, bytes_.size()));
    return end;
  }

 private:
  void fail(MetafileFault fault) {
    if (out_.complete) out_.fault = fault;
    out_.complete = false;
  }

  // [from, to) is not searched as bytes: text read as such, fonts, pixels, a nested metafile.
  void exclude(std::size_t from, std::size_t to) {
    flush_opaque(from);
    opaque_from_ = std::max(opaque_from_, to);
  }
  void flush_opaque(std::size_t to) {
    if (to > opaque_from_) out_.opaque.push_back(bytes_.substr(opaque_from_, to - opaque_from_));
  }

  // The text of `slot` in the record at `at`, as `place`.
  void add_text(std::size_t at, std::size_t inner, const StringSlot& slot, MetafilePlace place,
                const char* encoding, std::size_t slot_base) {
    if (slot.count == 0) return;
    if (slot.glyph_indices) return fail(MetafileFault::kGlyphIndices);
    const std::string_view record = bytes_.substr(slot_base);
    const std::string_view units = slot_bytes(record, slot);
    MetafileText text;
    text.text = joined_text(string_chars(units, slot.units, encoding));
    text.place = place;
    text.record = at;
    text.inner = inner;
    text.encoding = encoding;
    text.x = slot.x;
    text.y = slot.y;
    text.rewritable = depth_ == 0;
    out_.texts.push_back(std::move(text));
    // Bytes of a single-byte code page may be GBK that a wrong font set shows as Latin letters:
    // they are searched as bytes too.
    if (slot.units == TextUnits::kCodePage && is_single_byte_code_page(encoding)) {
      out_.opaque.push_back(units);
    }
  }

  void nested(std::size_t from, std::size_t size) {
    if (depth_ + 1 > kMaxNesting) return fail(MetafileFault::kTooDeep);
    exclude(from, from + size);
    Reader inner(bytes_.substr(from, size), depth_ + 1, out_);
    inner.read();
  }

  // A record keeping a copy of the drawing in the other format.
  void cache_record(std::size_t at) {
    if (depth_ == 0) out_.cache_records.push_back(at);
  }

  // A piece of the EMF a WMF keeps in its comment escapes; false when the escape is none.
  bool embedded_emf_piece(std::string_view record);
  // The EMF put together from the pieces: read as a nested metafile, or, when it does not make
  // one, searched as bytes.
  void embedded_emf();

  std::size_t emf();
  void emf_record(EmfType type, std::size_t at, std::string_view record);
  void emf_text_out(EmfType type, std::size_t at, std::string_view record);
  void comment(std::size_t at, std::string_view record);
  void plus_records(std::size_t at, std::string_view record, std::size_t end);
  void plus_object(std::size_t at, std::string_view plus, unsigned flags);
  std::size_t wmf();
  void wmf_record(WmfFunction f, std::size_t at, std::string_view record);

  std::string_view bytes_;
  int depth_;
  MetafileTextRead& out_;
  std::size_t opaque_from_ = 0;
  // EMF: font handles to their character sets; WMF: the object table, -1 for what is no font.
  std::map<std::uint32_t, unsigned> emf_fonts_;
  std::vector<std::optional<int>> wmf_objects_;
  unsigned charset_ = kDefaultCharset;
  std::string emf_pieces_;  // a WMF's embedded EMF, piece by piece
};

bool Reader::embedded_emf_piece(std::string_view record) {
  // The escape's function and byte count, then the comment: "WMFC", its type and version, a
  // checksum, flags, the count of such records, this piece's size, what remains, the whole size.
  if (record.size() < 10 || get16(record, 6) != kEscapeComment) return false;
  const std::string_view data =
      record.substr(10, std::min<std::size_t>(get16(record, 8), record.size() - 10));
  if (data.size() < kEmbeddedEmfChunk || get32(data, 0) != kEmbeddedEmf) return false;
  const std::uint32_t piece = get32(data, 22);
  if (!fits(data.size(), kEmbeddedEmfChunk, piece)) return false;
  emf_pieces_ += data.substr(kEmbeddedEmfChunk, piece);
  return true;
}

void Reader::embedded_emf() {
  if (emf_pieces_.empty()) return;
  out_.assembled.push_back(std::make_unique<std::string>(std::move(emf_pieces_)));
  const std::string_view emf = *out_.assembled.back();
  if (!is_emf(emf) || depth_ + 1 > kMaxNesting) {
    out_.opaque.push_back(emf);
    return;
  }
  Reader inner(emf, depth_ + 1, out_);
  inner.read();
}

std::size_t Reader::emf() {
  const std::size_t end = get32(bytes_, 48);
  if (end > bytes_.size() || end < kEmfHeaderMin) {
    fail(MetafileFault::kDamaged);
    return std::min(end, bytes_.size());
  }
  bool finished = false;
  std::size_t at = 0;
  while (at < end && !finished) {
    if (end - at < 8) break;
    const std::uint32_t size = get32(bytes_, at + 4);
    if (size < 8 || size > end - at) break;  // a size off the 4-byte grid is read all the same
    const auto type = static_cast<EmfType>(get32(bytes_, at));
    if (at == 0 && (type != EmfType::kHeader || size < kEmfHeaderMin)) break;
    emf_record(type, at, bytes_.substr(at, size));
    finished = type == EmfType::kEof;
    at += size;
  }
  if (!finished) fail(MetafileFault::kDamaged);
  return end;
}

void Reader::emf_record(EmfType type, std::size_t at, std::string_view record) {
  // Every record but a comment is read here as a whole (its text as text, its numbers passed
  // over), or is searched as bytes when its type may keep data of no known structure.
  const bool known = type != EmfType::kComment &&
                     (emf_holds_only_numbers(static_cast<std::uint32_t>(type)) ||
                      is_pixel_record(type) || type == EmfType::kHeader || type == EmfType::kEof ||
                      type == EmfType::kExtCreateFontIndirectW || type == EmfType::kExtTextOutA ||
                      type == EmfType::kExtTextOutW || type == EmfType::kPolyTextOutA ||
                      type == EmfType::kPolyTextOutW || type == EmfType::kSmallTextOut);
  if (known) exclude(at, at + record.size());
  switch (type) {
    case EmfType::kHeader:
      if (const auto slot = emf_description(record)) {
        add_text(at, 0, *slot, MetafilePlace::kDescription, "UTF-16LE", at);
      } else {
        fail(MetafileFault::kDamaged);
      }
      return;
    case EmfType::kExtTextOutA:
    case EmfType::kExtTextOutW:
    case EmfType::kPolyTextOutA:
    case EmfType::kPolyTextOutW:
    case EmfType::kSmallTextOut:
      return emf_text_out(type, at, record);
    case EmfType::kComment:
      return comment(at, record);
    case EmfType::kExtCreateFontIndirectW:
      if (record.size() >= 36) {
        emf_fonts_[get32(record, 8)] = static_cast<unsigned char>(record[35]);
      }
      return;
    case EmfType::kSelectObject:
      if (record.size() >= 12) {
        const std::uint32_t handle = get32(record, 8);
        if ((handle & kStockObject) != 0) charset_ = kDefaultCharset;
        if (auto it = emf_fonts_.find(handle); it != emf_fonts_.end()) charset_ = it->second;
      }
      return;
    case EmfType::kDeleteObject:
      if (record.size() >= 12) emf_fonts_.erase(get32(record, 8));
      return;
    default:
      return;
  }
}

void Reader::emf_text_out(EmfType type, std::size_t at, std::string_view record) {
  const bool wide = type == EmfType::kExtTextOutW || type == EmfType::kPolyTextOutW;
  const TextUnits units = wide ? TextUnits::kUtf16 : TextUnits::kCodePage;
  const char* encoding = wide ? "UTF-16LE" : code_page_of_charset(charset_);
  if (type == EmfType::kPolyTextOutA || type == EmfType::kPolyTextOutW) {
    const auto slots = emf_poly_text_out(record, units, nullptr);
    if (!slots) return fail(MetafileFault::kDamaged);
    for (std::size_t i = 0; i < slots->size(); ++i) {
      add_text(at, i, (*slots)[i], MetafilePlace::kTextOut, encoding, at);
    }
    return;
  }
  const auto slot =
      type == EmfType::kSmallTextOut ? emf_small_text_out(record) : emf_ext_text_out(record, units);
  if (!slot) return fail(MetafileFault::kDamaged);
  if (type == EmfType::kSmallTextOut) {
    encoding = slot->units == TextUnits::kLatin1 ? "ISO-8859-1" : "UTF-16LE";
  }
  add_text(at, 0, *slot, MetafilePlace::kTextOut, encoding, at);
}

void Reader::comment(std::size_t at, std::string_view record) {
  if (record.size() < 16) return;
  const std::uint32_t data_size = get32(record, 8);
  if (!fits(record.size(), 12, data_size)) return fail(MetafileFault::kDamaged);
  if (data_size < 4) return;
  const std::uint32_t id = get32(record, 12);
  if (id == kEmfPlusComment) return plus_records(at, record, 12 + data_size);
  if (id != kPublicComment || data_size < 8) return;
  const std::uint32_t kind = get32(record, 16);
  if (kind == kBeginGroup) {
    // The group's bounds, then its description's length in characters and the description.
    StringSlot slot;
    slot.count_field = 36;
    slot.string_at = 40;
    if (data_size < 28) return fail(MetafileFault::kDamaged);
    slot.count = get32(record, 36);
    if (!fits(12 + data_size, 40, std::uint64_t{slot.count} * 2)) {
      return fail(MetafileFault::kDamaged);
    }
    exclude(at, at + record.size());
    return add_text(at, 0, slot, MetafilePlace::kGroupDescription, "UTF-16LE", at);
  }
  if (kind == kWindowsMetafile && data_size >= 26) {
    // Version, checksum and flags, then the WMF's size and the WMF it was converted from.
    const std::uint32_t size = get32(record, 12 + 18);
    if (fits(data_size, 22, size) && is_wmf(record.substr(12 + 22, size))) {
      cache_record(at);
      nested(at + 12 + 22, size);
    }
  }
}

void Reader::plus_records(std::size_t at, std::string_view record, std::size_t end) {
  std::size_t pos = 16;  // after the comment's header and the "EMF+" identifier
  while (pos < end) {
    if (end - pos < 12) return fail(MetafileFault::kDamaged);
    const auto type = static_cast<PlusType>(get16(record, pos));
    const unsigned flags = get16(record, pos + 2);
    const std::uint32_t size = get32(record, pos + 4);
    const std::uint32_t data_size = get32(record, pos + 8);
    if (size < 12 || size > end - pos || data_size > size - 12) {
      return fail(MetafileFault::kDamaged);
    }
    const std::string_view plus = record.substr(pos, size);
    if (type == PlusType::kDrawString || type == PlusType::kDrawDriverString) {
      const auto slot =
          type == PlusType::kDrawString ? plus_draw_string(plus) : plus_draw_driver_string(plus);
      if (!slot) return fail(MetafileFault::kDamaged);
      exclude(at + pos, at + pos + size);
      add_text(at, pos, *slot, MetafilePlace::kPlusString, "UTF-16LE", at + pos);
    } else if (type == PlusType::kObject) {
      plus_object(at + pos, plus, flags);
    } else if (plus_holds_only_numbers(static_cast<std::uint16_t>(type))) {
      exclude(at + pos, at + pos + size);
    }
    pos += size;
  }
}

void Reader::plus_object(std::size_t at, std::string_view plus, unsigned flags) {
  const unsigned kind = flags >> 8 & 0x7F;
  if (kind == kPlusFont) return exclude(at, at + plus.size());
  // A piece of an object continued over several records, or an image of another kind: searched
  // as bytes.
  if (kind != kPlusImage || (flags & kPlusContinued) != 0 || plus.size() < 28) return;
  // Version, image type (1 bitmap, 2 metafile); a bitmap's width, height, stride, pixel format and
  // kind (0 pixels, 1 a compressed file whose metadata is stored as it is); a metafile's type and
  // size.
  const std::uint32_t image = get32(plus, 16);
  if (image == 1 && plus.size() >= 40 && get32(plus, 36) == 0) {
    return exclude(at, at + plus.size());
  }
  if (image == 2) {
    const std::uint32_t size = get32(plus, 24);
    if (!fits(plus.size(), 28, size)) return fail(MetafileFault::kDamaged);
    nested(at + 28, size);
  }
}

std::size_t Reader::wmf() {
  const std::size_t head = wmf_header_at(bytes_);
  const std::uint64_t words = get32(bytes_, head + 6);
  const std::uint64_t end = head + words * 2;
  if (end > bytes_.size() || end < head + kWmfHeaderBytes) {
    fail(MetafileFault::kDamaged);
    return bytes_.size();
  }
  exclude(0, head + kWmfHeaderBytes);
  bool finished = false;
  std::size_t at = head + kWmfHeaderBytes;
  while (at < end && !finished) {
    if (end - at < 6) break;
    const std::uint64_t size = std::uint64_t{get32(bytes_, at)} * 2;
    if (size < 6 || size > end - at) break;
    const auto function = static_cast<WmfFunction>(get16(bytes_, at + 4));
    wmf_record(function, at, bytes_.substr(at, static_cast<std::size_t>(size)));
    finished = function == WmfFunction::kEof;
    at += static_cast<std::size_t>(size);
  }
  if (!finished) fail(MetafileFault::kDamaged);
  embedded_emf();
  return static_cast<std::size_t>(end);
}

void Reader::wmf_record(WmfFunction f, std::size_t at, std::string_view record) {
  if (f == WmfFunction::kTextOut || f == WmfFunction::kExtTextOut) {
    const auto slot = f == WmfFunction::kTextOut ? wmf_text_out(record) : wmf_ext_text_out(record);
    if (!slot) return fail(MetafileFault::kDamaged);
    exclude(at, at + record.size());
    return add_text(at, 0, *slot, MetafilePlace::kTextOut, code_page_of_charset(charset_), at);
  }
  if (f == WmfFunction::kEscape && embedded_emf_piece(record)) {
    cache_record(at);
    return exclude(at, at + record.size());
  }
  if (creates_wmf_object(f)) {
    // A new object takes the lowest free place of the table.
    std::optional<int> object = -1;
    if (f == WmfFunction::kCreateFontIndirect && record.size() >= 20) {
      object = static_cast<unsigned char>(record[6 + 13]);
    }
    auto free = std::find(wmf_objects_.begin(), wmf_objects_.end(), std::nullopt);
    if (free != wmf_objects_.end()) {
      *free = object;
    } else if (wmf_objects_.size() < 0xFFFF) {
      wmf_objects_.push_back(object);
    }
  } else if ((f == WmfFunction::kSelectObject || f == WmfFunction::kDeleteObject) &&
             record.size() >= 8) {
    const std::size_t index = get16(record, 6);
    if (index < wmf_objects_.size() && wmf_objects_[index]) {
      if (f == WmfFunction::kDeleteObject) {
        wmf_objects_[index].reset();
      } else if (*wmf_objects_[index] >= 0) {
        charset_ = static_cast<unsigned>(*wmf_objects_[index]);
      }
    }
  }
  if (is_pixel_record(f) || wmf_holds_only_numbers(static_cast<std::uint16_t>(f))) {
    exclude(at, at + record.size());  // a font's family name is the layout's, as elsewhere
  }
}

}  // namespace

bool looks_like_metafile(std::string_view bytes) { return is_emf(bytes) || is_wmf(bytes); }

MetafileTextRead read_metafile_text(std::string_view bytes) {
  MetafileTextRead out;
  out.format = is_emf(bytes) ? MetafileFormat::kEmf : MetafileFormat::kWmf;
  Reader reader(bytes, 0, out);
  out.end = reader.read();
  return out;
}

}  // namespace qr
