// The last check of one metafile picture (EMF, EMF+, WMF) of a redacted export: its text records
// are text, searched as text is; where one holds an original, the export's own replacement is
// written into it (metafile_rewrite.h) and the picture is searched again.
//
// A line drawn in pieces (one record per word or per character, as some programs write) is
// searched as one text: the pieces drawn one after another on the same baseline are joined, and
// a replacement across them is spread over the records as the Word rewrite spreads one over runs,
// each record keeping its own characters. Every text is searched alone too.
//
// The copy of the drawing a conversion kept in the other format (an EMF's WMF, a WMF's EMF) is
// left out of a picture whose text changes, or that holds an original only there.
//
// What the check cannot rewrite refuses the document, naming the picture: a metafile not read to
// its end, text stored as glyph numbers, an original in a metafile nested in it or among the bytes
// of no known structure (searched as bytes, matches weighed against chance), a new text its code
// page cannot write, an original still found after the rewrite. A picture Office draws again from
// what it stands for (an embedded object's preview, the package's thumbnail) is instead replaced
// by a blank metafile of the same frame: Word shows the object's frame until it is opened, and
// never the original.
#ifndef QR_FORMATS_CHECK_METAFILE_CHECK_H_
#define QR_FORMATS_CHECK_METAFILE_CHECK_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/check/original_check.h"

namespace qr {

// The metafile's new bytes when it held an original (rewritten, or blanked), none when it holds
// none. `where` names the picture by its path from the document. Failures:
//   "图片 {} 的{label}中含有已脱敏的原文，无法改写，未导出此文档。请在 Office
//    中删除或替换该图片后重新导出。" (label: 嵌套图元文件中的文字, 图元文件数据 (the bytes of
//    no known structure), 文字记录 (an original in escapes the record cannot keep))
//   "图片 {} 的文字记录无法以其字体的字符集写入替换文字，未导出此文档。请在 Office
//    中删除或替换该图片后重新导出。"
//   "图片 {} 的文字记录改写后仍含有已脱敏的原文，未导出此文档。请在 Office
//    中删除或替换该图片后重新导出。"
//   "图片 {} 的图元文件记录不完整或已损坏，无法检查，未导出此文档。请在 Office
//    中删除或替换该图片后重新导出。"
//   "图片 {} 中的文字以字形编号记录，无法检查，未导出此文档。请在 Office
//    中删除或替换该图片后重新导出。"
// `redrawn` says whether Office draws the picture anew (redrawn_pictures.h); it is asked only when
// the picture cannot be rewritten, and such a picture is blanked instead of refused.
Result<std::optional<std::string>> check_metafile(std::string_view bytes, const std::string& where,
                                                  const OriginalCheck& check,
                                                  const std::function<bool()>& redrawn);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_METAFILE_CHECK_H_
