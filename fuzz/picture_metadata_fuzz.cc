// Whatever bytes a picture in an exported document holds, reading its metadata and weighing a
// match in it must stay inside the bytes: no crash, no read past the end, a bounded result (the
// segments together no more than the picture's own bytes twice over and the inflate budget, the
// inflated text within its budget, and only compressed text ever left unread). The first byte
// picks the signature the rest is read behind, so every format's parser is reached; behind a zip
// entry's signature the bytes are also read as a package whose directory is damaged, entry by
// entry within a cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "formats/check/escaped_text.h"
#include "formats/check/match_evidence.h"
#include "formats/check/original_forms.h"
#include "formats/check/picture_metadata.h"
#include "formats/check/tiff_metadata.h"
#include "formats/check/zip_stream.h"

namespace {

constexpr std::string_view kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8},
    {"\xFF\xD8\xFF", 3},
    {"GIF89a", 6},
    {"RIFF\0\0\0\0WEBP", 12},
    {"II*\0", 4},
    {"MM\0*", 4},
    {"Exif\0\0II*\0", 10},
    {"", 0},
    {"BM", 2},
    {"\xD7\xCD\xC6\x9A", 4},
    {"\x01\x00\x09\x00\x00\x03", 6},
    {"PK\x03\x04", 4},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view signature = kSignatures[data[0] % std::size(kSignatures)];
  const std::string bytes = std::string(signature) + std::string(rest);
  // A small budget, so the fuzzer reaches its end.
  constexpr std::size_t kBudget = 1u << 16;
  std::size_t total = 0;
  const qr::PictureRead read =
      qr::visit_picture_metadata(bytes, kBudget, [&](const qr::PictureSegment& s) {
        total += s.bytes.size();
        return true;
      });
  if (read.inflated > kBudget || total > bytes.size() * 2 + kBudget) std::abort();
  if (!read.complete() && read.unread_label.empty()) std::abort();
  // TIFF values are stored as they are: a structure read alone leaves nothing unread.
  if (bytes.starts_with("II") || bytes.starts_with("MM")) {
    std::size_t values = 0;
    qr::visit_tiff_values(bytes, [&](qr::SegmentKind, std::string_view v) {
      values += v.size();
      return true;
    });
    if (values > 2 * bytes.size()) std::abort();
  }
  if (bytes.starts_with("PK\x03\x04")) {
    qr::ZipStream stream(bytes);
    for (int n = 0; n < 64; ++n) {
      const auto next = stream.next(kBudget);
      if (!next || !*next) break;
      if ((*next)->data.size() > kBudget) std::abort();
    }
    if (stream.rest().size() > bytes.size()) std::abort();
  }

  // A match of a short pattern anywhere in the bytes, read in every form.
  if (rest.size() >= 4) {
    const std::size_t start = data[0] % (rest.size() - 3);
    for (const auto form :
         {qr::OriginalForm::kUtf8, qr::OriginalForm::kUtf16Le, qr::OriginalForm::kUtf16Be,
          qr::OriginalForm::kGb18030, qr::OriginalForm::kPercent, qr::OriginalForm::kUnderscore,
          qr::OriginalForm::kCharRef}) {
      const qr::MatchContext c = qr::context_of_match(rest, start, start + 4, form, "张三");
      if (c.hit_end > c.text.size() || c.hit_end - c.hit_start != 6) std::abort();
    }
  }
  if (qr::is_valid_utf8(rest) &&
      !qr::is_valid_utf8(
          qr::decode_escapes(rest).value_or(qr::EscapeReading{std::string(rest), {}}).text)) {
    std::abort();
  }
  // The one UTF-16 codec: replacing never fails, and what refusing decodes is the same text and
  // goes back to the same bytes.
  const auto lossy =
      qr::utf16_to_utf8(rest, qr::Utf16Order::little_endian, qr::Utf16Errors::kReplace);
  const auto strict =
      qr::utf16_to_utf8(rest, qr::Utf16Order::little_endian, qr::Utf16Errors::kRefuse);
  if (!lossy || !qr::is_valid_utf8(*lossy)) std::abort();
  if (strict &&
      (*strict != *lossy || qr::utf8_to_utf16(*strict, qr::Utf16Order::little_endian) != rest)) {
    std::abort();
  }
  return 0;
}
