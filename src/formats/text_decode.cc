#include "formats/text_decode.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <memory>

#include "base/message.h"
#include "base/text.h"
#include "formats/file_io.h"

namespace qr {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Every malformed sequence becomes one U+FFFD, as the WHATWG decoders do. The exception is
// WHATWG's gb18030 mapping of the lone byte 0x80 to U+20AC, which ICU treats as malformed.
void substitute_callback(const void* context, UConverterToUnicodeArgs* args, const char* code_units,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  const bool gb18030 = context != nullptr;
  const UChar replacement =
      gb18030 && length == 1 && static_cast<unsigned char>(code_units[0]) == 0x80 ? 0x20AC : 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

}  // namespace

std::string decode_with(const char* encoding, std::string_view bytes) {
  if (bytes.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open(encoding, &status));
  if (U_FAILURE(status)) return utf8_lossy(bytes);  // ICU data missing: never fail
  static const int kGb18030Tag = 1;
  const void* context = std::string_view(encoding) == "gb18030" ? &kGb18030Tag : nullptr;
  ucnv_setToUCallBack(cnv.get(), substitute_callback, context, nullptr, nullptr, &status);
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), cnv.get(), status);
  if (U_FAILURE(status)) return utf8_lossy(bytes);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string decode_text_bytes(std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    while (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return decode_with("UTF-16LE", bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) return decode_with("UTF-16BE", bytes.substr(2));
  return decode_with("gb18030", bytes);
}

Result<std::string> read_text_with_fallback(const std::string& path) {
  auto bytes = read_regular_file(path, kMaxTextFileBytes);
  if (!bytes) return Err(message("读取文件失败: {}", bytes.error()));
  return decode_text_bytes(*bytes);
}

}  // namespace qr
