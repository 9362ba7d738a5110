// Plain-text files in whatever encoding Chinese users' tools save them: UTF-8 (with or without
// byte-order marks), UTF-16 with a byte-order mark, or GB18030 (GBK) otherwise.
#ifndef QR_FORMATS_TEXT_DECODE_H_
#define QR_FORMATS_TEXT_DECODE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

// Plain-text files larger than this are refused rather than loaded into the workspace.
inline constexpr std::uint64_t kMaxTextFileBytes = 256ull << 20;

// Valid UTF-8 loses every leading U+FEFF. Otherwise the first bytes choose: EF BB BF is UTF-8,
// FF FE is UTF-16LE, FE FF is UTF-16BE (each mark skipped), anything else GB18030; decoding never
// fails, each malformed sequence becoming U+FFFD as the WHATWG decoders do.
std::string decode_text_bytes(std::string_view bytes);

// Decodes `bytes` in the encoding ICU knows by `encoding` (a charset label); malformed sequences
// become U+FFFD, and an unknown label decodes as UTF-8.
std::string decode_with(const char* encoding, std::string_view bytes);

// Reads and decodes the file at `path`; fails with "读取文件失败: {}".
Result<std::string> read_text_with_fallback(const std::string& path);

}  // namespace qr

#endif  // QR_FORMATS_TEXT_DECODE_H_
