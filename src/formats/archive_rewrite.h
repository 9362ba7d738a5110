// The archive half of rewriting a DOCX or XLSX: every entry of the source, in central-directory
// order and under the same name, goes into a new archive with the fixed entry options; a route
// chooses for each entry whether its text is rewritten or its bytes are copied.
//
// The archive is built in memory and written to the output file at the end; the output file is
// created (or truncated) before any entry is read, and removed again when the rewrite fails, so a
// failed export never leaves a broken document behind.
#ifndef QR_FORMATS_ARCHIVE_REWRITE_H_
#define QR_FORMATS_ARCHIVE_REWRITE_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/zip_archive.h"

namespace qr {

// Rewrites the whole text of one part; its error text is returned unchanged.
using PartRewriter = std::function<Result<std::string>(std::string_view text)>;

// Returns the rewriter for a file entry, or an empty function to copy the entry byte for byte.
using EntryRoute = std::function<PartRewriter(const std::string& name)>;

// Runs once with the open source, before the output exists: it may read entries (the package's
// relationships, a part whose rewrite depends on another) and returns the route, or the error
// that ends the rewrite with nothing written.
using RoutePlanner = std::function<Result<EntryRoute>(ZipArchive& source)>;

// The failure texts that name the document kind, e.g. "打开源 DOCX 失败: {}".
struct ArchiveRewriteTexts {
  const char* open_source;
  const char* unzip_source;
  const char* create_target;
};

Status rewrite_archive(const std::string& source_path, const std::string& output_path,
                       const ArchiveRewriteTexts& texts, const RoutePlanner& plan);

}  // namespace qr

#endif  // QR_FORMATS_ARCHIVE_REWRITE_H_
