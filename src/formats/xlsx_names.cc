/*
 * Reads sheet, defined, cache, table and column names out of workbook XML and plans new names for
 * those the replacer changes. The readers fill WorkbookNames and TableNames through one shared
 * attribute walk, and plan_workbook_renames turns them into old-to-new maps. All parts must
 * therefore be read before planning, or a new name could collide with one the plan has not seen. A
 * defined name is decoded, replaced and encoded again; the validity checks then decide whether the
 * result stands or a numbered neutral name takes its place.
 */
#include "formats/xlsx_names.h"

#include <unicode/uchar.h>

#include <set>

#include "base/message.h"
#include "base/text.h"
#include "formats/document_path.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

bool is_ascii_alpha(char32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'); }
bool is_ascii_digit(char32_t cp) { return cp >= '0' && cp <= '9'; }

// Encoding escapes what this refuses, and decoding reads only escapes of what this refuses, so
// both must keep using the same test or a name would not come back from its escaped form.
bool is_name_char(char32_t cp) {
  if (cp < 0x80)
    return is_ascii_alpha(cp) || is_ascii_digit(cp) || cp == '_' || cp == '.' || cp == '\\';
  return u_isalnum(static_cast<UChar32>(cp));
}

// Calls `fn(cp, bytes)` for each character; a byte that starts no UTF-8 character is passed as
// itself with cp 0xFFFD.
template <typename Fn>
void for_each_char(std::string_view s, Fn fn) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    const auto cp = utf8_decode(s, i, &len);
    fn(cp.value_or(0xFFFD), s.substr(i, len));
    i += len;
  }
}

// "A1", "XFD1048576", "R", "C", "R1C1", "RC2": what a formula would read as a reference.
bool looks_like_reference(std::string_view s) {
  // One to three letters followed only by digits count as a cell, whatever the column or row:
  // "ABC123" and "XFE1" match, "ABCD1" does not.
  std::size_t letters = 0;
  while (letters < s.size() && is_ascii_alpha(static_cast<unsigned char>(s[letters]))) ++letters;
  if (letters >= 1 && letters <= 3 && letters < s.size() &&
      s.find_first_not_of("0123456789", letters) == std::string_view::npos) {
    return true;
  }
  // Next the R1C1 forms, where each number may be missing. "rc2" is consumed to its end and
  // matches; "Rate" stops after its first letter and does not.
  if (s.empty() || (s[0] != 'R' && s[0] != 'r' && s[0] != 'C' && s[0] != 'c')) return false;
  std::size_t i = 0;
  if (s[i] == 'R' || s[i] == 'r') {
    ++i;
    while (i < s.size() && is_ascii_digit(static_cast<unsigned char>(s[i]))) ++i;
  }
  if (i < s.size() && (s[i] == 'C' || s[i] == 'c')) {
    ++i;
    while (i < s.size() && is_ascii_digit(static_cast<unsigned char>(s[i]))) ++i;
  }
  return i == s.size();
}

std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  // A character beyond U+FFFF takes two units, so an emoji uses up two of the 31 a sheet name may
  // have.
  for_each_char(s, [&n](char32_t cp, std::string_view) { n += cp > 0xFFFF ? 2 : 1; });
  return n;
}

// Calls `fn(local element name, attribute local name, value)` for every attribute of every tag.
template <typename Fn>
void for_each_attribute(std::string_view xml, Fn fn) {
  XmlReader reader(xml);
  for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
    if (e->kind != XmlEventKind::kStart && e->kind != XmlEventKind::kEmpty) continue;
    // Prefixes are dropped, so callers match "x:sheet" simply as "sheet".
    const std::string_view local = xml_local_name(e->name);
    XmlAttributes attrs(e->body);
    XmlAttribute a;
    while (attrs.next(&a)) fn(local, xml_local_name(a.name), xml_value_text(a.raw_value));
  }
}

