// Writing a redacted (or restored) copy of a Word document: the text of the main document,
// headers, footers, comments, footnotes and endnotes, building blocks, charts and drawings goes
// through the replacer one paragraph stretch at a time and back into the runs, so every run keeps
// its formatting, and documents embedded in it are rewritten the same way. Whatever the flag, so
// do field codes, WordArt and watermark text, link tooltips and content-control titles, custom XML
// data with the content controls bound to it (custom_xml.h), altChunk parts (alt_chunks.h) and
// legacy VML drawings (vml_drawings.h); a VML shape's cached copy (o:gfxdata) is left out. With
// the scrub flag the places outside the runs that can carry a name go as well: deleted text, alt
// text, content-control tags, link targets, custom properties, and the authors and initials of
// comments and tracked changes and the document properties are blanked.
#ifndef QR_FORMATS_DOCX_REWRITE_H_
#define QR_FORMATS_DOCX_REWRITE_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/archive_rewrite.h"
#include "formats/custom_xml.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"
#include "formats/zip_archive.h"

namespace qr {

// Rewrites one stretch of a paragraph (its events from its start, or from the end of a nested
// paragraph, up to its end or the start of the next nested one) and appends it to `out`. The
// replacer sees the stretch's text with its tabs and line breaks, as reading gives it. Works on
// DrawingML paragraphs (a:p, a:t, a:br) as well. Failure: "XML 解码失败: {}" for a run text
// with a reference that cannot be resolved.
Status flush_paragraph(const std::vector<XmlEvent>& items, const Replacer& replacer,
                       XmlPlaceWriter* places, std::string& out);

// How a part of paragraphs is rewritten besides its paragraphs, and what its failures say.
struct ParagraphPartOptions {
  const XmlPlaces* places = nullptr;  // values outside the runs (may be null)
  // For an element outside every paragraph, by its local name: the rewrite of the text right
  // after its start tag, or null. A chart's cached values and formulas.
  std::function<const ValueFn*(std::string_view local)> value_fn;
  const char* parse_error = "解析 DOCX XML 失败: {}";
  const char* utf8_error = "DOCX UTF-8 编码失败: {}";
};

// Rewrites a part of paragraphs (a Word part, a DrawingML part). Failure: `parse_error` or
// `utf8_error` with the cause, or "XML 解码失败: {}" for a run or value text with a reference
// that cannot be resolved.
Result<std::string> transform_paragraph_xml(std::string_view xml, const Replacer& replacer,
                                            const ParagraphPartOptions& options);

// The places of a Word part that only the scrub flag rewrites (authors and initials, alt text,
// content-control tags, deleted text); field codes, link tooltips and content-control titles are
// content and rewritten whatever the flag. Keeps a reference to `replacer`.
XmlPlaces word_scrub_places(const Replacer& replacer);

// Rewrites one Word part; `places` (may be null) names what is rewritten outside the runs.
// Failure: "解析 DOCX XML 失败: {}", "XML 解码失败: {}" or "DOCX UTF-8 编码失败: {}".
Result<std::string> transform_word_xml(std::string_view xml, const Replacer& replacer,
                                       const XmlPlaces* places = nullptr);

// The new archive of a Word document held open in `source`, lying `depth` packages deep: its
// Word parts, charts and drawings rewritten, and the packages embedded in it as documents of
// their own. Failure: the part and package texts of rewrite_entries.
// `check`, when given, builds the check that sees every entry's final bytes (rewrite_entries)
// from the properties the document's content controls are bound to, as the rewrite found them:
// the check need not inflate the Word parts a second time.
using DocxEntryCheck = std::function<EntryCheck(const BoundProperties& bound)>;
Result<std::string> rewrite_docx_entries(ZipArchive& source, const Replacer& replacer, bool scrub,
                                         int depth, const DocxEntryCheck* check = nullptr);

// Failure texts: "打开源 DOCX 失败: {}", "解压源 DOCX 失败: {}", "创建输出目录失败: {}",
// "创建目标 DOCX 失败: {}", "读取 {} 失败: {}", the part texts above and those of the metadata
// scrubbers, or the archive's own text.
Status transform_docx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub);

// The failure texts of a DOCX file rewrite, for a caller that drives rewrite_archive_file itself.
extern const ArchiveRewriteTexts kDocxArchiveTexts;

}  // namespace qr

#endif  // QR_FORMATS_DOCX_REWRITE_H_
