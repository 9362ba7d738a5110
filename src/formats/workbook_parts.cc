/*
 * Maps an Excel package's parts to their kinds, in three passes that share one WorkbookParts. The
 * first follows relationships from the workbook, the second adds parts by content type, and the
 * third follows relationships from the worksheets known by then. Since the first kind given to a
 * part stands, the order of the passes settles which role wins. The shared strings and styles are
 * chosen between the second and third passes.
 */
#include "formats/workbook_parts.h"

#include <array>
#include <vector>

namespace qr {
namespace {

constexpr std::array<std::string_view, 4> kMainTypes = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
};

struct TypedKind {
  // An array of one, because parts_of_type is called with a list of types.
  std::array<std::string_view, 1> content_type;
  WorkbookPartKind kind;
};

// In the order their parts are claimed: a part with two roles keeps the first.
constexpr TypedKind kTypedParts[] = {
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"},
     WorkbookPartKind::kWorksheet},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"},
     WorkbookPartKind::kSharedStrings},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"},
     WorkbookPartKind::kStyles},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"},
     WorkbookPartKind::kComments},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"},
     WorkbookPartKind::kTable},
    {{"application/vnd.openxmlformats-officedocument.drawingml.chart+xml"},
     WorkbookPartKind::kChart},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml"},
     WorkbookPartKind::kPivotCache},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml"},
     WorkbookPartKind::kPivotRecords},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml"},
     WorkbookPartKind::kPivotTable},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml"},
     WorkbookPartKind::kExternalLink},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml"},
     WorkbookPartKind::kConnections},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml"},
     WorkbookPartKind::kQueryTable},
    {{"application/vnd.ms-excel.slicerCache+xml"}, WorkbookPartKind::kSlicer},
    {{"application/vnd.ms-excel.slicer+xml"}, WorkbookPartKind::kSlicer},
    {{"application/vnd.ms-excel.timelineCache+xml"}, WorkbookPartKind::kSlicer},
    {{"application/vnd.ms-excel.timeline+xml"}, WorkbookPartKind::kSlicer},
    {{"application/vnd.ms-excel.threadedcomments+xml"}, WorkbookPartKind::kThreadedComments},
    {{"application/vnd.ms-excel.person+xml"}, WorkbookPartKind::kPersons},
    {{"application/vnd.ms-excel.controlproperties+xml"}, WorkbookPartKind::kControlProperties},
};

// Records what it finds in the WorkbookParts it was given. It holds references to that and to the
// package, so both must outlive it.
class Finder {
 public:
  Finder(const OfficePackage& package, WorkbookParts& parts) : package_(package), parts_(parts) {}

  // The parts `source` relates to by `relationship`, claimed as `kind`.
  std::vector<std::string> claim(std::string_view source, std::string_view relationship,
                                 WorkbookPartKind kind) {
    auto found = package_.related(source, relationship);
    // A part claimed earlier keeps its kind but is still in the returned list, so the caller can
    // go on to its own relationships.
    for (const std::string& part : found) parts_.kinds.emplace(part, kind);
    return found;
  }

  // The charts of the drawings `sheet` relates to.
  void claim_charts(std::string_view sheet) {
    // The drawing is just a step on the way to its charts and gets no entry in `kinds`.
    for (const std::string& drawing : package_.related(sheet, "drawing")) {
      claim(drawing, "chart", WorkbookPartKind::kChart);
    }
  }

 private:
  const OfficePackage& package_;
  WorkbookParts& parts_;
};

}  // namespace

Result<WorkbookParts> find_workbook_parts(const OfficePackage& package) {
  auto book = package.main_part(kMainTypes);
  if (!book) return Err(kNoWorkbookPart);
  WorkbookParts parts;
  parts.workbook = *book;
  parts.kinds.emplace(*book, WorkbookPartKind::kWorkbook);
  Finder finder(package, parts);
  finder.claim(*book, "worksheet", WorkbookPartKind::kWorksheet);
  // With several related parts the first is the table in use; the others are still listed in
  // `kinds`.
  if (auto shared = finder.claim(*book, "sharedStrings", WorkbookPartKind::kSharedStrings);
      !shared.empty()) {
    parts.shared_strings = shared.front();
  }
  if (auto styles = finder.claim(*book, "styles", WorkbookPartKind::kStyles); !styles.empty()) {
    parts.styles = styles.front();
  }
  for (const std::string& cache :
       finder.claim(*book, "pivotCacheDefinition", WorkbookPartKind::kPivotCache)) {
    // Records are related to their cache definition, not to the workbook, so they are looked up
    // from each cache in turn.
    finder.claim(cache, "pivotCacheRecords", WorkbookPartKind::kPivotRecords);
  }
  finder.claim(*book, "externalLink", WorkbookPartKind::kExternalLink);
  finder.claim(*book, "connections", WorkbookPartKind::kConnections);
  finder.claim(*book, "slicerCache", WorkbookPartKind::kSlicer);
  finder.claim(*book, "timelineCache", WorkbookPartKind::kSlicer);
  finder.claim(*book, "person", WorkbookPartKind::kPersons);
  // Chart sheets get no kind of their own, so the worksheet loop below does not reach them; their
  // charts have to be claimed here.
  for (const std::string& chartsheet : package.related(*book, "chartsheet")) {
    finder.claim_charts(chartsheet);
  }
  // Has to come before the worksheets are collected: a sheet known by its content type alone then
  // gets its comments, tables and charts claimed like the others. Kinds given here also stand
  // against those claimed from the sheets later.
  for (const TypedKind& t : kTypedParts) {
    for (const std::string& part : package.parts_of_type(t.content_type)) {
      parts.kinds.emplace(part, t.kind);
    }
  }
  // A table without a relationship from the workbook: the first one its content type names.
  const auto first_of = [&parts](WorkbookPartKind kind) -> std::optional<std::string> {
    // The map is sorted by name, so "first" means first by name: of "xl/a.xml" and "xl/b.xml" with
    // the same kind, "xl/a.xml" is taken.
    for (const auto& [name, k] : parts.kinds) {
      if (k == kind) return name;
    }
    return std::nullopt;
  };
  if (!parts.shared_strings) parts.shared_strings = first_of(WorkbookPartKind::kSharedStrings);
  if (!parts.styles) parts.styles = first_of(WorkbookPartKind::kStyles);

  // The names are copied out first because the claims below add entries to `kinds`, the map being
  // walked here.
  std::vector<std::string> sheets;
  for (const auto& [name, kind] : parts.kinds) {
    if (kind == WorkbookPartKind::kWorksheet) sheets.push_back(name);
  }
  for (const std::string& sheet : sheets) {
    finder.claim(sheet, "comments", WorkbookPartKind::kComments);
    // Query tables are reached through the table that uses them, so the returned tables are
    // followed one step further.
    for (const std::string& table : finder.claim(sheet, "table", WorkbookPartKind::kTable)) {
      finder.claim(table, "queryTable", WorkbookPartKind::kQueryTable);
    }
    finder.claim(sheet, "pivotTable", WorkbookPartKind::kPivotTable);
    finder.claim(sheet, "slicer", WorkbookPartKind::kSlicer);
    finder.claim(sheet, "timeline", WorkbookPartKind::kSlicer);
    finder.claim(sheet, "threadedComment", WorkbookPartKind::kThreadedComments);
    finder.claim(sheet, "ctrlProp", WorkbookPartKind::kControlProperties);
    finder.claim_charts(sheet);
  }
  return parts;
}

}  // namespace qr
