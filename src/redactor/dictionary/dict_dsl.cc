#include "redactor/dictionary/dict_dsl.h"

#include "base/text.h"

namespace qr {
namespace {

// Appends the group a trimmed, non-comment line stands for, if it names anything.
void parse_line(std::string_view line, const TextSet& auto_added, std::vector<DictGroup>& out) {
  std::string_view names = line;
  EntityCategory category = EntityCategory::term;
  if (const auto arrow = line.find("=>"); arrow != std::string_view::npos) {
    names = line.substr(0, arrow);
    category = category_from_code(line.substr(arrow + 2)).value_or(EntityCategory::term);
  }
  DictGroup group;
  bool have_primary = false;
  for (;;) {
    const auto bar = names.find('|');
    const std::string_view name = trim(names.substr(0, bar));
    if (!name.empty()) {
      if (have_primary) {
        group.aliases.emplace_back(name);
      } else {
        group.primary = name;
        have_primary = true;
      }
    }
    if (bar == std::string_view::npos) break;
    names.remove_prefix(bar + 1);
  }
  if (!have_primary) return;
  group.category = category;
  group.autoAdded = !auto_added.empty() && auto_added.contains(group.primary);
  out.push_back(std::move(group));
}

}  // namespace

std::vector<DictGroup> parse_dict_dsl(std::string_view text, const TextSet& auto_added) {
  std::vector<DictGroup> groups;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    // Trimming also takes the CR of a CR LF line end.
    const std::string_view line = trim(text.substr(0, lf));
    if (!line.empty() && line.front() != '#') parse_line(line, auto_added, groups);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return groups;
}

std::string serialize_dict_dsl(const std::vector<DictGroup>& groups) {
  std::string out;
  for (const auto& g : groups) {
    if (&g != &groups.front()) out += '\n';
    out += g.primary;
    for (const auto& alias : g.aliases) {
      out += " | ";
      out += alias;
    }
    out += " => ";
    out += category_code(g.category);
  }
  return out;
}

}  // namespace qr
