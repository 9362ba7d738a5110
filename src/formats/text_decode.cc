#include "formats/text_decode.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/message.h"
#include "base/text.h"
#include "formats/encoding_sniff.h"
#include "formats/file_io.h"

namespace qr {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

struct CallbackState {
  bool gb18030 = false;
  std::size_t malformed = 0;
};

// Every malformed sequence becomes one U+FFFD, as the WHATWG decoders do. The exception is
// WHATWG's gb18030 mapping of the lone byte 0x80 to U+20AC, which ICU treats as malformed.
void substitute_callback(const void* context, UConverterToUnicodeArgs* args, const char* code_units,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  auto* state = static_cast<CallbackState*>(const_cast<void*>(context));
  const bool euro =
      state->gb18030 && length == 1 && static_cast<unsigned char>(code_units[0]) == 0x80;
  if (!euro) ++state->malformed;
  const UChar replacement = euro ? 0x20AC : 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// Big5 as the WHATWG standard defines it is Big5 with the Hong Kong additions.
const char* icu_label(std::string_view detected) {
  if (detected == "GB18030") return "gb18030";
  if (detected == "Big5") return "Big5-HKSCS";
  return nullptr;
}

std::string decode_detected(const std::string& name, std::string_view bytes) {
  const char* label = icu_label(name);
  return decode_with(label != nullptr ? label : name.c_str(), bytes);
}

std::string decode_utf16(Utf16Order order, std::string_view bytes) {
  return *utf16_to_utf8(bytes, order, Utf16Errors::kReplace);
}

std::optional<std::string> decode_marked(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    if (!is_valid_utf8(bytes)) return utf8_lossy(bytes.substr(3));
    while (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes);
  }
  if (bytes.starts_with("\xFF\xFE"))
    return decode_utf16(Utf16Order::little_endian, bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(Utf16Order::big_endian, bytes.substr(2));
  return std::nullopt;
}

// Chinese UTF-16 without a mark or a NUL is believed from eight characters on: shorter, a word
// or two of Latin text in pairs reads as ideographs as readily.
constexpr std::size_t kMinUnmarkedUtf16Bytes = 16;

// Valid UTF-8 up to an incomplete last character: a file cut short by a byte count. The text
// before must hold a multi-byte character, or a Latin-1 word ending in "é" would pass.
bool is_cut_utf8(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const std::string_view whole = bytes.substr(0, bytes.size() - back);
    return need > back && is_valid_utf8(whole) &&
           std::any_of(whole.begin(), whole.end(),
                       [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
  }
  return false;
}

// GB18030 or Big5, the reading with the larger share of frequent characters first.
std::optional<std::string> frequent_cjk_reading(std::string_view bytes) {
  const FrequentShare gb = frequent_share(bytes, CjkLegacy::gb18030);
  const FrequentShare big5 = frequent_share(bytes, CjkLegacy::big5);
  const bool big5_first = big5.frequent * gb.multibyte > gb.frequent * big5.multibyte;
  const std::pair<const char*, FrequentShare> readings[] = {
      big5_first ? std::pair{"Big5-HKSCS", big5} : std::pair{"gb18030", gb},
      big5_first ? std::pair{"gb18030", gb} : std::pair{"Big5-HKSCS", big5}};
  for (const auto& [label, share] : readings) {
    if (share.multibyte == 0 || share.frequent * 2 < share.multibyte) continue;
    auto decoded = decode_counting(label, bytes);
    if (decoded && decoded->malformed == 0) return std::move(decoded->text);
  }
  return std::nullopt;
}

// Steps 4 to 9 of decode_text_bytes: bytes that are neither marked, valid UTF-8 nor UTF-16 with
// NULs.
Result<std::string> decode_unmarked(std::string_view bytes, std::optional<Utf16Order> utf16) {
  if (is_cut_utf8(bytes)) return utf8_lossy(bytes);
  const std::vector<Detection> answers = detect_encodings(bytes);
  if (auto name = chinese_answer(answers)) return decode_detected(*name, bytes);
  if (auto name = japanese_or_korean_answer(answers)) return decode_detected(*name, bytes);
  if (auto text = frequent_cjk_reading(bytes)) return std::move(*text);
  if (utf16 && bytes.size() >= kMinUnmarkedUtf16Bytes && has_many_high_bytes(bytes)) {
    return decode_utf16(*utf16, bytes);
  }
  if (auto name = single_byte_answer(answers, bytes.size())) {
    auto decoded = decode_counting(name->c_str(), bytes);
    if (decoded) return std::move(decoded->text);
  }
  return Err(kUndecidableEncoding);
}

}  // namespace

// The callback's state lives beside the converter that points at it, so a moved decoder keeps
// both together.
struct TextDecoder::Converter {
  std::unique_ptr<UConverter, ConverterCloser> cnv;
  CallbackState state;
};

TextDecoder::TextDecoder(const char* encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open(encoding, &status));
  if (U_FAILURE(status)) return;
  converter_ = std::make_unique<Converter>(
      Converter{std::move(cnv), CallbackState{std::string_view(encoding) == "gb18030", 0}});
  ucnv_setToUCallBack(converter_->cnv.get(), substitute_callback, &converter_->state, nullptr,
                      nullptr, &status);
  if (U_FAILURE(status)) converter_.reset();
}

TextDecoder::~TextDecoder() = default;
TextDecoder::TextDecoder(TextDecoder&&) noexcept = default;
TextDecoder& TextDecoder::operator=(TextDecoder&&) noexcept = default;

std::optional<DecodedText> TextDecoder::decode_counting(std::string_view bytes) {
  if (!converter_) return std::nullopt;
  if (bytes.empty()) return DecodedText{};
  // A piece cut short inside a character must not carry its state into the next one.
  ucnv_resetToUnicode(converter_->cnv.get());
  converter_->state.malformed = 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter_->cnv.get(),
                          status);
  if (U_FAILURE(status)) return std::nullopt;
  DecodedText out;
  text.toUTF8String(out.text);
  out.malformed = converter_->state.malformed;
  return out;
}

