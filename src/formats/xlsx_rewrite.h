// Writing a redacted (or restored) copy of an Excel workbook: every shared and inline string goes
// through the replacer once and back into its runs, keeping each run's formatting; when scrubbing,
// each cell comment's text goes through it as one string, comment authors and the property
// parts are blanked, and the places of `xlsx_places` (formulas, headers, sheet names...) are
// rewritten.
#ifndef QR_FORMATS_XLSX_REWRITE_H_
#define QR_FORMATS_XLSX_REWRITE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"
#include "formats/zip_archive.h"

namespace qr {

// Writes one buffered `si`/`is` container (its opening tag to its closing tag) to `out`, with
// the runs that carry a changed stretch rewritten and everything else as read.
Status flush_xlsx_container(const std::vector<XmlEvent>& container, const Replacer& replacer,
                            std::string& out);

// What a part rewrite does besides its strings (used when scrubbing).
struct XlsxPartOptions {
  const XmlPlaces* places = nullptr;  // values outside the strings
  bool comment_text = false;          // a comment's `text` is one string: its runs are joined
  bool cached_text = false;  // the cached value of a text formula goes through the replacer
};

// Rewrites one part. Failure: "解析 XLSX XML 失败: {}", "XLSX UTF-8 编码失败: {}", or the
// reader's own text for comment text it cannot resolve.
Result<std::string> transform_xlsx_xml(std::string_view xml, const Replacer& replacer,
                                       const XlsxPartOptions& options = {});

// The new archive of a workbook held open in `source`, lying `depth` packages deep; its charts,
// drawings and embedded packages rewritten as for a Word document (docx_rewrite.h).
Result<std::string> rewrite_xlsx_entries(ZipArchive& source, const Replacer& replacer, bool scrub,
                                         int depth);

// Failure texts: "打开源 XLSX 失败: {}", "解压源 XLSX 失败: {}", "创建输出目录失败: {}",
// "创建目标 XLSX 失败: {}", "读取 {} 失败: {}", the part texts above and those of the metadata
// scrubbers, or the archive's own text.
Status transform_xlsx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_REWRITE_H_
