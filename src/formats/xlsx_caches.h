// The copies of cell values a workbook keeps outside its sheets: the pivot caches a pivot table is
// drawn from (the cache definition with its fields' names and the distinct values the pivot table
// lists, and the records, one per source row) and the values of another workbook that formulas
// refer to (an external link's cached cells). The pivot table shows them, and a refresh that
// cannot reach the other workbook keeps them, so they are rewritten exactly as the cells they copy:
//   - a text value goes through the replacer whole, as its cell does; a field's name is its header
//     cell's text, so it follows the header;
//   - a number through its General-format text; when that changed, the value becomes a text value
//     holding the new text (and a text value that the replacer turns from no number into an exact
//     number, when restoring, a number again);
//   - a pivot field whose values changed type gets its type flags and its range written anew from
//     the values it now holds, so the cache still describes itself truly.
// Everything else is written back as read.
//
// Thread rules: plain functions over their arguments.
#ifndef QR_FORMATS_XLSX_CACHES_H_
#define QR_FORMATS_XLSX_CACHES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/replacer.h"
#include "formats/xlsx_names.h"
#include "formats/xml_places.h"

namespace qr {

// A cached value after the replacer, when it changed: the new text and whether it is a number.
struct CachedValue {
  bool number = false;
  std::string text;
};
std::optional<CachedValue> replace_cached_value(bool number, std::string_view stored,
                                                const Replacer& replacer);

// The kinds of value one pivot field holds (after rewriting), as its type flags state them.
struct PivotFieldTypes {
  bool text = false, number = false, fraction = false, boolean = false, date = false, error = false,
       blank = false, long_text = false;
  bool retyped = false;  // a value changed between text and number
  std::optional<double> min, max;
  std::string min_text, max_text;

  // `element` is the value's local name ("s", "n", "b", "d", "e", "m").
  void add(std::string_view element, std::string_view value);
  void merge(const PivotFieldTypes& other);
};

// The rewritten records and, by column (the fields that come from the source, in order), what
// each column now holds outside the shared items it indexes.
struct PivotRecords {
  std::string xml;
  std::vector<PivotFieldTypes> columns;
};

// Failure: "解析 XLSX XML 失败: {}" or "XLSX UTF-8 编码失败: {}".
Result<PivotRecords> transform_pivot_records_xml(std::string_view xml, const Replacer& replacer);

// The cache definition: field names and captions, shared and group items, the source's sheet and
// name as renamed, formulas' literals and references. `record_columns`, when given, are those of
// the cache's records. Failure: as above.
Result<std::string> transform_pivot_cache_xml(std::string_view xml, const Replacer& replacer,
                                              const WorkbookRenames& renames,
                                              const std::vector<PivotFieldTypes>* record_columns);

// An external link part: every cached cell value, and outside the cells the places `book` names
// when given (xlsx_places.h: the other workbook's sheet and defined names). Failure: as above.
Result<std::string> transform_external_link_xml(std::string_view xml, const Replacer& replacer,
                                                const XmlPlaces* book = nullptr);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_CACHES_H_
