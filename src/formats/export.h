// Writing one exported document: a DOCX or XLSX item whose source file still exists becomes a
// rewritten copy of that source; everything else is written as the item's UTF-8 text.
#ifndef QR_FORMATS_EXPORT_H_
#define QR_FORMATS_EXPORT_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/check/original_check.h"
#include "formats/replacer.h"

namespace qr {

// Whether an item with this extension (compared exactly: "docx" or "xlsx") and source is written
// as a rewritten copy of its source. When it is not, the item is written as text, and a caller
// naming the output file should give it a text extension: text under a .docx or .xlsx name is a
// file no Office program opens.
bool export_rewrites_source(std::string_view ext, const std::optional<std::string>& source_path);

// With `check` (a redacted export), the finished archive or text goes through the last check
// (archive_check.h) before the output file exists: nothing is written for a document it refuses.
// Failure: a rewrite's texts, the check's, or those of write_utf8_text.
Status export_document_with_options(const std::optional<std::string>& source_path,
                                    std::string_view ext, std::string_view text,
                                    const Replacer& replacer, const std::string& output_path,
                                    bool scrub, const OriginalCheck* check = nullptr);

// Creates missing parent folders ("创建输出目录失败: {}") and writes `text` as is, creating or
// truncating the file ("写入文件失败: {}"); no byte-order mark, no line-end conversion.
Status write_utf8_text(const std::string& output_path, std::string_view text);

}  // namespace qr

#endif  // QR_FORMATS_EXPORT_H_
