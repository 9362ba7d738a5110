// Office packages stored inside a document: the workbook behind a Word chart, a document or a
// workbook inserted as an object. Their text is read with the document's (so the preview shows
// it and detection sees it) and they are rewritten with the same replacer, recursively to a
// limited depth, sharing the outermost archive's inflate allowance. Every other embedded object
// (an OLE object, a picture, a presentation, a PDF) cannot be rewritten: the export copies it as
// it is, and the inspection lists it so the export sheet never calls such a file clean.
#ifndef QR_FORMATS_EMBEDDED_PACKAGES_H_
#define QR_FORMATS_EMBEDDED_PACKAGES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/results.h"
#include "formats/archive_rewrite.h"
#include "formats/replacer.h"
#include "formats/zip_archive.h"

namespace qr {

// How many packages deep an embedded package may lie (the document itself is level 0). Office
// nests one or two levels; anything deeper is refused rather than copied unread.
inline constexpr int kMaxEmbeddingDepth = 3;

enum class EmbeddedKind {
  kWordDocument,  // .docx, .docm
  kWorkbook,      // .xlsx, .xlsm
  kOther,         // cannot be rewritten
};

// For a file entry in a folder named "embeddings" (at any depth): its kind by the lower-cased
// extension. Nothing for every other entry.
std::optional<EmbeddedKind> embedded_kind(std::string_view entry_name);

// Appends the text of every embedded package of `archive`, which lies at level `depth`, in
// archive order (one text per package). Failure: "读取嵌入文档 {} 失败: {}" (entry, cause; the
// cause "嵌套超过 {} 层" past kMaxEmbeddingDepth).
Status append_embedded_texts(ZipArchive& archive, int depth, std::vector<std::string>& lines);

// The package route of a document at level `depth`: each embedded package is rewritten as the
// document of its kind with the same replacer and scrub flag. Failure of a package (through
// rewrite_entries): "嵌入文档 {} 无法脱敏导出: {}".
PackageRoute embedded_package_route(const Replacer& replacer, bool scrub, int depth);

// The inspection's items for what lies inside `archive` (at level `depth`): one item naming the
// embedded objects that cannot be rewritten (at any depth, "a.xlsx → oleObject1.bin"), and one
// per embedded package that carries hidden information of its own.
std::vector<HiddenMetadataItem> inspect_embedded(ZipArchive& archive, int depth);

}  // namespace qr

#endif  // QR_FORMATS_EMBEDDED_PACKAGES_H_
