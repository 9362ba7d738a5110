// Listing the hidden information a Word or Excel document carries outside its visible text:
// authors, title, subject, keywords, company, manager, custom sheet names, how many comments,
// footnotes and endnotes it holds, and the embedded objects the export cannot rewrite.
// Inspection only reads. A Word or Excel file that is there but cannot be read as one fails: an
// empty list would tell the user that the file hides nothing.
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
// Company and Manager of docProps/app.xml.
const std::vector<MetadataTagRow>& app_metadata_table();

// One item per element of a listed tag with a non-blank value, in document order.
std::vector<HiddenMetadataItem> extract_xml_tag_values(std::string_view xml,
                                                       const std::vector<MetadataTagRow>& table);

// Opening tags (not empty-element tags) with the local name `local`. With `skip_separators`,
// separator notes are left out: ids "0" and "-1", and notes typed separator,
// continuationSeparator or continuationNotice.
std::size_t count_xml_elements(std::string_view xml, std::string_view local, bool skip_separators);

// The sheet names of xl/workbook.xml that are not "Sheet" followed by ASCII digits, trimmed.
std::vector<std::string> custom_sheet_names(std::string_view workbook_xml);

// The document's items, led by those of what is embedded in it (embedded_packages.h).
Result<std::vector<HiddenMetadataItem>> inspect_docx_metadata(const std::string& path);
Result<std::vector<HiddenMetadataItem>> inspect_xlsx_metadata(const std::string& path);
// The items of the package itself, without what is embedded in it.
std::vector<HiddenMetadataItem> inspect_docx_metadata(ZipArchive& archive);
std::vector<HiddenMetadataItem> inspect_xlsx_metadata(ZipArchive& archive);

// The summary for one path. Another extension, and a path where there is no file, give no items;
// a .docx or .xlsx file that cannot be opened or is not a zip archive (no permission, a folder, a
// FIFO, damaged) fails with "无法检查「{docName}」的隐藏信息: {the inspector's text}".
Result<DocumentMetadataSummary> inspect_document_metadata(const std::string& path);

}  // namespace qr

#endif  // QR_FORMATS_METADATA_INSPECT_H_
