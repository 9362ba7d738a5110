// Which parts of an Excel package hold what: the workbook the package's officeDocument
// relationship names; the worksheets, shared strings, styles, pivot caches (with their records),
// external links, connections and slicer and timeline caches the workbook relates to; the
// comments, tables (with their query tables), pivot tables, slicers, timelines, threaded comments
// and (through their drawings) charts each sheet relates to; together with every part whose
// content type says it is one of those. Reading and rewriting take their parts from here, so a
// sheet stored as "xl/worksheets/Sheet0.xml" is read and rewritten like any other.
#ifndef QR_FORMATS_WORKBOOK_PARTS_H_
#define QR_FORMATS_WORKBOOK_PARTS_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/office_package.h"

namespace qr {

enum class WorkbookPartKind {
  kWorkbook,
  kSharedStrings,
  kStyles,
  kWorksheet,
  kComments,
  kTable,
  kChart,
  kPivotCache,    // a pivot cache's definition
  kPivotRecords,  // a pivot cache's records
  kPivotTable,
  kExternalLink,  // another workbook's values that formulas refer to
  kConnections,   // the workbook's data connections
  kQueryTable,
  kSlicer,  // a slicer or timeline, or its cache: the pivot field or table column it filters by
  kThreadedComments,
  kPersons,            // the people of threaded comments
  kControlProperties,  // a form control's linked cell, list range and list items
};

struct WorkbookParts {
  std::string workbook;
  std::optional<std::string> shared_strings;  // the table the cells' string indexes count in
  std::optional<std::string> styles;
  // Every part found, by entry name; a part reached in two ways keeps its first kind.
  std::map<std::string, WorkbookPartKind, std::less<>> kinds;

  std::optional<WorkbookPartKind> kind_of(std::string_view entry) const {
    auto it = kinds.find(entry);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
  }
};

// The cause of refusing an Excel package without its workbook; readers and writers put their own
// prefix ("读取 XLSX 失败: ") before it.
inline constexpr char kNoWorkbookPart[] =
    "文件中没有工作簿部分（xl/workbook.xml），可能已损坏或不是 Excel 工作簿";

// Fails with kNoWorkbookPart when the package names no workbook the archive holds.
Result<WorkbookParts> find_workbook_parts(const OfficePackage& package);

}  // namespace qr

#endif  // QR_FORMATS_WORKBOOK_PARTS_H_
