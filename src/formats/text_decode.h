// Plain-text files in whatever encoding Chinese users' tools save them: UTF-8 (with or without
// byte-order marks), UTF-16 with or without a mark, GB18030 (GBK), Big5, and the other legacy
// encodings ICU's detector names with confidence. Bytes that are not text, or whose encoding
// cannot be told, are refused rather than shown as wrong characters.
#ifndef QR_FORMATS_TEXT_DECODE_H_
#define QR_FORMATS_TEXT_DECODE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

// Plain-text files larger than this are refused rather than loaded into the workspace.
inline constexpr std::uint64_t kMaxTextFileBytes = 256ull << 20;

// The refusals of decode_text_bytes.
inline constexpr char kNotTextFile[] = "无法识别文件编码：文件含有大量控制字符，可能不是文本文件。";
inline constexpr char kUndecidableEncoding[] =
    "无法识别文件编码，请将文件另存为 UTF-8 编码后再导入。";

// The text of a file's bytes, in this order:
//  1. a byte-order mark decides: EF BB BF is UTF-8 (valid UTF-8 loses every leading U+FEFF,
//     invalid bytes after one mark become U+FFFD), FF FE UTF-16LE, FE FF UTF-16BE;
//  2. valid UTF-8 without too many control bytes (too_many_control_bytes) is UTF-8;
//  3. bytes that read as UTF-16 text (plausible_utf16_order) are UTF-16 when they hold too many
//     control bytes or a NUL; other bytes with too many control bytes are refused with
//     kNotTextFile;
//  4. UTF-8 cut short inside its last character is UTF-8;
//  5. ICU's detector names GB18030 or Big5 with confidence (chinese_answer), or Shift_JIS,
//     EUC-JP or EUC-KR while doubting both Chinese ones (japanese_or_korean_answer);
//  6. GB18030 or Big5, whichever holds the larger share of its frequent characters (at least
//     half, GB18030 on a tie), decodes without a malformed sequence;
//  7. the bytes read as UTF-16 text without any NUL (Chinese text of eight characters or more,
//     a quarter of its bytes or more with the high bit set);
//  8. ICU's detector names a single-byte encoding with confidence (single_byte_answer);
//  9. otherwise refused with kUndecidableEncoding.
// A text decoded after a mark is refused with kNotTextFile when it holds too many control
// characters. Malformed sequences of a chosen encoding become U+FFFD.
Result<std::string> decode_text_bytes(std::string_view bytes);

// `bytes` decoded in the encoding ICU knows by `encoding` (a charset label), with the number of
// malformed or unmapped sequences, each of which became one U+FFFD as the WHATWG decoders do;
// nullopt when ICU does not know the label.
struct DecodedText {
  std::string text;
  std::size_t malformed = 0;
};
std::optional<DecodedText> decode_counting(const char* encoding, std::string_view bytes);

// decode_counting's text; an unknown label decodes as UTF-8 with U+FFFD.
std::string decode_with(const char* encoding, std::string_view bytes);

// decode_counting and decode_with over one converter, for a caller that decodes many short
// pieces in one encoding: opening ICU's converter costs more than decoding a character, and
// weighing a match reads its neighbours one character at a time. Each call decodes its bytes on
// their own, as the free functions do. One object serves one thread at a time.
class TextDecoder {
 public:
  explicit TextDecoder(const char* encoding);
  ~TextDecoder();
  TextDecoder(TextDecoder&&) noexcept;
  TextDecoder& operator=(TextDecoder&&) noexcept;

  std::optional<DecodedText> decode_counting(std::string_view bytes);
  std::string decode_with(std::string_view bytes);

 private:
  struct Converter;
  std::unique_ptr<Converter> converter_;  // null when ICU does not know the label
};

// `text` (UTF-8) encoded in the encoding ICU knows by `encoding`; nullopt when ICU does not know
// the label, or `text` holds a character the encoding cannot write or a byte that is no UTF-8.
std::optional<std::string> encode_with(const char* encoding, std::string_view text);

// Reads and decodes the file at `path`; fails with "读取文件失败: {}" or a refusal of
// decode_text_bytes.
Result<std::string> read_text_with_fallback(const std::string& path);

}  // namespace qr

#endif  // QR_FORMATS_TEXT_DECODE_H_
