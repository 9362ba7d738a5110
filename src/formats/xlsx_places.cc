#include "formats/xlsx_places.h"

#include "formats/xlsx_formula.h"

namespace qr {
namespace {

std::string lookup(const NameMap& m, std::string_view k) {
  auto it = m.find(k);
  return it == m.end() ? std::string(k) : it->second;
}

ValueFn formula_fn(const Replacer* literals, const WorkbookRenames& renames) {
  return [literals, &renames](std::string_view v) { return rewrite_formula(v, literals, renames); };
}

}  // namespace

XmlPlaces worksheet_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn formula = formula_fn(&replacer, renames);
  XmlPlaces p;
  p.attributes = {{"hyperlink", "display", replace},     {"hyperlink", "tooltip", replace},
                  {"hyperlink", "location", formula},    {"dataValidation", "promptTitle", replace},
                  {"dataValidation", "prompt", replace}, {"dataValidation", "errorTitle", replace},
                  {"dataValidation", "error", replace},  {"filter", "val", replace},
                  {"customFilter", "val", replace}};
  p.texts = {{"formula", formula},    {"formula1", formula},    {"formula2", formula},
             {"oddHeader", replace},  {"oddFooter", replace},   {"evenHeader", replace},
             {"evenFooter", replace}, {"firstHeader", replace}, {"firstFooter", replace}};
  return p;
}

XmlPlaces workbook_places(const Replacer* literals, const WorkbookRenames& renames) {
  XmlPlaces p;
  p.texts = {{"definedName", formula_fn(literals, renames)}};
  if (literals) {
    const ValueFn sheet = [&renames](std::string_view v) { return lookup(renames.sheets, v); };
    const ValueFn name = [&renames](std::string_view v) { return lookup(renames.names, v); };
    p.attributes = {{"sheet", "name", sheet}, {"definedName", "name", name}};
  }
  return p;
}

XmlPlaces table_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn name = [&renames](std::string_view v) { return lookup(renames.names, v); };
  const ValueFn column = [&renames](std::string_view v) { return lookup(renames.columns, v); };
  const ValueFn formula = formula_fn(&replacer, renames);
  return {{{"table", "name", name},
           {"table", "displayName", name},
           {"tableColumn", "name", column},
           {"tableColumn", "totalsRowLabel", replace},
           {"filter", "val", replace},
           {"customFilter", "val", replace}},
          {{"calculatedColumnFormula", formula}, {"totalsRowFormula", formula}}};
}

XmlPlaces comment_places() {
  const ValueFn blank = [](std::string_view) { return std::string(); };
  return {{{"person", "displayName", blank}, {"person", "userId", blank}}, {{"author", blank}}};
}

XmlPlaces chart_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn sheet = [&renames](std::string_view v) { return lookup(renames.sheets, v); };
  return {{{"worksheetSource", "sheet", sheet}},
          {{"f", formula_fn(&replacer, renames)}, {"v", replace}}};
}

XmlPlaces app_properties_places(const Replacer& replacer, const WorkbookRenames& renames) {
  // The titles of parts list the sheet names and defined names ("Sheet!Print_Area" as well).
  const ValueFn title = [&replacer, &renames](std::string_view v) {
    if (auto it = renames.sheets.find(v); it != renames.sheets.end()) return it->second;
    if (auto it = renames.names.find(v); it != renames.names.end()) return it->second;
    const std::size_t bang = v.rfind('!');
    if (bang != std::string_view::npos) {
      const std::string_view s = v.substr(0, bang), n = v.substr(bang + 1);
      return lookup(renames.sheets, s) + "!" + lookup(renames.names, n);
    }
    return replacer(v);
  };
  return {{}, {{"lpstr", title}, {"lpwstr", title}}};
}

}  // namespace qr
