#include "formats/check/workbook_values.h"

#include <cassert>

#include "formats/xlsx_formula.h"
#include "formats/xlsx_number_format.h"

namespace qr {
namespace {

OwnNames own_names(XmlValueKind kind) {
  return kind == XmlValueKind::kFormulaOwnNamesKept ? OwnNames::kKept : OwnNames::kRenamed;
}

}  // namespace

bool is_workbook_language(XmlValueKind kind) {
  return kind == XmlValueKind::kFormula || kind == XmlValueKind::kFormulaOwnNamesKept ||
         kind == XmlValueKind::kNumberFormat || kind == XmlValueKind::kDefinedName;
}

std::vector<std::string> shown_texts(std::string_view value, XmlValueKind kind) {
  assert(is_workbook_language(kind));
  if (kind == XmlValueKind::kNumberFormat) return number_format_texts(value);
  if (kind == XmlValueKind::kDefinedName) return {decode_defined_name(value)};
  return formula_texts(value, own_names(kind));
}

bool shows_only_its_bytes(std::string_view value, XmlValueKind kind) {
  assert(is_workbook_language(kind));
  if (kind == XmlValueKind::kNumberFormat) {
    return value.find_first_of("\\\"") == std::string_view::npos;
  }
  if (kind == XmlValueKind::kDefinedName) return value.find("_u") == std::string_view::npos;
  // A doubled quote, a column's "'" escape, a literal chain or a name's "_uXXXX_" escape.
  return value.find_first_of("'&") == std::string_view::npos &&
         value.find("\"\"") == std::string_view::npos && value.find("_u") == std::string_view::npos;
}

bool may_split_shown_text(std::string_view bytes) {
  for (const std::string_view split :
       {std::string_view("formatCode"), std::string_view("\"&amp;\""),
        std::string_view("\" &amp; \""), std::string_view("&quot;&amp;&quot;"),
        std::string_view("''"), std::string_view("&apos;&apos;")}) {
    if (bytes.find(split) != std::string_view::npos) return true;
  }
  return false;
}

std::string rewrite_shown(std::string_view value, XmlValueKind kind, const Replacer& replacer) {
  assert(is_workbook_language(kind));
  if (kind == XmlValueKind::kNumberFormat) return rewrite_number_format(value, replacer);
  if (kind == XmlValueKind::kDefinedName) return replaced_defined_name(value, replacer);
  return rewrite_formula(value,
                         FormulaRewrite{&replacer, replaced_names(replacer, own_names(kind))});
}

}  // namespace qr
