// The places of a workbook outside its cell values that can carry a name: formulas outside cells
// (validation lists, conditional formats, defined names), headers and footers, hyperlinks,
// comment authors, sheet and defined names, table names and columns, charts and the titles of
// parts. A renamed sheet, defined name, table or column is written with its new name wherever a
// formula or another part refers to it (xlsx_names.h says how names are changed).
#ifndef QR_FORMATS_XLSX_PLACES_H_
#define QR_FORMATS_XLSX_PLACES_H_

#include "formats/replacer.h"
#include "formats/xlsx_names.h"
#include "formats/xml_places.h"

namespace qr {

// The returned places keep references to their arguments.

// A worksheet outside its cells: hyperlinks, validation messages and lists, conditional formats
// (their formulas, the text a "contains" rule looks for, which the formula repeats, and the number
// formats of the newer ones), the values a filter keeps, headers and footers.
XmlPlaces worksheet_places(const Replacer& replacer, const WorkbookRenames& renames);

// The workbook part: the defined names the plan renamed (tables, slicer and timeline caches, and
// when scrubbing every one) and the references in their formulas; with `literals` (when
// scrubbing) the sheet names and the formulas' literals too.
XmlPlaces workbook_places(const Replacer* literals, const WorkbookRenames& renames);

// The styles part, always: the literal text of its number formats (xlsx_number_format.h), which
// cells show.
XmlPlaces styles_places(const Replacer& replacer);

// An external link part outside its cached cells, always: the other workbook's sheet names and
// defined names as renamed, and the formulas of those names in that workbook's terms.
XmlPlaces external_book_places(const Replacer& replacer, const WorkbookRenames& renames);

// A table part, always: its names and column names as renamed, its column formulas, the labels
// of its totals row and the values its filter keeps.
XmlPlaces table_places(const Replacer& replacer, const WorkbookRenames& renames);

// A pivot table, always: its name, its captions, the names a user gave its fields, items and
// data fields, and the values its filters keep.
XmlPlaces pivot_table_places(const Replacer& replacer);

// The workbook's data connections and the query tables they fill, always: names, descriptions,
// connection strings, commands and file names, parameters, and the query fields as their table
// columns were renamed.
XmlPlaces connection_places(const Replacer& replacer, const WorkbookRenames& renames);

// A slicer or timeline and its cache, always: the pivot table it belongs to and the field or
// column it filters by follow their rewritten names, and its caption goes through the replacer.
// A cache's name is a defined name of the workbook, and takes the defined name's new name (from
// the plan, never from a second rename); the slicer's own name is the one a drawing's shape
// refers to, renamed by slicer_name_fn, which the drawing's rewrite uses too.
XmlPlaces slicer_places(const Replacer& replacer, const WorkbookRenames& renames);

// The new name of a slicer or timeline, in its own part and in the drawing that shows it.
ValueFn slicer_name_fn(const Replacer& replacer);

// A form control's properties, always: the cells it is linked to and lists follow renamed
// sheets, the items of its list go through the replacer.
XmlPlaces control_properties_places(const Replacer& replacer, const WorkbookRenames& renames);

XmlPlaces comment_places();
XmlPlaces app_properties_places(const Replacer& replacer, const WorkbookRenames& renames);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_PLACES_H_
