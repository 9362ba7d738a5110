// Whatever bytes a user opens as a text file, decoding them must end in valid UTF-8 text or one
// of the two refusals: no crash, no read past the end in the byte statistics. A part read as
// UTF-8 or UTF-16 is written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "formats/part_text.h"
#include "formats/text_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto text = qr::decode_text_bytes(bytes);
  if (text ? !qr::is_valid_utf8(*text)
           : text.error() != qr::kNotTextFile && text.error() != qr::kUndecidableEncoding) {
    std::abort();
  }
  // A part in UTF-8 or UTF-16 is written back in the bytes it came in.
  if (auto part = qr::decode_part_bytes(std::string(bytes))) {
    if (!qr::is_valid_utf8(part->text)) std::abort();
    if (qr::encode_part_bytes(part->text, part->form) != bytes) std::abort();
  }
  return 0;
}
