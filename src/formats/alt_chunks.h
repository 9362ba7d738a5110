// altChunk parts: content of another format that Word imports into the body where a w:altChunk
// element stands, reached through an aFChunk relationship (word/afchunk1.htm, an embedded .docx,
// a plain text). Intranet tools and mail merges write them; Word shows them as part of the
// document, so their text is read with the document's and rewritten with the same replacer:
//   - a Word document, as a document of its own (embedded_packages.h), its properties blanked
//     with the scrub flag like the outer document's;
//   - HTML (markup_text.h) and plain text, in the UTF-8 or UTF-16 they were stored in
//     (part_text.h), line by line;
//   - anything else (RTF, MHT, XML) cannot be rewritten: reading and the export refuse the
//     document, as they refuse a part they cannot parse.
#ifndef QR_FORMATS_ALT_CHUNKS_H_
#define QR_FORMATS_ALT_CHUNKS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/archive_rewrite.h"
#include "formats/office_package.h"
#include "formats/replacer.h"
#include "formats/zip_archive.h"

namespace qr {

enum class AltChunkFormat { kWordDocument, kHtml, kPlainText, kUnsupported };

struct AltChunk {
  AltChunkFormat format = AltChunkFormat::kUnsupported;
  std::string content_type;  // as the package gives it
};

// The targets of the package's aFChunk relationships, by entry name. The format is the content
// type's; a part without one (or typed application/octet-stream) goes by its extension.
using AltChunks = std::map<std::string, AltChunk, std::less<>>;
AltChunks find_alt_chunks(const OfficePackage& package);

// Appends the text of every chunk of `archive` (lying at level `depth`), in archive order.
// Failure: "读取嵌入文档 {} 失败: {}" (entry, cause), a chunk of another format included.
Status append_alt_chunk_texts(ZipArchive& archive, const AltChunks& chunks, int depth,
                              std::vector<std::string>& lines);

// The package route of the chunks of a document at level `depth` (kept by reference). A chunk
// that cannot be rewritten fails through rewrite_entries: "嵌入文档 {} 无法脱敏导出: {}".
PackageRoute alt_chunk_route(const AltChunks& chunks, const Replacer& replacer, bool scrub,
                             int depth);

// The plain-text and HTML halves, for tests: each stretch or line through the replacer.
std::vector<std::string> extract_html_texts(std::string_view html);
std::string transform_html(std::string_view html, const Replacer& replacer);
std::string transform_plain_text(std::string_view text, const Replacer& replacer);

}  // namespace qr

#endif  // QR_FORMATS_ALT_CHUNKS_H_