NameMap plan_sheets(const std::vector<std::string>& sheets, const Replacer& replacer) {
  NameMap out;
  std::set<std::string> taken;  // lower-cased final names
  std::vector<std::string> wanted(sheets.size());
  // Names that stay are reserved before any new one is given out, so a renamed sheet cannot take
  // the name of an unchanged sheet further down the list.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string now = replacer(sheets[i]);
    if (now == sheets[i]) {
      taken.insert(unicode_lower(sheets[i]));
    } else {
      wanted[i] = std::move(now);
    }
  }
  int n = 0;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // An empty entry means the sheet keeps its name. A repeat, as when two external links list the
    // same sheet name, shares the new name already planned.
    if (wanted[i].empty() || out.contains(sheets[i])) continue;
    std::string name = wanted[i];
    // Compared in lower case, since Excel takes "Data" and "data" for the same sheet. If two
    // sheets both become "X", the first gets it and the second tries "工作表1", "工作表2" and so on
    // until one is free.
    while (!is_valid_sheet_name(name) || taken.contains(unicode_lower(name))) {
      name = message("工作表{}", ++n);
    }
    taken.insert(unicode_lower(name));
    out.emplace(sheets[i], std::move(name));
  }
  return out;
}

// Defined names and table names share one namespace, so they are planned together: every name
// of the workbook is taken, a new name must be free.
NameMap plan_names(const std::vector<std::string>& all, const std::vector<std::string>& changing,
                   const Replacer& replacer) {
  std::set<std::string> taken;
  // Names in `all` stay reserved even while they are being changed themselves, so no new name
  // equals the old name of another entry.
  for (const auto& name : all) taken.insert(unicode_lower(name));
  NameMap out;
  int n = 0;
  for (const auto& old : changing) {
    // A name can come in twice, as a cache and its defined name or as a table's name and display
    // name; the first plan holds for both.
    if (out.contains(old)) continue;
    std::string name = replaced_defined_name(old, replacer);
    if (name == old) continue;
    while (!is_valid_defined_name(name) || taken.contains(unicode_lower(name))) {
      name = message("名称{}", ++n);
    }
    taken.insert(unicode_lower(name));
    out.emplace(old, std::move(name));
  }
  return out;
}

}  // namespace

WorkbookNames read_workbook_names(std::string_view xml) {
  WorkbookNames out;
  for_each_attribute(xml, [&out](std::string_view el, std::string_view attr, std::string value) {
    if (attr != "name") return;
    if (el == "sheet") out.sheets.push_back(std::move(value));
    // `el` can match only one of the two tests, so the value is moved at most once.
    if (el == "definedName" && !value.starts_with("_xlnm."))
      out.defined.push_back(std::move(value));
  });
  return out;
}

void add_external_link_names(std::string_view xml, WorkbookNames& names) {
  for_each_attribute(xml, [&names](std::string_view el, std::string_view attr, std::string value) {
    if (el == "sheetName" && attr == "val") names.external_sheets.push_back(std::move(value));
    if (el == "definedName" && attr == "name") names.external_defined.push_back(std::move(value));
  });
}

void add_cache_name(std::string_view xml, WorkbookNames& names) {
  for_each_attribute(xml, [&names](std::string_view el, std::string_view attr, std::string value) {
    if (attr == "name" && (el == "slicerCacheDefinition" || el == "timelineCacheDefinition")) {
      names.caches.push_back(std::move(value));
    }
  });
}

TableNames read_table_names(std::string_view xml) {
  TableNames out;
  for_each_attribute(xml, [&out](std::string_view el, std::string_view attr, std::string value) {
    if (el == "table" && (attr == "name" || attr == "displayName")) {
      out.names.push_back(std::move(value));
    } else if (el == "tableColumn" && attr == "name") {
      out.columns.push_back(std::move(value));
    }
  });
  return out;
}

WorkbookRenames plan_workbook_renames(const WorkbookNames& book,
                                      const std::vector<TableNames>& tables,
                                      const Replacer& replacer, RenameScope scope) {
  WorkbookRenames out;
  const bool everything = scope == RenameScope::kEverything;
  if (everything) out.sheets = plan_sheets(book.sheets, replacer);
  out.external_sheets = plan_sheets(book.external_sheets, replacer);
  out.external_names = plan_names(book.external_defined, book.external_defined, replacer);
  std::vector<std::string> all = book.defined;
  std::vector<std::string> changing = book.caches;
  // With kTablesOnly the defined names are not added to the names to change, but they are still in
  // `all`, so a renamed table or cache avoids them.
  if (everything) changing.insert(changing.end(), book.defined.begin(), book.defined.end());
  for (const TableNames& t : tables) {
    all.insert(all.end(), t.names.begin(), t.names.end());
    changing.insert(changing.end(), t.names.begin(), t.names.end());
  }
  out.names = plan_names(all, changing, replacer);
  for (const TableNames& t : tables) {
    for (const std::string& column : t.columns) {
      if (out.columns.contains(column)) continue;
      // A column is not checked for validity or distinctness, because it has to match what its
      // header cell becomes through the replacer. One entry serves all tables with a column of
      // that name.
      std::string now = replacer(column);
      if (now != column) out.columns.emplace(column, std::move(now));
    }
  }
  return out;
}

