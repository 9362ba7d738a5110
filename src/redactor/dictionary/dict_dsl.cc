#include "redactor/dictionary/dict_dsl.h"

#include "base/text.h"

namespace qr {
namespace {

// U+FEFF in UTF-8: the byte-order mark Notepad writes before the first line, which an imported
// pack can carry too, and which is invisible wherever it stands.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_dictionary_blank(char32_t cp) { return is_white_space(cp) || cp == 0x200B; }

std::string_view trim_blanks(std::string_view text) { return trim_if(text, &is_dictionary_blank); }

std::string without_byte_order_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t mark = text.find(kByteOrderMark, at);
    out.append(text.substr(at, mark - at));
    if (mark == std::string_view::npos) return out;
    at = mark + kByteOrderMark.size();
  }
}

// Appends the group a trimmed, non-comment line stands for, if it names anything.
void parse_line(std::string_view line, const TextSet& auto_added, std::vector<DictGroup>& out) {
  std::string_view names = line;
  EntityCategory category = EntityCategory::term;
  if (const auto arrow = line.find("=>"); arrow != std::string_view::npos) {
    names = line.substr(0, arrow);
    category =
        category_from_code(trim_blanks(line.substr(arrow + 2))).value_or(EntityCategory::term);
  }
  DictGroup group;
  bool have_primary = false;
  for (;;) {
    const auto bar = names.find('|');
    const std::string_view name = trim_blanks(names.substr(0, bar));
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
  std::string unmarked;
  if (text.find(kByteOrderMark) != std::string_view::npos) {
    unmarked = without_byte_order_marks(text);
    text = unmarked;
  }
  std::vector<DictGroup> groups;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    // Trimming also takes the CR of a CR LF line end.
    const std::string_view line = trim_blanks(text.substr(0, lf));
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
