#include "formats/xlsx_places.h"

#include <set>

#include "base/message.h"
#include "base/text.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

// Excel's rules for a sheet name: 1 to 31 characters, none of : \ / ? * [ ], not starting or
// ending with an apostrophe.
bool valid_sheet_name(std::string_view s) {
  if (s.empty() || utf8_char_count(s) > 31 || s.front() == '\'' || s.back() == '\'') return false;
  return s.find_first_of(":\\/?*[]") == std::string_view::npos;
}

// Whether a character can stand in an unquoted name or reference.
bool name_char(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_' || c == '.' || c == '\\' || c == '$';
}

std::string quote_sheet(std::string_view name) {
  std::string out = "'";
  for (const char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string lookup(const std::map<std::string, std::string, std::less<>>& m, std::string_view k,
                   std::string_view fallback) {
  auto it = m.find(k);
  return it == m.end() ? std::string(fallback) : it->second;
}

}  // namespace

WorkbookRenames plan_workbook_renames(std::string_view workbook_xml, const Replacer& replacer) {
  std::vector<std::string> sheets, names;
  XmlReader reader(workbook_xml);
  for (auto e = reader.next(); e && e->kind != XmlEventKind::kEof; e = reader.next()) {
    if (e->kind != XmlEventKind::kStart && e->kind != XmlEventKind::kEmpty) continue;
    const std::string_view local = xml_local_name(e->name);
    if (local != "sheet" && local != "definedName") continue;
    XmlAttributes attrs(e->body);
    XmlAttribute a;
    while (attrs.next(&a)) {
      if (xml_local_name(a.name) != "name") continue;
      (local == "sheet" ? sheets : names).push_back(xml_value_text(a.raw_value));
    }
  }
  WorkbookRenames out;
  std::set<std::string> taken;  // lower-cased final sheet names
  std::vector<std::string> wanted(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string now = replacer(sheets[i]);
    if (now == sheets[i]) {
      taken.insert(ascii_lower(sheets[i]));
    } else {
      wanted[i] = now;
    }
  }
  int n = 0;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (wanted[i].empty()) continue;
    std::string name = wanted[i];
    if (!valid_sheet_name(name) || taken.contains(ascii_lower(name))) {
      do {
        name = message("工作表{}", ++n);
      } while (taken.contains(ascii_lower(name)));
    }
    taken.insert(ascii_lower(name));
    out.sheets.emplace(sheets[i], name);
  }
  std::set<std::string> names_taken;
  for (const auto& name : names) names_taken.insert(ascii_lower(name));
  n = 0;
  for (const auto& name : names) {
    if (out.names.contains(name) || replacer(name) == name) continue;
    std::string neutral;
    do {
      neutral = message("名称{}", ++n);
    } while (names_taken.contains(ascii_lower(neutral)));
    names_taken.insert(ascii_lower(neutral));
    out.names.emplace(name, neutral);
  }
  return out;
}

std::string rewrite_formula(std::string_view f, const Replacer& replacer,
                            const WorkbookRenames& renames) {
  std::string out;
  out.reserve(f.size());
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    if (c == '"' || c == '\'') {
      // A string literal ("" inside) or a quoted sheet name ('' inside).
      std::string content;
      std::size_t j = i + 1;
      for (; j < f.size(); ++j) {
        if (f[j] == c) {
          if (j + 1 < f.size() && f[j + 1] == c) {
            content += c;
            ++j;
            continue;
          }
          break;
        }
        content += f[j];
      }
      const bool closed = j < f.size();
      if (c == '"') {
        out += '"';
        for (const char k : replacer(content)) {
          out += k;
          if (k == '"') out += '"';
        }
        if (closed) out += '"';
      } else {
        out += quote_sheet(lookup(renames.sheets, content, content));
        if (!closed) out.pop_back();
      }
      i = closed ? j + 1 : f.size();
      continue;
    }
    if (c == '[') {  // an external workbook index: [1]
      const std::size_t close = f.find(']', i);
      const std::size_t end = close == std::string_view::npos ? f.size() : close + 1;
      out.append(f.substr(i, end - i));
      i = end;
      continue;
    }
    if (name_char(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      while (j < f.size() && name_char(static_cast<unsigned char>(f[j]))) ++j;
      const std::string_view token = f.substr(i, j - i);
      if (j < f.size() && f[j] == '!') {
        auto it = renames.sheets.find(token);
        out += it == renames.sheets.end() ? std::string(token) : quote_sheet(it->second);
      } else {
        out += lookup(renames.names, token, token);
      }
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

XmlPlaces worksheet_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn formula = [&replacer, &renames](std::string_view v) {
    return rewrite_formula(v, replacer, renames);
  };
  XmlPlaces p;
  p.attributes = {{"hyperlink", "display", replace},     {"hyperlink", "tooltip", replace},
                  {"hyperlink", "location", formula},    {"dataValidation", "promptTitle", replace},
                  {"dataValidation", "prompt", replace}, {"dataValidation", "errorTitle", replace},
                  {"dataValidation", "error", replace}};
  p.texts = {{"f", formula},          {"formula", formula},    {"formula1", formula},
             {"formula2", formula},   {"oddHeader", replace},  {"oddFooter", replace},
             {"evenHeader", replace}, {"evenFooter", replace}, {"firstHeader", replace},
             {"firstFooter", replace}};
  return p;
}

XmlPlaces workbook_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn sheet = [&renames](std::string_view v) { return lookup(renames.sheets, v, v); };
  const ValueFn name = [&renames](std::string_view v) { return lookup(renames.names, v, v); };
  const ValueFn formula = [&replacer, &renames](std::string_view v) {
    return rewrite_formula(v, replacer, renames);
  };
  return {{{"sheet", "name", sheet}, {"definedName", "name", name}}, {{"definedName", formula}}};
}

XmlPlaces comment_places() {
  const ValueFn blank = [](std::string_view) { return std::string(); };
  return {{{"person", "displayName", blank}, {"person", "userId", blank}}, {{"author", blank}}};
}

XmlPlaces chart_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn formula = [&replacer, &renames](std::string_view v) {
    return rewrite_formula(v, replacer, renames);
  };
  const ValueFn sheet = [&renames](std::string_view v) { return lookup(renames.sheets, v, v); };
  return {{{"worksheetSource", "sheet", sheet}}, {{"f", formula}, {"v", replace}}};
}

XmlPlaces app_properties_places(const Replacer& replacer, const WorkbookRenames& renames) {
  // The titles of parts list the sheet names and defined names ("Sheet!Print_Area" as well).
  const ValueFn title = [&replacer, &renames](std::string_view v) {
    if (auto it = renames.sheets.find(v); it != renames.sheets.end()) return it->second;
    if (auto it = renames.names.find(v); it != renames.names.end()) return it->second;
    const std::size_t bang = v.rfind('!');
    if (bang != std::string_view::npos) {
      const std::string_view s = v.substr(0, bang), n = v.substr(bang + 1);
      return lookup(renames.sheets, s, s) + "!" + lookup(renames.names, n, n);
    }
    return replacer(v);
  };
  return {{}, {{"lpstr", title}, {"lpwstr", title}}};
}

}  // namespace qr
