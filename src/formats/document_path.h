// The name and extension of a document path, as the workspace shows them and routes by them.
#ifndef QR_FORMATS_DOCUMENT_PATH_H_
#define QR_FORMATS_DOCUMENT_PATH_H_

#include <optional>
#include <string>
#include <string_view>

namespace qr {

// Shown when a path has no usable file name.
inline constexpr char kUnnamedDocument[] = "未命名文档";

// The last normal component of `path` ("a/b/" and "a/b/." give "b"); none for "", "/", ".", or a
// path ending in "..".
std::optional<std::string_view> path_file_name(std::string_view path);

// The file name for display: the last component, or "未命名文档" when there is none or it is not
// valid UTF-8.
std::string document_name(std::string_view path);

// The text after the last "." of the file name. None when the name has no ".", when its only "."
// leads (".profile"), for "..", and when the extension is not valid UTF-8; "" for "notes.".
std::optional<std::string> path_extension(std::string_view path);

// Unicode lower-case mapping (root locale).
std::string unicode_lower(std::string_view text);

}  // namespace qr

#endif  // QR_FORMATS_DOCUMENT_PATH_H_
