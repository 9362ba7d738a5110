#include "formats/part_text.h"

#include <optional>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"

namespace qr {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (char32_t{b} << 8 | a) : (char32_t{a} << 8 | b);
  };
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    utf8_append(out, cp);
  }
  return out;
}

void append_unit(std::string& out, char32_t unit, bool little_endian) {
  const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
  out += little_endian ? lo : hi;
  out += little_endian ? hi : lo;
}

std::string utf8_to_utf16(std::string_view text, bool little_endian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const auto cp = utf8_decode(text, i, &len);
    // The rewriters write UTF-8 only; a byte that is none becomes U+FFFD rather than garbage.
    const char32_t c = cp ? *cp : 0xFFFD;
    i += cp ? len : 1;
    if (c >= 0x10000) {
      append_unit(out, 0xD800 + ((c - 0x10000) >> 10), little_endian);
      append_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), little_endian);
    } else {
      append_unit(out, c, little_endian);
    }
  }
  return out;
}

}  // namespace

Result<PartText> decode_part_bytes(std::string bytes) {
  using namespace std::string_view_literals;
  struct Form {
    std::string_view start;
    std::size_t skip;  // the mark's bytes
    TextBytes form;
  };
  static constexpr Form kUtf16[] = {
      {"\xFF\xFE"sv, 2, TextBytes::kUtf16LeMark},
      {"\xFE\xFF"sv, 2, TextBytes::kUtf16BeMark},
      {"<\0?\0"sv, 0, TextBytes::kUtf16Le},
      {"\0<\0?"sv, 0, TextBytes::kUtf16Be},
  };
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) {
    bytes.erase(0, 3);
    if (!is_valid_utf8(bytes)) return Err(kNotUtf8Cause);
    return PartText{std::move(bytes), TextBytes::kUtf8Mark};
  }
  for (const Form& f : kUtf16) {
    if (!starts_with_bytes(bytes, f.start)) continue;
    const bool little = f.form == TextBytes::kUtf16LeMark || f.form == TextBytes::kUtf16Le;
    auto text = utf16_to_utf8(std::string_view(bytes).substr(f.skip), little);
    if (!text) return Err(kNotUtf16Cause);
    return PartText{std::move(*text), f.form};
  }
  if (!is_valid_utf8(bytes)) return Err(kNotUtf8Cause);
  return PartText{std::move(bytes), TextBytes::kUtf8};
}

std::string encode_part_bytes(std::string text, TextBytes form) {
  switch (form) {
    case TextBytes::kUtf8:
      return text;
    case TextBytes::kUtf8Mark:
      return text.insert(0, "\xEF\xBB\xBF");
    case TextBytes::kUtf16LeMark:
      return "\xFF\xFE" + utf8_to_utf16(text, true);
    case TextBytes::kUtf16BeMark:
      return "\xFE\xFF" + utf8_to_utf16(text, false);
    case TextBytes::kUtf16Le:
      return utf8_to_utf16(text, true);
    case TextBytes::kUtf16Be:
      return utf8_to_utf16(text, false);
  }
  return text;
}

Result<std::string> read_decoded_part(ZipArchive& archive, std::size_t index) {
  auto bytes = archive.read(index, kMaxZipPartBytes);
  if (!bytes) return Err(message("读取 {} 失败: {}", archive.name(index), bytes.error()));
  auto decoded = decode_part_bytes(std::move(*bytes));
  if (!decoded) return Err(message("读取 {} 失败: {}", archive.name(index), decoded.error()));
  return std::move(decoded->text);
}

Status prepare_text_parts(ZipArchive& source, const std::set<std::string, std::less<>>& names,
                          const PartRewriter& rewrite, PreparedEntries& prepared) {
  for (const std::string& name : names) {
    const auto index = source.find(name);
    if (!index || !source.check_openable(*index) || prepared.contains(name)) continue;
    auto bytes = source.read(*index, kMaxZipPartBytes);
    if (!bytes) return Err(message("读取 {} 失败: {}", name, bytes.error()));
    auto decoded = decode_part_bytes(std::move(*bytes));
    if (!decoded) return Err(message("读取 {} 失败: {}", name, decoded.error()));
    QR_ASSIGN_OR_RETURN(std::string text, rewrite_part(name, decoded->text, rewrite));
    prepared.emplace(name, encode_part_bytes(std::move(text), decoded->form));
  }
  return Ok();
}

}  // namespace qr
