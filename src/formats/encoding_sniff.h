// The evidence a plain-text file without a byte-order mark gives of its encoding: byte
// statistics of our own where a detector is blind, and ICU's charset detector where it is not.
// Pure functions over bytes; `decode_text_bytes` (text_decode.h) weighs them in its fixed order.
#ifndef QR_FORMATS_ENCODING_SNIFF_H_
#define QR_FORMATS_ENCODING_SNIFF_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf16.h"

namespace qr {

// The byte order in which `bytes` read as UTF-16 text a Chinese user writes, or nullopt. ICU's
// detector finds UTF-16 without a mark only from the Latin letters near the start, never for
// Chinese text, so every code unit is judged: it must be a tab, a line break, printable ASCII,
// Latin, Greek or Cyrillic, punctuation, symbols, CJK ideographs, CJK punctuation, kana or
// full-width forms, or half of a valid surrogate pair. At most one unit in fifty may be anything
// else (none in a text under fifty units): GBK and Big5 read as UTF-16 land in Hangul, private
// use and unpaired surrogates for about half of their pairs. Odd lengths are never UTF-16.
// When both orders pass (pure ASCII letters read backwards look like ideographs), the one with
// more ASCII units wins, and little-endian, the order Windows writes, on a tie.
std::optional<Utf16Order> plausible_utf16_order(std::string_view bytes);

// True when at least a quarter of `bytes` have the high bit set: Chinese text in UTF-16 has
// nearly half, Western text in a single-byte encoding a few in a hundred. Asked before UTF-16
// without any NUL is believed, since ASCII letters read in pairs also look like ideographs.
bool has_many_high_bytes(std::string_view bytes);

// True when more than one byte in fifty is a control character other than tab, line feed,
// vertical tab, form feed, carriage return and escape (NUL and DEL included). Text holds
// none; executables, archives and images hold one in ten or more. Meaningful for UTF-8 and
// every ASCII-compatible encoding, whose control bytes are the control characters themselves.
bool too_many_control_bytes(std::string_view bytes);

// The two legacy Chinese encodings, told apart by their frequent characters.
enum class CjkLegacy : std::uint8_t { gb18030, big5 };

// Of the multi-byte characters `bytes` hold when read in `encoding`, how many are frequent
// ones: GB2312's punctuation, full-width forms and hanzi (rows A1-A3, B0-F7; not its kana,
// Greek, Cyrillic and box-drawing rows, where Big5's commonest hanzi fall) for GB18030, Big5's
// symbols and frequent hanzi (A140-C67E) for Big5. A real text scores nearly all of them in
// its own encoding and about half in the other; Latin text or UTF-16 read this way near none.
struct FrequentShare {
  std::size_t frequent = 0;
  std::size_t multibyte = 0;
};
FrequentShare frequent_share(std::string_view bytes, CjkLegacy encoding);

// ICU's charset detector: its answers for the start of a text, best first. ICU scores the
// multi-byte East Asian encodings a flat 10 until more than ten multi-byte characters decode
// with hardly a bad sequence, then by the encoding's most frequent characters, so a real text of
// a sentence or more reaches 100; an answer is believed from kMinDetectorConfidence on.
inline constexpr int kMinDetectorConfidence = 50;
struct Detection {
  std::string name;
  int confidence = 0;
};

// The detector's answers for the first 64 KiB of `bytes`; empty when ICU fails.
std::vector<Detection> detect_encodings(std::string_view bytes);

// GB18030 or Big5 when it is the best answer, believed, and scored above the other one (a
// short Big5 text can score both alike).
std::optional<std::string> chinese_answer(const std::vector<Detection>& answers);

// Shift_JIS, EUC-JP or EUC-KR when it is the best answer and believed while neither GB18030 nor
// Big5 is: on a short Chinese text EUC-KR can edge out GB18030 (90 to 73), and the Chinese
// readings are weighed first then; a Korean text scores GB18030 far lower (43).
std::optional<std::string> japanese_or_korean_answer(const std::vector<Detection>& answers);

// ISO-8859-*, windows-125* or KOI8-R when it is the best answer, believed, and the text is 32
// bytes or more: a Western or Cyrillic text. These are judged by letter statistics that a few
// bytes of Chinese fool (a five-byte GBK word scored 75 as KOI8-R, eight bytes of UTF-16
// Chinese over 50 as windows-1252), so the caller asks only after the Chinese readings failed.
std::optional<std::string> single_byte_answer(const std::vector<Detection>& answers,
                                              std::size_t text_size);

}  // namespace qr

#endif  // QR_FORMATS_ENCODING_SNIFF_H_
