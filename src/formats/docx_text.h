// The plain text of a Word document: one line per paragraph of the main document, headers,
// footers, footnotes, endnotes, comments and building blocks, in archive order, then the text of
// its charts, legacy drawings, altChunk parts, custom XML data and the documents embedded in it.
// The parts are those the package names (word_parts.h), whatever they are called.
#ifndef QR_FORMATS_DOCX_TEXT_H_
#define QR_FORMATS_DOCX_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/zip_archive.h"

namespace qr {

// The usual names of the Word parts: word/document.xml, comments, footnotes, endnotes, and
// word/header*.xml / word/footer*.xml, compared exactly ("word/Header1.xml" is not one). Only the
// inspection's look at authors still goes by these names; reading and rewriting ask the package.
bool is_word_xml_part(std::string_view entry_name);

// The paragraph texts of one Word part, nested (text-box) paragraphs before their container;
// a WordArt's or watermark's text, and a building block's name and description, as lines of
// their own.
Result<std::vector<std::string>> extract_word_paragraphs(std::string_view xml);

// The text of the document at `path`, paragraphs joined with "\n": the Word parts in archive
// order, then the text of its charts and drawings (drawing_text.h), legacy VML drawings
// (vml_drawings.h), altChunk parts (alt_chunks.h), custom XML data (custom_xml.h), then that of
// the packages embedded in it (embedded_packages.h). Failure: "打开 DOCX 失败: {}", "解压 DOCX
// 失败: {}", "读取 DOCX 失败: " with kNoWordMainPart, "读取 {} 失败: {}" (entry, cause; also for an
// entry that cannot be opened), "解析 DOCX XML 失败: {}", "XML 解码失败: {}", and those of
// append_drawing_texts, append_vml_texts, append_alt_chunk_texts,
// append_custom_xml_texts and append_embedded_texts.
Result<std::string> read_docx_text(const std::string& path);
// The same over an archive already open, lying `depth` packages deep; every entry must be
// openable.
Result<std::string> read_docx_text(ZipArchive& archive, int depth = 0);

}  // namespace qr

#endif  // QR_FORMATS_DOCX_TEXT_H_
