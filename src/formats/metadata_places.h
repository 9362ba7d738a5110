// The hidden places beyond the document properties, listed for the export sheet: what an export
// rewrites or, with metadata blanking, blanks (custom properties, comment, revision and person
// authors, external links, alt text, hidden sheets, defined names, custom XML data, building
// blocks, document chunks, field codes), and the pictures it keeps as they are, whose text cannot
// be checked. Parts are found through the package model (office_package.h), as the export finds
// them, so a part stored under another name is listed all the same.
//
// Items (kind: detail), in this order:
// - both: custom_properties 自定义属性（{names}）, hyperlinks 外部链接 {n} 个;
// - Word: authors 批注与修订作者（{names}）, alt_text 替代文字 {n} 处, control_tags
//   内容控件标记（{tags}）, link_tooltips 链接提示 {n} 处, control_titles 内容控件标题 {n} 处
//   (in the body parts, people parts and building blocks), glossary 构建基块 {n} 个,
//   alt_chunks 嵌入文档块 {n} 个（{file names}）, field_codes 域代码 {n} 处 (simple fields and
//   complex ones by their begin marks);
// - workbook: authors 批注作者（{names and person accounts}）, hidden_sheets 隐藏工作表（{names}）,
//   defined_names 定义名称（{names}）;
// - both: custom_xml 自定义 XML 数据 {n} 个 (the parts holding data: text, or an attribute below
//   the root element), pictures 图片 {n} 张，图片中的文字无法检查 (every part of an image type, and
//   every target of a picture or thumbnail relationship), or, when m of them are metafiles (EMF,
//   WMF), whose text records the export's last check reads: 图片 {n} 张（其中矢量图 {m}
//   张），位图中的文字无法检查；矢量图中的已脱敏原文导出时逐处替换，无法替换时拒绝导出（嵌入对象的预览图改为空白）.
#ifndef QR_FORMATS_METADATA_PLACES_H_
#define QR_FORMATS_METADATA_PLACES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/results.h"
#include "formats/custom_xml.h"
#include "formats/office_package.h"
#include "formats/word_parts.h"
#include "formats/workbook_parts.h"
#include "formats/zip_archive.h"

namespace qr {

// The text of the entry `name`, or none when the archive does not hold it, it cannot be opened or
// it is not UTF-8: a part the inspection cannot read contributes nothing.
std::optional<std::string> read_part_text(ZipArchive& archive, std::string_view name);

// The places are looked for in the parts `package` names for them (`parts`, none when the package
// names no main document or workbook: then only the property parts, link targets, custom XML data
// and pictures are listed). Each item says what the export does with it (`handling`): link
// tooltips, content-control titles, building blocks, document chunks, field codes and custom XML
// data are content, rewritten whatever the scrub flag; custom properties, links, authors, alt
// text, content-control tags, hidden sheets and defined names are metadata only the flag changes;
// pictures cannot be rewritten.
// For a Word document, `bound` receives the document properties its content controls (in the body
// parts and the building blocks) are bound to, which the export rewrites as content.
// The places every package has, whatever its kind: custom_properties and hyperlinks (both metadata
// only the flag changes), appended in that order.
void append_shared_places(ZipArchive& archive, const OfficePackage& package,
                          std::vector<HiddenMetadataItem>& items);

void append_docx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WordParts* parts, std::vector<HiddenMetadataItem>& items,
                               BoundProperties& bound);
void append_xlsx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WorkbookParts* parts, std::vector<HiddenMetadataItem>& items);

}  // namespace qr

#endif  // QR_FORMATS_METADATA_PLACES_H_
