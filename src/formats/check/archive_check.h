// The last check of a redacted export, over the whole finished archive before the output file
// exists: whatever places the rewriters know, no original the user was shown as redacted leaves
// in clear.
//
// Every entry is read decompressed, packages inside it (an embedded document, any zip) entry by
// entry (one whose central directory is damaged through its local headers, zip_stream.h: never
// judged by its compressed bytes), and searched for every original in every form it can be stored
// in (original_check.h):
// - the entry's name;
// - an XML part (UTF-8 or UTF-16): its character data, attribute values and comments;
// - another text part (HTML, plain text): the whole text, also read through its references,
//   percent-encoding and `_xHHHH_` escapes;
// - a picture: its metadata (EXIF, XMP, text chunks, comments) and what follows its end, never
//   its pixels; what its structure does not let the reader follow, as stored
//   (picture_metadata.h); a metafile's (EMF, WMF) text records too, rewritten with the export's
//   replacement (metafile_check.h);
// - anything else (an OLE object, a macro project, a file of no known kind): its bytes, in UTF-8,
//   UTF-16 and GB18030 among the other forms, matches weighed against chance.
// An XML or text part that holds an original gets the export's own replacement in each value
// holding one and is searched again. Where an original still stands, or stands in a part that
// cannot be rewritten, the document is refused with a text naming the part and what to do; the
// caller then writes nothing. What check_scope leaves out (fonts, and the metadata kept with the
// scrub flag off) is not searched.
#ifndef QR_FORMATS_CHECK_ARCHIVE_CHECK_H_
#define QR_FORMATS_CHECK_ARCHIVE_CHECK_H_

#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/archive_rewrite.h"
#include "formats/check/original_check.h"
#include "formats/custom_xml.h"
#include "formats/zip_archive.h"

namespace qr {

// How deep packages inside packages are searched (the document is level 0): the rewriters stop
// at three levels, other zip files inside those are searched one level more.
inline constexpr int kMaxCheckDepth = 4;

// The check, entry by entry as the rewrite of `source` writes them, before they are compressed
// (so the finished archive need not be read back): a directory's name, and a file's bytes, which
// are replaced when the check rewrote them. What the check inflates (the packages inside entries,
// a picture's compressed text) is counted against an allowance of its own, as large as what is
// left of the source's when the check is made. Keeps references to `source` and `check`.
// Failures, each naming the part by its path from the document ("a.xlsx → b.bin"):
//   "嵌入对象 {} 中含有已脱敏的原文（{form}），无法改写，未导出此文档。请在 Office
//    中删除或替换该对象后重新导出。"
//   "宏项目 {} 中含有已脱敏的原文（{form}），无法改写，未导出此文档。请在 Office
//    中删除宏或另存为不含宏的文件后重新导出。"
//   "图片 {} 的{label}中含有已脱敏的原文，无法改写，未导出此文档。请在 Office
//    中删除或替换该图片后重新导出。"
//   "图片 {} 的压缩文字元数据解压后过大，无法检查，未导出此文档。请在 Office
//    中删除或替换该图片后重新导出。" (more than kMaxPictureTextBytes, or than the allowance)
//   "图片 {} 的{label}已损坏，无法读完，未导出此文档。请在 Office 中删除或替换该图片后重新导出。"
//    (compressed text whose stream is damaged)
//   "嵌入对象 {} 的压缩包目录已损坏，其中的 {part} 含有已脱敏的原文，无法改写，未导出此文档。
//    请在 Office 中删除或替换该对象后重新导出。" (a text part that would be rewritten: a package
//    read through its local headers cannot be rebuilt)
//   "嵌入对象 {} 的压缩包目录已损坏，逐条读取时出错（{cause}），无法检查，未导出此文档。请在
//    Office 中删除或替换该对象后重新导出。" (an entry encrypted, compressed by another method,
//    damaged, or past the allowance: zip_stream.h's texts)
//   "部件 {} 中含有已脱敏的原文（{form}），无法改写，未导出此文档。请在 Office
//    中删除或替换该对象后重新导出。"
//   "部件 {} 改写后仍含有已脱敏的原文（{form}），未导出此文档。请在
//    Office 中删除或修改该处内容后重新导出。"
//   "部件名 {} 含有已脱敏的原文，未导出此文档。请在 Office 中重命名或删除该对象后重新导出。"
//   "读取 {} 失败: {}" for an entry of a package inside one, "嵌入文档 {} 嵌套超过 {}
//   层，无法检查， 未导出此文档" past kMaxCheckDepth;
//   a metafile's refusals (metafile_check.h).
// `bound`: the properties a Word document's content controls are bound to, as its rewrite found
// them; null reads them from the document's parts where the scope needs them.
EntryCheck exported_entry_check(ZipArchive& source, const OriginalCheck& check, bool scrub,
                                const BoundProperties* bound = nullptr);

// The text of a text export, with the export's replacement made where it still holds an original
// as it stands. Failure: "导出的文本中仍含有已脱敏的原文（{form}），未导出此文档。" when one is
// still found through references or escapes.
Result<std::string> check_exported_text(std::string text, const OriginalCheck& check);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_ARCHIVE_CHECK_H_
