// The places of a workbook outside its strings that can carry a name, rewritten when scrubbing:
// formulas (string literals, sheet and defined-name references), cached values of text
// formulas, headers and footers, validation lists, hyperlinks, comment authors, sheet names and
// defined names. A sheet or defined name that holds a mapped text is renamed, and every formula
// that refers to it is rewritten with the new name, so references keep working.
#ifndef QR_FORMATS_XLSX_PLACES_H_
#define QR_FORMATS_XLSX_PLACES_H_

#include <map>
#include <string>
#include <string_view>

#include "formats/replacer.h"
#include "formats/xml_places.h"

namespace qr {

struct WorkbookRenames {
  std::map<std::string, std::string, std::less<>> sheets;  // old sheet name -> new
  std::map<std::string, std::string, std::less<>> names;   // old defined name -> new
};

// Sheet names the replacer changes get its result when that is still a valid, distinct sheet
// name, else "工作表{n}"; defined names it changes become "名称{n}" (a token is no valid name).
WorkbookRenames plan_workbook_renames(std::string_view workbook_xml, const Replacer& replacer);

// A formula with its string literals through the replacer and its references to renamed sheets
// and defined names rewritten.
std::string rewrite_formula(std::string_view formula, const Replacer& replacer,
                            const WorkbookRenames& renames);

// Places of worksheets, comment parts, the workbook part, charts and the other parts; the
// returned places keep references to both arguments.
XmlPlaces worksheet_places(const Replacer& replacer, const WorkbookRenames& renames);
XmlPlaces workbook_places(const Replacer& replacer, const WorkbookRenames& renames);
XmlPlaces comment_places();
XmlPlaces chart_places(const Replacer& replacer, const WorkbookRenames& renames);
XmlPlaces app_properties_places(const Replacer& replacer, const WorkbookRenames& renames);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_PLACES_H_
