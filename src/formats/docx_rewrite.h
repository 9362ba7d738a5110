// Writing a redacted (or restored) copy of a Word document: the text of the main document,
// headers and footers (and, when scrubbing, comments, footnotes and endnotes) goes through the
// replacer one run group at a time and back into the runs, so every run keeps its formatting.
#ifndef QR_FORMATS_DOCX_REWRITE_H_
#define QR_FORMATS_DOCX_REWRITE_H_

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "formats/replacer.h"
#include "formats/xml_reader.h"

namespace qr {

// One buffered item of an open paragraph: an event of the part (a view into its text) or the
// bytes of a nested paragraph already rewritten.
using ParagraphItem = std::variant<XmlEvent, std::string>;

// Rewrites the paragraph's run groups (runs between empty tab/br/cr tags and nested paragraphs)
// and appends it to `out`; an unchanged paragraph is appended exactly as read.
Status flush_paragraph(const std::vector<ParagraphItem>& items, const Replacer& replacer,
                       std::string& out);

// Rewrites one Word part. Failure: "解析 DOCX XML 失败: {}" or "DOCX UTF-8 编码失败: {}".
Result<std::string> transform_word_xml(std::string_view xml, const Replacer& replacer);

// Failure texts: "打开源 DOCX 失败: {}", "解压源 DOCX 失败: {}", "创建输出目录失败: {}",
// "创建目标 DOCX 失败: {}", "读取 {} 失败: {}", the part texts above and those of the metadata
// scrubbers, or the archive's own text.
Status transform_docx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub);

}  // namespace qr

#endif  // QR_FORMATS_DOCX_REWRITE_H_