std::string TextDecoder::decode_with(std::string_view bytes) {
  auto decoded = decode_counting(bytes);
  return decoded ? std::move(decoded->text) : utf8_lossy(bytes);  // ICU data missing: never fail
}

std::optional<DecodedText> decode_counting(const char* encoding, std::string_view bytes) {
  return TextDecoder(encoding).decode_counting(bytes);
}

std::string decode_with(const char* encoding, std::string_view bytes) {
  return TextDecoder(encoding).decode_with(bytes);
}

std::optional<std::string> encode_with(const char* encoding, std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open(encoding, &status));
  if (U_FAILURE(status)) return std::nullopt;
  // A character without a mapping stops the conversion instead of becoming a substitute byte.
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out(static_cast<std::size_t>(unicode.length()) * 4 + 4, '\0');
  const int32_t n =
      unicode.extract(out.data(), static_cast<int32_t>(out.size()), cnv.get(), status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Result<std::string> decode_text_bytes(std::string_view bytes) {
  if (auto marked = decode_marked(bytes)) {
    if (too_many_control_bytes(*marked)) return Err(kNotTextFile);
    return std::move(*marked);
  }
  const bool utf8 = is_valid_utf8(bytes);
  const bool controls = too_many_control_bytes(bytes);
  if (utf8 && !controls) return std::string(bytes);  // most files end here
  const std::optional<Utf16Order> utf16 = plausible_utf16_order(bytes);
  // UTF-16 holds a NUL for every ASCII character and control bytes in one Chinese character in
  // ten, which the control count refuses, while its own reading holds no control.
  if (utf16 && (controls || bytes.find('\0') != std::string_view::npos)) {
    return decode_utf16(*utf16, bytes);
  }
  if (controls) return Err(kNotTextFile);
  return decode_unmarked(bytes, utf16);
}

Result<std::string> read_text_with_fallback(const std::string& path) {
  auto bytes = read_regular_file(path, kMaxTextFileBytes);
  if (!bytes) return Err(message("读取文件失败: {}", bytes.error()));
  return decode_text_bytes(*bytes);
}

}  // namespace qr
