// Base64 in a part's values: the quick look never passes over a part whose values the close look
// would decode, a rewrite puts every changed payload back, and every decoded value is exactly what
// its characters encode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "formats/check/base64_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool may_hold = qr::may_hold_base64(input);
  std::size_t payloads = 0;
  // Every payload loses its first byte, so each one found is changed.
  const qr::Base64Check check = [&](const qr::Base64Value& v, std::string_view place) {
    if (v.bytes.empty() || place.empty()) std::abort();
    ++payloads;
    return qr::Result<std::optional<std::string>>(std::optional<std::string>(v.bytes.substr(1)));
  };
  const auto out = qr::rewrite_base64_values(input, nullptr, check);
  if (!out) std::abort();  // this check never refuses
  if (payloads > 0 && !may_hold) std::abort();
  if (out->has_value() != (payloads > 0)) std::abort();
  for (const qr::Base64Place place : {qr::Base64Place::kAny, qr::Base64Place::kNamed}) {
    const auto value = qr::decode_base64_value(input, place);
    if (!value) continue;
    std::string chars(input.substr(value->head.size()));
    std::erase_if(chars, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    if (qr::base64_encode(value->bytes) != chars) std::abort();
  }
  return 0;
}
