// Whatever bytes a metafile picture holds, reading its text stays inside them (every text valid
// UTF-8, every opaque view a slice of the input or of a metafile it put together, the end within
// it), and a complete reading can be
// written back with every text changed: the result reads to its end again, with the same texts
// in the same order holding the new text, and again without the copy of the drawing a conversion
// kept in the other format. A blank metafile made in its place reads as one that
// draws nothing.
//
// The first byte picks how the rest is framed, so the fuzzer reaches the records without having
// to learn the headers: as it is, as the records of an EMF (a header before them, the end-of-file
// record after, the byte count set), or as the records of a WMF behind a placeable header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "formats/check/metafile_layout.h"
#include "formats/check/metafile_rewrite.h"
#include "formats/check/metafile_text.h"

namespace {

using qr::metafile::append16;
using qr::metafile::append32;
using qr::metafile::put32;

std::string emf_around(std::string_view records) {
  std::string out;
  append32(out, 1);
  append32(out, 108);
  for (const std::uint32_t v : {0u, 0u, 199u, 99u, 0u, 0u, 5291u, 2645u}) append32(out, v);
  append32(out, 0x464D4520);
  append32(out, 0x10000);
  append32(out, 0);
  append32(out, 0);
  append16(out, 1);
  append16(out, 0);
  for (int i = 0; i < 3; ++i) append32(out, 0);
  for (const std::uint32_t v : {1920u, 1080u, 508u, 286u}) append32(out, v);
  for (int i = 0; i < 5; ++i) append32(out, 0);
  out += records;
  for (const std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) append32(out, v);
  put32(out, 48, static_cast<std::uint32_t>(out.size()));
  return out;
}

std::string wmf_around(std::string_view records) {
  std::string body(records.substr(0, records.size() & ~std::size_t{1}));
  append32(body, 3);
  append16(body, 0);
  std::string out("\xD7\xCD\xC6\x9A", 4);
  for (int i = 0; i < 5; ++i) append16(out, i == 3 ? 400 : 0);
  append16(out, 1440);
  append32(out, 0);
  append16(out, 0);  // checksum: not read
  append16(out, 1);
  append16(out, 9);
  append16(out, 0x300);
  append32(out, static_cast<std::uint32_t>(9 + body.size() / 2));
  append16(out, 8);
  append32(out, 0x10000);
  append16(out, 0);
  return out + body;
}

void check_reading(const qr::MetafileTextRead& read, std::string_view bytes) {
  if (read.end > bytes.size()) std::abort();
  for (const qr::MetafileText& t : read.texts) {
    if (!qr::is_valid_utf8(t.text)) std::abort();
  }
  const auto inside = [](std::string_view v, std::string_view of) {
    return v.data() >= of.data() && v.data() + v.size() <= of.data() + of.size();
  };
  for (const std::string_view v : read.opaque) {
    bool held = inside(v, bytes);
    for (const auto& piece : read.assembled) held = held || inside(v, *piece);
    if (!held) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string bytes = data[0] % 3 == 0   ? std::string(rest)
                            : data[0] % 3 == 1 ? emf_around(rest)
                                               : wmf_around(rest);
  const qr::MetafileTextRead read = qr::read_metafile_text(bytes);
  check_reading(read, bytes);
  if (qr::looks_like_metafile(bytes)) {
    const std::string blank = qr::blank_metafile(bytes);
    const qr::MetafileTextRead none = qr::read_metafile_text(blank);
    if (!none.complete || !none.texts.empty()) std::abort();
  }
  if (!read.complete) return 0;
  std::vector<qr::MetafileTextChange> changes;
  for (std::size_t i = 0; i < read.texts.size(); ++i) {
    // ASCII, so any code page can write it.
    if (read.texts[i].rewritable) changes.push_back({i, "[P01]" + std::to_string(i)});
  }
  const auto now = qr::rewrite_metafile_text(bytes, read, changes);
  if (!now) return 0;
  const qr::MetafileTextRead again = qr::read_metafile_text(*now);
  check_reading(again, *now);
  if (!again.complete || again.texts.size() != read.texts.size()) std::abort();
  for (const qr::MetafileTextChange& c : changes) {
    if (again.texts[c.text].text != c.now) std::abort();
  }
  // Without the copy of the drawing in the other format: still whole, and no copy left.
  const auto without =
      qr::rewrite_metafile_text(bytes, read, changes, qr::MetafileCaches::kLeaveOut);
  if (!without) std::abort();  // the same texts were written above
  const qr::MetafileTextRead left = qr::read_metafile_text(*without);
  check_reading(left, *without);
  if (!left.complete || !left.cache_records.empty()) std::abort();
  return 0;
}
