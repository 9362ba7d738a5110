#include "formats/check/workbook_values.h"

#include <cassert>

#include "formats/xlsx_formula.h"
#include "formats/xlsx_number_format.h"

namespace qr {
namespace {

// Whether XML text ends, or starts, with a formula's string literal's quote (a blank allowed).
bool ends_literal(std::string_view before) {
  if (before.ends_with(' ')) before.remove_suffix(1);
  return before.ends_with('"') || before.ends_with("&quot;");
}

bool starts_literal(std::string_view after) {
  if (after.starts_with(' ')) after.remove_prefix(1);
  return after.starts_with('"') || after.starts_with("&quot;");
}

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
  // One look for each rare byte, not a search per pattern: worksheets run to hundreds of
  // megabytes, and this runs over every text part.
  if (bytes.find('\\') != std::string_view::npos) return true;  // a format's escaped character
  for (std::size_t at = 0; (at = bytes.find('\'', at)) != std::string_view::npos; ++at) {
    if (at + 1 < bytes.size() && bytes[at + 1] == '\'') return true;
  }
  constexpr std::string_view kAmpersand = "&amp;";
  for (std::size_t at = 0; (at = bytes.find('&', at)) != std::string_view::npos; ++at) {
    const std::string_view rest = bytes.substr(at);
    if (rest.starts_with("&apos;&apos;")) return true;
    if (rest.starts_with(kAmpersand) && ends_literal(bytes.substr(0, at)) &&
        starts_literal(rest.substr(kAmpersand.size()))) {
      return true;  // literals joined by "&"
    }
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
