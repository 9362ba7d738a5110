// Loading one document from the user's disk into the plain text the workspace shows and the
// engine scans, routed by the file's extension.
#ifndef QR_FORMATS_DOCUMENT_LOADER_H_
#define QR_FORMATS_DOCUMENT_LOADER_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"

namespace qr {

struct LoadedFile {
  std::string name;                    // file name with extension, or "未命名文档"
  std::string ext;                     // lower-cased extension, "txt" when there is none
  std::string path;                    // the path as given, invalid UTF-8 replaced by U+FFFD
  std::string content;                 // the extracted text
  std::optional<std::string> warning;  // only for PDF

  friend bool operator==(const LoadedFile&, const LoadedFile&) = default;
};

// {"name","ext","path","content","warning"} in that order; warning is null when absent.
nlohmann::ordered_json to_json(const LoadedFile& file);

// Reads the document at `path` (bytes as the system names it). Fails with "{file name}：{cause}",
// the file name being the path's last component (invalid UTF-8 replaced by U+FFFD; the path itself
// when it has none, "未命名文档" when it is empty) and the cause the reader's own text, the
// conversion hint for .doc/.xls, or "暂不支持的文件格式: .{ext}".
Result<LoadedFile> load_document(const std::string& path);

}  // namespace qr

#endif  // QR_FORMATS_DOCUMENT_LOADER_H_
