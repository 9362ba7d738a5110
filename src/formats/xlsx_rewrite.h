// Writing a redacted (or restored) copy of an Excel workbook. Whatever the scrub flag, every text
// the preview showed goes through the replacer: each shared string once, back into its runs so
// each run keeps its formatting; every worksheet cell by cell (xlsx_sheet_rewrite.h: strings,
// numbers, formula results and literals) with what else a sheet holds (headers, validation lists,
// link texts, conditional formats); each cell comment's and threaded comment's text; the labels
// and comment boxes of legacy drawings and the custom XML data; tables follow their renamed
// columns, form controls their renamed sheets. When scrubbing, comment authors and the property
// parts are blanked and sheet and defined names are renamed, reversibly (xlsx_names.h), with every
// reference to them. The parts are those the package names (workbook_parts.h).
#ifndef QR_FORMATS_XLSX_REWRITE_H_
#define QR_FORMATS_XLSX_REWRITE_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/archive_rewrite.h"
#include "formats/replacer.h"
#include "formats/xlsx_places.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"
#include "formats/zip_archive.h"

namespace qr {

// Whether the replacer changed a container's text, and then its whole text before and after.
struct ContainerTexts {
  bool changed = false;
  std::string before, after;  // only when changed
};

// Writes one buffered `si`/`is` container (its opening tag to its closing tag) to `out`, with
// the runs that carry a changed stretch rewritten and everything else as read; `texts`, when
// given, receives the container's whole text before and after.
Status flush_xlsx_container(const std::vector<XmlEvent>& container, const Replacer& replacer,
                            std::string& out, ContainerTexts* texts = nullptr);

// What a part rewrite does besides its strings.
struct XlsxPartOptions {
  const XmlPlaces* places = nullptr;  // values outside the strings (when scrubbing)
  bool comment_text = false;          // a comment's `text` is one string: its runs are joined
  // When given: each shared string (`si`, by index) the replacer turned from no number into an
  // exact number, with that number's text, so the cells that use it become numbers again.
  std::map<std::size_t, std::string>* shared_numbers = nullptr;
};

// Rewrites one part. Failure: "解析 XLSX XML 失败: {}", "XLSX UTF-8 编码失败: {}", or the
// reader's own text for comment text it cannot resolve.
Result<std::string> transform_xlsx_xml(std::string_view xml, const Replacer& replacer,
                                       const XlsxPartOptions& options = {});

// The new archive of a workbook held open in `source`, lying `depth` packages deep; its charts,
// drawings and embedded packages rewritten as for a Word document (docx_rewrite.h).
// `check`, when given, sees every entry's final bytes (rewrite_entries).
Result<std::string> rewrite_xlsx_entries(ZipArchive& source, const Replacer& replacer, bool scrub,
                                         int depth, const EntryCheck* check = nullptr);

// The renames a scrubbing rewrite of the workbook in `source` plans for its sheets, defined
// names and tables; none when it has no workbook part.
WorkbookRenames plan_xlsx_renames(ZipArchive& source, const Replacer& replacer);

// Failure texts: "打开源 XLSX 失败: {}", "解压源 XLSX 失败: {}", "读取源 XLSX 失败: " with
// kNoWorkbookPart, "创建输出目录失败: {}",
// "创建目标 XLSX 失败: {}", "读取 {} 失败: {}", the part texts above and those of the metadata
// scrubbers, or the archive's own text.
Status transform_xlsx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub);

// The failure texts of a XLSX file rewrite, for a caller that drives rewrite_archive_file itself.
extern const ArchiveRewriteTexts kXlsxArchiveTexts;

}  // namespace qr

#endif  // QR_FORMATS_XLSX_REWRITE_H_
