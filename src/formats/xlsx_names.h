// The names a workbook gives its sheets, defined names, tables and table columns (and those of the
// other workbooks its external links name: their sheets and defined names), and how the export
// changes one that holds a mapped text so that the restored export gives the source's name back.
// A name is changed by the replacer itself, so the same rename runs the other way when the
// replacer restores:
//   - a sheet name or a table column becomes the replaced text ("〔企01〕"): both allow the
//     token's brackets;
//   - a defined name or a table name cannot hold brackets or blanks, so every character a name
//     may not hold is written "_uXXXX_" (its code point in hex): "张三名单" becomes
//     "_u3014_人01_u3015_名单", and restoring reads those escapes back before the replacer sees
//     the name. (The "_xXXXX_" form is not used: office programs decode it in attributes.)
// Only a result that is still no valid, distinct name falls back to a neutral one ("工作表{n}",
// "名称{n}"), which cannot be restored; a sheet name longer than 31 characters once replaced is
// the one case a real replacer meets.
#ifndef QR_FORMATS_XLSX_NAMES_H_
#define QR_FORMATS_XLSX_NAMES_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/replacer.h"

namespace qr {

using NameMap = std::map<std::string, std::string, std::less<>>;

struct WorkbookRenames {
  NameMap sheets;   // old sheet name -> new
  NameMap names;    // defined names and table names (one namespace): old -> new
  NameMap columns;  // table column names, whichever table holds them: old -> new
  // The sheets and defined names of the other workbooks external links name, whichever link
  // names them: old -> new.
  NameMap external_sheets;
  NameMap external_names;

  bool empty() const {
    return sheets.empty() && names.empty() && columns.empty() && external_sheets.empty() &&
           external_names.empty();
  }
};

// The names of the workbook part: sheet names and defined names ("_xlnm." built-ins left out),
// in document order, references resolved; and what the other parts add to them. A part that
// cannot be parsed gives what came before.
struct WorkbookNames {
  std::vector<std::string> sheets;
  std::vector<std::string> defined;
  // The names of the slicer and timeline caches, each of which is a defined name as well.
  std::vector<std::string> caches;
  // The sheets and defined names of other workbooks, as their external links list them.
  std::vector<std::string> external_sheets;
  std::vector<std::string> external_defined;
};
WorkbookNames read_workbook_names(std::string_view workbook_xml);

// Adds the sheet names and defined names an external link part lists to `names`.
void add_external_link_names(std::string_view external_link_xml, WorkbookNames& names);
// Adds the name of a slicer or timeline cache part (its definition's `name`) to `names`.
void add_cache_name(std::string_view cache_xml, WorkbookNames& names);

// The names of one table part: its name and display name, and its columns' names.
struct TableNames {
  std::vector<std::string> names;
  std::vector<std::string> columns;
};
TableNames read_table_names(std::string_view table_xml);

// Sheet and defined names belong to the metadata the export changes only when scrubbing. Whatever
// the flag, table names and columns follow their header cells, which are always rewritten; a
// slicer or timeline cache is named after the field it filters; and the names of other workbooks
// stand in formulas and external links, which are content.
enum class RenameScope { kTablesOnly, kEverything };

WorkbookRenames plan_workbook_renames(const WorkbookNames& book,
                                      const std::vector<TableNames>& tables,
                                      const Replacer& replacer, RenameScope scope);

// The escape of the characters a defined name may not hold, and back; decoding reads only the
// escapes encoding writes, so a name without them comes back unchanged.
std::string encode_defined_name(std::string_view text);
std::string decode_defined_name(std::string_view name);

// What one defined name (or table name) becomes through the replacer, before the plan makes it
// valid and distinct: its escapes read, replaced, and escaped again. Every place that renames a
// defined name starts from this one function, so a slicer cache and its defined name agree.
std::string replaced_defined_name(std::string_view name, const Replacer& replacer);

// Whether a formula must quote a sheet name: one that is no plain name of letters, digits and "_"
// starting with a letter or "_", or that reads as a cell reference. ("〔企01〕" needs quotes,
// "销售数据" does not.)
bool sheet_name_needs_quotes(std::string_view name);

// Excel's rules: a defined name starts with a letter, "_" or "\", holds letters, digits, "_",
// "." and "\", is at most 255 characters and looks like no cell reference ("A1", "R1C1", "R",
// "C"); a sheet name is 1 to 31 characters, holds none of []:*?/\, neither starts nor ends with
// an apostrophe and is not "History".
bool is_valid_defined_name(std::string_view name);
bool is_valid_sheet_name(std::string_view name);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_NAMES_H_
