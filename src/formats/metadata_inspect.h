// Listing the hidden information a Word or Excel document carries outside its visible text:
// authors, title, subject, keywords, company, manager, custom sheet names, how many comments,
// footnotes and endnotes it holds, the places beyond those (metadata_places.h: bound data, building
// blocks, document chunks, field codes, pictures...), and the embedded objects the export cannot
// rewrite. Inspection only reads. A file that cannot be read, whatever its kind, fails: an empty
// list would tell the user that the file hides nothing.
#ifndef QR_FORMATS_METADATA_INSPECT_H_
#define QR_FORMATS_METADATA_INSPECT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/results.h"
#include "formats/zip_archive.h"

namespace qr {

struct MetadataTagRow {
  std::string_view tag;  // element local name
  std::string_view kind;
  std::string_view label;
};

// creator, lastModifiedBy, title, subject, keywords of docProps/core.xml.
const std::vector<MetadataTagRow>& core_metadata_table();
// Company, Manager and HyperlinkBase of docProps/app.xml.
const std::vector<MetadataTagRow>& app_metadata_table();

// One item per element of a listed tag with a non-blank value, in document order; each is
// metadata the scrub flag blanks (MetadataHandling::scrubbed).
std::vector<HiddenMetadataItem> extract_xml_tag_values(std::string_view xml,
                                                       const std::vector<MetadataTagRow>& table);

// Opening tags (not empty-element tags) with the local name `local`. With `skip_separators`,
// separator notes are left out: ids "0" and "-1", and notes typed separator,
// continuationSeparator or continuationNotice.
std::size_t count_xml_elements(std::string_view xml, std::string_view local, bool skip_separators);

// The sheet names of xl/workbook.xml that are not "Sheet" followed by ASCII digits, trimmed.
std::vector<std::string> custom_sheet_names(std::string_view workbook_xml);

// The document's items, led by those of what is embedded in it (embedded_packages.h). Each says
// what the export does with it: comments and notes are content (redacted whatever the flag), the
// properties and sheet names metadata (scrubbed), except a property a content control is bound to,
// which the export rewrites as content; the places beyond are as metadata_places.h says.
Result<std::vector<HiddenMetadataItem>> inspect_docx_metadata(const std::string& path);
Result<std::vector<HiddenMetadataItem>> inspect_xlsx_metadata(const std::string& path);
// The items of the package itself, without what is embedded in it.
std::vector<HiddenMetadataItem> inspect_docx_metadata(ZipArchive& archive);
std::vector<HiddenMetadataItem> inspect_xlsx_metadata(ZipArchive& archive);

// The metadata of a package of a kind no rewriter knows (an embedded presentation): its core and
// application properties, custom properties and external links, each metadata the flag blanks
// (MetadataHandling::scrubbed).
std::vector<HiddenMetadataItem> inspect_package_properties(ZipArchive& archive);

// The summary for one path. A .docx or .xlsx file is inspected; a file of another kind holds
// nothing the export carries over (it is written as its redacted text) and gives no items once it
// has been read. Any file that cannot be read fails with "无法检查「{docName}」的隐藏信息:
// {cause}": a .docx or .xlsx that is missing, cannot be opened or is not a zip archive (the
// inspector's text), and any other path that is missing, unreadable or not a regular file (a FIFO,
// a device, a folder: "读取文件失败: {the cause of open_regular_file or of the read}"). Nothing
// blocks or reads without end: files are opened without waiting and only a regular file is read.
Result<DocumentMetadataSummary> inspect_document_metadata(const std::string& path);

// The summary the inspection command answers for one path: that of inspect_document_metadata, or,
// when it fails, one with no items and its error text in `error`, so that one file that cannot be
// read leaves the findings of the others standing and is never shown as clean.
DocumentMetadataSummary document_metadata_answer(const std::string& path);

}  // namespace qr

#endif  // QR_FORMATS_METADATA_INSPECT_H_
