#include "formats/xlsx_places.h"

#include "formats/xlsx_formula.h"
#include "formats/xlsx_number_format.h"

namespace qr {
namespace {

std::string lookup(const NameMap& m, std::string_view k) {
  auto it = m.find(k);
  return it == m.end() ? std::string(k) : it->second;
}

ValueFn formula_fn(const Replacer* literals, const WorkbookRenames& renames) {
  return [literals, &renames](std::string_view v) { return rewrite_formula(v, literals, renames); };
}

ValueFn number_format_fn(const Replacer& replacer) {
  return [&replacer](std::string_view v) { return rewrite_number_format(v, replacer); };
}

// A defined name (or table, slicer cache, timeline cache) as the plan renamed it.
ValueFn defined_name_fn(const WorkbookRenames& renames) {
  return [&renames](std::string_view v) { return lookup(renames.names, v); };
}

}  // namespace

XmlPlaces worksheet_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn formula = formula_fn(&replacer, renames);
  XmlPlaces p;
  p.attributes = {{"hyperlink", "display", replace},
                  {"hyperlink", "tooltip", replace},
                  {"hyperlink", "location", formula},
                  {"dataValidation", "promptTitle", replace},
                  {"dataValidation", "prompt", replace},
                  {"dataValidation", "errorTitle", replace},
                  {"dataValidation", "error", replace},
                  {"filter", "val", replace},
                  {"customFilter", "val", replace},
                  {"cfRule", "text", replace},
                  {"numFmt", "formatCode", number_format_fn(replacer)}};
  // `f`: outside the cells, the formulas of the newer conditional formats, validations and
  // sparklines (x14, xm:f in the extension list).
  p.texts = {{"formula", formula},    {"formula1", formula},   {"formula2", formula},
             {"f", formula},          {"oddHeader", replace},  {"oddFooter", replace},
             {"evenHeader", replace}, {"evenFooter", replace}, {"firstHeader", replace},
             {"firstFooter", replace}};
  return p;
}

XmlPlaces workbook_places(const Replacer* literals, const WorkbookRenames& renames) {
  XmlPlaces p;
  p.texts = {{"definedName", formula_fn(literals, renames)}};
  p.attributes = {{"definedName", "name", defined_name_fn(renames)}};
  if (literals) {
    const ValueFn sheet = [&renames](std::string_view v) { return lookup(renames.sheets, v); };
    p.attributes.push_back({"sheet", "name", sheet});
  }
  return p;
}

XmlPlaces styles_places(const Replacer& replacer) {
  return {{{"numFmt", "formatCode", number_format_fn(replacer)}}, {}};
}

XmlPlaces external_book_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn sheet = [&renames](std::string_view v) {
    return lookup(renames.external_sheets, v);
  };
  const ValueFn name = [&renames](std::string_view v) { return lookup(renames.external_names, v); };
  const ValueFn formula = [&replacer, &renames](std::string_view v) {
    return rewrite_formula(v, FormulaRewrite{&replacer, external_book_names(renames)});
  };
  return {{{"sheetName", "val", sheet},
           {"definedName", "name", name},
           {"definedName", "refersTo", formula}},
          {}};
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

XmlPlaces pivot_table_places(const Replacer& replacer) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  XmlPlaces p;
  for (const std::string_view caption :
       {"name", "dataCaption", "grandTotalCaption", "errorCaption", "missingCaption",
        "rowHeaderCaption", "colHeaderCaption"}) {
    p.attributes.push_back({"pivotTableDefinition", caption, replace});
  }
  p.attributes.insert(p.attributes.end(), {{"pivotField", "name", replace},
                                           {"pivotField", "subtotalCaption", replace},
                                           {"item", "n", replace},
                                           {"dataField", "name", replace},
                                           {"pageField", "caption", replace},
                                           {"filter", "name", replace},
                                           {"filter", "description", replace},
                                           {"filter", "stringValue1", replace},
                                           {"filter", "stringValue2", replace},
                                           {"filter", "val", replace},
                                           {"customFilter", "val", replace}});
  return p;
}

namespace {

// A name that stands for a table column: the column's planned rename when it has one
// (xlsx_names.h), else the text through the replacer, which is what a pivot field's header became.
ValueFn column_name_fn(const Replacer& replacer, const WorkbookRenames& renames) {
  return [&replacer, &renames](std::string_view v) {
    auto it = renames.columns.find(v);
    return it == renames.columns.end() ? replacer(v) : it->second;
  };
}

}  // namespace

XmlPlaces connection_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn column = column_name_fn(replacer, renames);
  return {{{"connection", "name", replace},
           {"connection", "description", replace},
           {"connection", "sourceFile", replace},
           {"dbPr", "connection", replace},
           {"dbPr", "command", replace},
           {"webPr", "url", url_value_fn(replace)},
           {"webPr", "post", replace},
           {"textPr", "sourceFile", replace},
           {"parameter", "name", replace},
           {"parameter", "prompt", replace},
           {"parameter", "string", replace},
           {"queryTable", "name", replace},
           {"queryTableField", "name", column}},
          {}};
}

XmlPlaces slicer_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn source = column_name_fn(replacer, renames);
  const ValueFn cache = defined_name_fn(renames);
  return {{{"slicerCacheDefinition", "sourceName", source},
           {"slicerCacheDefinition", "name", cache},
           {"timelineCacheDefinition", "sourceName", source},
           {"timelineCacheDefinition", "name", cache},
           {"pivotTable", "name", replace},
           {"slicer", "name", slicer_name_fn(replacer)},
           {"slicer", "cache", cache},
           {"slicer", "caption", replace},
           {"timeline", "name", slicer_name_fn(replacer)},
           {"timeline", "cache", cache},
           {"timeline", "caption", replace}},
          {}};
}

XmlPlaces control_properties_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn formula = formula_fn(&replacer, renames);
  return {{{"formControlPr", "fmlaLink", formula},
           {"formControlPr", "fmlaRange", formula},
           {"formControlPr", "fmlaGroup", formula},
           {"formControlPr", "fmlaTxbx", formula},
           {"item", "val", replace}},
          {}};
}

ValueFn slicer_name_fn(const Replacer& replacer) {
  return [&replacer](std::string_view v) { return replacer(v); };
}

XmlPlaces comment_places() {
  const ValueFn blank = [](std::string_view) { return std::string(); };
  return {{{"person", "displayName", blank}, {"person", "userId", blank}}, {{"author", blank}}};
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
