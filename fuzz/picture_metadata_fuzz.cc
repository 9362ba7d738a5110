// Whatever bytes a picture in an exported document holds, reading its metadata and weighing a
// match in it must stay inside the bytes: no crash, no read past the end, a bounded result. The
// first byte picks the signature the rest is read behind, so every format's parser is reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "formats/match_evidence.h"
#include "formats/original_forms.h"
#include "formats/picture_metadata.h"

namespace {

constexpr std::string_view kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8}, {"\xFF\xD8\xFF", 3}, {"GIF89a", 6},     {"RIFF\0\0\0\0WEBP", 12},
    {"II*\0", 4},             {"MM\0*", 4},         {"Exif\0\0II*\0", 10}, {"", 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view signature = kSignatures[data[0] % std::size(kSignatures)];
  const std::string bytes = std::string(signature) + std::string(rest);
  std::size_t total = 0;
  for (const qr::PictureSegment& s : qr::picture_metadata(bytes)) total += s.bytes.size();
  // Inflated text is capped per chunk; everything else is a copy of the input's own bytes.
  if (total > bytes.size() * 2 + (64u << 20)) std::abort();

  // A match of a short pattern anywhere in the bytes, read in every form.
  if (rest.size() >= 4) {
    const std::size_t start = data[0] % (rest.size() - 3);
    for (const auto form : {qr::OriginalForm::kUtf8, qr::OriginalForm::kUtf16Le,
                            qr::OriginalForm::kUtf16Be, qr::OriginalForm::kPercent,
                            qr::OriginalForm::kUnderscore, qr::OriginalForm::kCharRef}) {
      const qr::MatchContext c = qr::context_of_match(rest, start, start + 4, form, "张三");
      if (c.hit_end > c.text.size() || c.hit_end - c.hit_start != 6) std::abort();
    }
  }
  if (qr::is_valid_utf8(rest)) {
    if (!qr::is_valid_utf8(qr::decode_underscore_escapes(rest)) ||
        !qr::is_valid_utf8(qr::decode_char_refs(rest))) {
      std::abort();
    }
  }
  (void)qr::utf16_to_utf8(rest, qr::OriginalForm::kUtf16Le);
  return 0;
}
