/*
 * Splits a path on "/" to find its last component, from which the display name and the extension
 * are derived, and lower-cases text with ICU. The extension keeps its case, so callers that
 * compare it lower-case it themselves.
 */
#include "formats/document_path.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

#include "base/text.h"

namespace qr {

// The result is a view into `path` and is valid only as long as that text.
std::optional<std::string_view> path_file_name(std::string_view path) {
  // Components as a path library sees them: repeated and trailing separators collapse, and "."
  // after the first component is no component at all.
  std::string_view last;
  bool any = false;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    // In "a/b/." the final "." is skipped and "b" stays last; a "." opening the path is kept, so
    // "." alone is refused below.
    if (!part.empty() && !(part == "." && (any || pos > 0))) {
      last = part;
      any = true;
    }
    pos = slash + 1;
  }
  if (!any || last == "." || last == "..") return std::nullopt;
  return last;
}

std::string document_name(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name || !is_valid_utf8(*name)) return kUnnamedDocument;
  return std::string(*name);
}

std::optional<std::string> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view ext = name->substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return std::string(ext);
}

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result the same everywhere; Turkish rules would lower "I" to a
  // dotless "ı".
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace qr
