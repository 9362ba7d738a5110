/*
 * Supplies the display name of each form and turns the originals into a flat list of byte
 * patterns, each carrying the index of its original so that a match can be traced back.
 */
#include "formats/check/original_forms.h"

#include <algorithm>
#include <unordered_set>

#include "base/text.h"
#include "formats/text_decode.h"

namespace qr {
std::string_view original_form_name(OriginalForm form) {
  switch (form) {
    case OriginalForm::kUtf8:
      return "UTF-8 文本";
    case OriginalForm::kCharRef:
      return "字符引用";
    case OriginalForm::kUtf16Le:
      return "UTF-16LE 编码";
    case OriginalForm::kUtf16Be:
      return "UTF-16BE 编码";
    case OriginalForm::kGb18030:
      return "GB18030 编码";
    case OriginalForm::kPercent:
      return "百分号编码";
    case OriginalForm::kUnderscore:
      return "_xHHHH_ 转义";
  }
  // Reached only by a value outside the enumerators, as the switch has no default.
  return "";
}

std::vector<FormPattern> byte_form_patterns(const std::vector<std::string_view>& originals) {
  std::vector<FormPattern> out;
  std::unordered_set<std::string> seen;
  const auto add = [&](std::string bytes, std::size_t i, OriginalForm form) {
    // The set keeps its own copy, so the string can still be moved below. Different originals can
    // collide: "ab" in big-endian and U+6100 U+6200 in little-endian are both 00 61 00 62, and the
    // earlier original keeps the pattern.
    if (bytes.empty() || !seen.insert(bytes).second) return;
    out.push_back({std::move(bytes), static_cast<std::uint32_t>(i), form});
  };
  for (std::size_t i = 0; i < originals.size(); ++i) {
    const std::string_view o = originals[i];
    if (o.empty()) continue;
    add(utf8_to_utf16(o, Utf16Order::little_endian), i, OriginalForm::kUtf16Le);
    add(utf8_to_utf16(o, Utf16Order::big_endian), i, OriginalForm::kUtf16Be);
    const bool ascii = std::all_of(o.begin(), o.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) continue;
    // When the encoder gives no result, the original keeps just its UTF-16 patterns.
    if (auto gb = encode_with("GB18030", o)) add(std::move(*gb), i, OriginalForm::kGb18030);
  }
  return out;
}

}  // namespace qr
