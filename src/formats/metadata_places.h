// The hidden places beyond the document properties that an export with metadata blanking
// rewrites or blanks, listed for the export sheet: custom properties, comment and revision
// authors, external links, alt text, hidden sheets and defined names.
#ifndef QR_FORMATS_METADATA_PLACES_H_
#define QR_FORMATS_METADATA_PLACES_H_

#include <vector>

#include "domain/results.h"
#include "formats/zip_archive.h"

namespace qr {

void append_docx_hidden_places(ZipArchive& archive, std::vector<HiddenMetadataItem>& items);
void append_xlsx_hidden_places(ZipArchive& archive, std::vector<HiddenMetadataItem>& items);

}  // namespace qr

#endif  // QR_FORMATS_METADATA_PLACES_H_
