// The entries of a zip archive read through their local headers alone, in the order they are
// stored, as a stream reader reads them: for a package whose central directory is damaged or
// missing, which libzip refuses to open while such readers still take every entry out of it. The
// export's last check reads such a package to the end this way rather than judge it by its
// compressed bytes.
//
// Every entry is read to its end or the reading fails naming it: stored entries as they are,
// deflated ones inflated, each within the cap the caller gives for it (counted in bytes actually
// inflated, not the sizes the headers claim). An entry cut short by the end of the bytes gives
// what its bytes hold. Work and memory are linear in the bytes given and the caps.
//
// Usage:
//   ZipStream stream(bytes);
//   while (true) {
//     QR_ASSIGN_OR_RETURN(std::optional<StreamedEntry> e, stream.next(cap));
//     if (!e) break;
//     ... e->name, e->data ...
//   }
//   ... stream.rest() ...
#ifndef QR_FORMATS_CHECK_ZIP_STREAM_H_
#define QR_FORMATS_CHECK_ZIP_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

struct StreamedEntry {
  std::string name;  // the local header's name, raw bytes
  std::string data;  // the entry's bytes, inflated
};

class ZipStream {
 public:
  // Keeps a view of `bytes`, which must outlive the stream.
  explicit ZipStream(std::string_view bytes) : bytes_(bytes) {}

  // The next entry, its data inflated to at most `max_bytes`; none when no local header follows
  // (the central directory, the end, or bytes of another kind). Failures, each naming the entry by
  // its local header's name:
  //   "条目 {} 已加密，无法读取"
  //   "条目 {} 使用了不支持的压缩方式（{method}）"
  //   "条目 {} 的压缩数据已损坏"
  //   "条目 {} 解压后超过 {limit} 上限"
  //   "条目 {} 的长度无法确定" (stored, its size given only after it, where no record of it is
  //   found)
  // After a failure the stream gives no more entries.
  Result<std::optional<StreamedEntry>> next(std::uint64_t max_bytes);

  // The bytes after the last entry read: the central directory and end record, or what is left
  // of them, or bytes of no known kind. None of it is compressed by a structure the stream knows.
  std::string_view rest() const { return bytes_.substr(pos_); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace qr

#endif  // QR_FORMATS_CHECK_ZIP_STREAM_H_
