// Office packages stored inside a document: the workbook behind a Word chart, a document or a
// workbook inserted as an object. Their text is read with the document's (so the preview shows
// it and detection sees it) and they are rewritten with the same replacer, recursively to a
// limited depth, sharing the outermost archive's inflate allowance. Every other embedded object
// (an OLE object, a picture, a presentation, a PDF, a macro project) cannot be rewritten: the
// export copies it as it is when its last check finds no original in it (archive_check.h), and the
// inspection lists it so the export sheet never calls such a file clean. A zip among them (a
// presentation) keeps its properties as a document does: blanked with the scrub flag, listed as
// its metadata by the inspection.
#ifndef QR_FORMATS_EMBEDDED_PACKAGES_H_
#define QR_FORMATS_EMBEDDED_PACKAGES_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/results.h"
#include "formats/archive_rewrite.h"
#include "formats/office_package.h"
#include "formats/replacer.h"
#include "formats/xlsx_names.h"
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

// The kind of an embedded object by its content type: a Word document or a workbook (macro-enabled
// ones included), else kOther.
EmbeddedKind embedded_kind_of_type(std::string_view content_type);

// The embedded objects of a package by entry name: the targets of its package, OLE-object and
// macro-project relationships, and every part whose content type is a Word document, a workbook,
// a presentation, an OLE object or a macro project (vbaProject.bin).
using EmbeddedObjects = std::map<std::string, EmbeddedKind, std::less<>>;
EmbeddedObjects find_embedded_objects(const OfficePackage& package);

// Appends the text of every embedded document or workbook of `archive` (whose package is
// `package`), which lies at level `depth`, in archive order, one text per package. Failure:
// "读取嵌入文档 {} 失败: {}" (entry, cause; the cause "嵌套超过 {} 层" past kMaxEmbeddingDepth).
Status append_embedded_texts(ZipArchive& archive, const OfficePackage& package, int depth,
                             std::vector<std::string>& lines);

// The text of the package in entry `index` of `archive` (at level `depth`), read as a document
// of `kind` lying one level deeper, sharing archive's allowance. Failure: the reader's text, or
// "嵌套超过 {} 层".
Result<std::string> read_embedded_text(ZipArchive& archive, std::size_t index, EmbeddedKind kind,
                                       int depth);

// Rewrites a package of `kind` embedded in a document at level `depth`, as a document of that
// kind with the same replacer and scrub flag. Failure: "嵌套超过 {} 层", "解压失败: {}" or the
// rewrite's text.
PackageRewriter embedded_package_rewriter(EmbeddedKind kind, const Replacer& replacer, bool scrub,
                                          int depth);

// The package route of a document at level `depth` whose embedded objects are `objects` (kept by
// reference): each embedded document or workbook is rewritten as a document of its kind with the
// same replacer and scrub flag; with the flag, another zip (a presentation) has its properties
// blanked and its link targets and custom property names replaced, the rest copied. Failure of a
// package (through rewrite_entries): "嵌入文档 {} 无法脱敏导出: {}".
PackageRoute embedded_package_route(const EmbeddedObjects& objects, const Replacer& replacer,
                                    bool scrub, int depth);

// The renames that the rewrite (with scrubbing) of the workbook embedded at `entry` of
// `archive` will plan for its sheets, `archive` lying at level `depth`: a Word chart drawn from
// that workbook refers to its sheets by the same names. None when it cannot be read.
WorkbookRenames embedded_workbook_renames(ZipArchive& archive, std::string_view entry,
                                          const Replacer& replacer, int depth);

// The inspection's items for what lies inside `archive` (at level `depth`), objects at any depth
// named by their path from the document ("a.xlsx → oleObject1.bin"), each item saying what the
// export does (MetadataHandling):
// - embedded_refused 无法处理的嵌入文档 (a document or workbook nested too deep or that cannot be
//   opened, a document chunk of a format no rewrite handles: the export refuses the document;
//   a Word document merged as a chunk counts as an embedded one), embedded_objects
//   无法脱敏的嵌入对象 (an OLE object, a macro project...: exported as it is unless it holds an
//   original, which refuses the document), embedded_packages 无法脱敏的嵌入文件 (another zip file,
//   such as a presentation: the originals in its content are replaced value by value by the
//   export's last check), all unrewritable;
// - per embedded package, embedded_content 嵌入文档内容 (its comments, notes, bound data...,
//   redacted whatever the flag) and embedded_metadata 嵌入文档隐藏属性 (its properties, authors...,
//   scrubbed; for another zip file its properties, custom properties and links),
//   "嵌入文档 a.docx：{details}", and its pictures ("嵌入文档 a.docx：图片 2 张，…").
std::vector<HiddenMetadataItem> inspect_embedded(ZipArchive& archive, int depth);

}  // namespace qr

#endif  // QR_FORMATS_EMBEDDED_PACKAGES_H_
