// The hidden places beyond the document properties that an export with metadata blanking
// rewrites or blanks, listed for the export sheet: custom properties, comment and revision
// authors, external links, alt text, hidden sheets and defined names. Parts are found through the
// package model (office_package.h), as the export finds them, so a part stored under another name
// is listed all the same.
#ifndef QR_FORMATS_METADATA_PLACES_H_
#define QR_FORMATS_METADATA_PLACES_H_

#include <vector>

#include "domain/results.h"
#include "formats/office_package.h"
#include "formats/word_parts.h"
#include "formats/workbook_parts.h"
#include "formats/zip_archive.h"

namespace qr {

// The places are looked for in the parts `package` names for them (`parts`, none when the package
// names no main document or workbook: then only the property parts and link targets are listed).
void append_docx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WordParts* parts, std::vector<HiddenMetadataItem>& items);
void append_xlsx_hidden_places(ZipArchive& archive, const OfficePackage& package,
                               const WorkbookParts* parts, std::vector<HiddenMetadataItem>& items);

}  // namespace qr

#endif  // QR_FORMATS_METADATA_PLACES_H_
