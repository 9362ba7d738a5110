/*
 * Finds from the first bytes how a part's text is stored, decodes it to UTF-8 and encodes it back.
 * The detected form travels with the text in PartText, so a rewritten part gets back the byte
 * order and mark that decoding removed. prepare_text_parts runs this round trip around
 * rewrite_part for the named entries, while read_decoded_part drops the form and so serves reading
 * alone. Decoding is strict in both: bytes that do not hold to their form end in an error, not in
 * replacement characters.
 */
#include "formats/part_text.h"

#include <cassert>
#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"

namespace qr {
namespace {

Utf16Order utf16_order(TextBytes form) {
  return form == TextBytes::kUtf16LeMark || form == TextBytes::kUtf16Le ? Utf16Order::little_endian
                                                                        : Utf16Order::big_endian;
}

}  // namespace

TextBytes text_bytes_form(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL bytes. As a plain C string the last entry would be cut to an empty
  // prefix, which every input starts with.
  static constexpr std::pair<std::string_view, TextBytes> kStarts[] = {
      {"\xEF\xBB\xBF"sv, TextBytes::kUtf8Mark}, {"\xFF\xFE"sv, TextBytes::kUtf16LeMark},
      {"\xFE\xFF"sv, TextBytes::kUtf16BeMark},  {"<\0?\0"sv, TextBytes::kUtf16Le},
      {"\0<\0?"sv, TextBytes::kUtf16Be},
  };
  for (const auto& [start, form] : kStarts) {
    if (bytes.starts_with(start)) return form;
  }
  return TextBytes::kUtf8;
}

std::size_t text_bytes_mark_size(TextBytes form) {
  switch (form) {
    case TextBytes::kUtf8Mark:
      return 3;
    case TextBytes::kUtf16LeMark:
    case TextBytes::kUtf16BeMark:
      return 2;
    default:
      return 0;
  }
}

bool is_utf16_bytes(TextBytes form) {
  return form != TextBytes::kUtf8 && form != TextBytes::kUtf8Mark;
}

std::optional<std::string> decode_utf16_bytes(std::string_view bytes, TextBytes form,
                                              Utf16Errors errors) {
  // The caller checks the form first; utf16_order would take a UTF-8 form for big-endian.
  assert(is_utf16_bytes(form));
  return utf16_to_utf8(bytes.substr(text_bytes_mark_size(form)), utf16_order(form), errors);
}

Result<PartText> decode_part_bytes(std::string bytes) {
  const TextBytes form = text_bytes_form(bytes);
  if (is_utf16_bytes(form)) {
    auto text = decode_utf16_bytes(bytes, form, Utf16Errors::kRefuse);
    if (!text) return Err(kNotUtf16Cause);
    return PartText{std::move(*text), form};
  }
  // For plain kUtf8 the mark size is 0 and nothing is erased. Validation comes after the mark is
  // gone, on exactly the bytes that are returned.
  bytes.erase(0, text_bytes_mark_size(form));
  if (!is_valid_utf8(bytes)) return Err(kNotUtf8Cause);
  return PartText{std::move(bytes), form};
}

std::string encode_part_bytes(std::string text, TextBytes form) {
  switch (form) {
    case TextBytes::kUtf8:
      return text;
    case TextBytes::kUtf8Mark:
      return text.insert(0, "\xEF\xBB\xBF");
    case TextBytes::kUtf16LeMark:
    case TextBytes::kUtf16BeMark:
      return (form == TextBytes::kUtf16LeMark ? "\xFF\xFE" : "\xFE\xFF") +
             utf8_to_utf16(text, utf16_order(form));
    case TextBytes::kUtf16Le:
    case TextBytes::kUtf16Be:
      return utf8_to_utf16(text, utf16_order(form));
  }
  // Reached only by a value outside the enumerators, since each case above returns.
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
    // A name already in `prepared` keeps its earlier content and is not read again.
    if (!index || !source.check_openable(*index) || prepared.contains(name)) continue;
    auto bytes = source.read(*index, kMaxZipPartBytes);
    if (!bytes) return Err(message("读取 {} 失败: {}", name, bytes.error()));
    auto decoded = decode_part_bytes(std::move(*bytes));
    if (!decoded) return Err(message("读取 {} 失败: {}", name, decoded.error()));
    QR_ASSIGN_OR_RETURN(std::string text, rewrite_part(name, decoded->text, rewrite));
    // Encodes with the form found while decoding, so a part that came with FF FE gets that mark
    // and little-endian text again.
    prepared.emplace(name, encode_part_bytes(std::move(text), decoded->form));
  }
  return Ok();
}

}  // namespace qr
