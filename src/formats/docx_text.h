// The plain text of a Word document: one line per paragraph of the main document, headers,
// footers, footnotes, endnotes and comments, in archive order.
#ifndef QR_FORMATS_DOCX_TEXT_H_
#define QR_FORMATS_DOCX_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/zip_archive.h"

namespace qr {

// word/document.xml, comments, footnotes, endnotes, and word/header*.xml / word/footer*.xml.
// Compared exactly: "word/Header1.xml" is not a Word part.
bool is_word_xml_part(std::string_view entry_name);

// The paragraph texts of one Word part, nested (text-box) paragraphs before their container.
Result<std::vector<std::string>> extract_word_paragraphs(std::string_view xml);

// The text of the document at `path`, paragraphs joined with "\n".
Result<std::string> read_docx_text(const std::string& path);
// The same over an archive already open; every entry must be openable.
Result<std::string> read_docx_text(ZipArchive& archive);

}  // namespace qr

#endif  // QR_FORMATS_DOCX_TEXT_H_
