// Writing a redacted (or restored) copy of a Word document: the text of the main document,
// headers and footers (and, when scrubbing, comments, footnotes and endnotes) goes through the
// replacer one paragraph stretch at a time and back into the runs, so every run keeps its
// formatting. With the scrub flag the places outside the runs that can carry a name go as well:
// deleted text, field codes, alt text, content-control tags, link targets, custom properties,
// and the authors and initials of comments and tracked changes are blanked.
#ifndef QR_FORMATS_DOCX_REWRITE_H_
#define QR_FORMATS_DOCX_REWRITE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {

// Rewrites one stretch of a paragraph (its events from its start, or from the end of a nested
// paragraph, up to its end or the start of the next nested one) and appends it to `out`. The
// replacer sees the stretch's text with its tabs and line breaks, as reading gives it.
void flush_paragraph(const std::vector<XmlEvent>& items, const Replacer& replacer,
                     XmlPlaceWriter* places, std::string& out);

// Rewrites one Word part; `places` (may be null) names what is rewritten outside the runs.
// Failure: "解析 DOCX XML 失败: {}" or "DOCX UTF-8 编码失败: {}".
Result<std::string> transform_word_xml(std::string_view xml, const Replacer& replacer,
                                       const XmlPlaces* places = nullptr);

// Failure texts: "打开源 DOCX 失败: {}", "解压源 DOCX 失败: {}", "创建输出目录失败: {}",
// "创建目标 DOCX 失败: {}", "读取 {} 失败: {}", the part texts above and those of the metadata
// scrubbers, or the archive's own text.
Status transform_docx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub);

}  // namespace qr

#endif  // QR_FORMATS_DOCX_REWRITE_H_