std::string encode_defined_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&out](char32_t cp, std::string_view bytes) {
    if (is_name_char(cp)) {
      out += bytes;
    } else {
      // Four hex digits at least, more when needed: a blank becomes "_u0020_", U+1F600 becomes
      // "_u1F600_". A leading digit stays bare, so the result can still be invalid, which
      // plan_names checks.
      out += message("_u{:04X}_", static_cast<std::uint32_t>(cp));
    }
  });
  return out;
}

std::string replaced_defined_name(std::string_view name, const Replacer& replacer) {
  const std::string decoded = decode_defined_name(name);
  std::string now = replacer(decoded);
  // Returning the name as it came keeps its spelling: encoding again would turn "_u301a_" into
  // "_u301A_" although nothing was replaced.
  if (now == decoded) return std::string(name);
  return encode_defined_name(now);
}

bool sheet_name_needs_quotes(std::string_view name) {
  if (name.empty() || looks_like_reference(name)) return true;
  // Unquoted, these would read as logical constants.
  if (const std::string lower = ascii_lower(name); lower == "true" || lower == "false") return true;
  bool first = true, plain = true;
  for_each_char(name, [&](char32_t cp, std::string_view) {
    const bool starts =
        cp == '_' || is_ascii_alpha(cp) || (cp >= 0x80 && u_isalpha(static_cast<UChar32>(cp)));
    // Stricter than is_name_char: "." and "\" force quotes as well. "2024" needs them for its
    // leading digit, while "Q1" was already caught as a reference.
    const bool holds = cp == '_' || is_ascii_alpha(cp) || is_ascii_digit(cp) ||
                       (cp >= 0x80 && u_isalnum(static_cast<UChar32>(cp)));
    if (first ? !starts : !holds) plain = false;
    first = false;
  });
  return !plain;
}

std::string decode_defined_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    if (name.substr(i, 2) == "_u") {
      std::size_t j = i + 2;
      char32_t cp = 0;
      // Six digits are enough for U+10FFFF and cannot overflow `cp`. With a seventh, no "_" stands
      // at `j`, so the text is not taken as an escape.
      while (j < name.size() && j - i - 2 < 6 &&
             std::isxdigit(static_cast<unsigned char>(name[j]))) {
        const char c = name[j++];
        cp = cp * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      // The code point must be one that encoding would have escaped: "_u0041_" stays as written,
      // since "A" needs no escape. Surrogates stay too, as they are not characters.
      const bool escape = j - i - 2 >= 4 && j < name.size() && name[j] == '_' && cp <= 0x10FFFF &&
                          (cp < 0xD800 || cp > 0xDFFF) && !is_name_char(cp);
      if (escape) {
        utf8_append(out, cp);
        i = j + 1;
        continue;
      }
    }
    // Only one byte is copied, so an escape right behind a false start is still found: in
    // "_u_u3014_" the first two bytes are copied and the rest is decoded.
    out += name[i++];
  }
  return out;
}

bool is_valid_defined_name(std::string_view name) {
  // Length counts characters here, whereas is_valid_sheet_name counts UTF-16 units.
  if (name.empty() || utf8_char_count(name) > 255 || looks_like_reference(name)) return false;
  bool first = true, valid = true;
  for_each_char(name, [&](char32_t cp, std::string_view) {
    const bool starts = cp == '_' || cp == '\\' || is_ascii_alpha(cp) ||
                        (cp >= 0x80 && u_isalpha(static_cast<UChar32>(cp)));
    // Digits and "." may follow but not lead. A name whose first character was escaped passes,
    // because the escape itself begins with "_".
    if (first ? !starts : !is_name_char(cp)) valid = false;
    first = false;
  });
  return valid;
}

bool is_valid_sheet_name(std::string_view name) {
  const std::size_t n = utf16_length(name);
  // The test for zero must come first, since front() and back() need a non-empty name.
  if (n == 0 || n > 31 || name.front() == '\'' || name.back() == '\'') return false;
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos) return false;
  return ascii_lower(name) != "history";
}

}  // namespace qr
