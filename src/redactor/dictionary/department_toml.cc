/*
 * Turns TOML text into a cleaned config with its dictionary text, and writes a config back out as
 * TOML. Import has two stages: toml++ checks the syntax, then read_config walks the tree through
 * the read helpers, which return either a value or a fault with its position, and the first fault
 * ends the walk. Helpers return bare faults, since parse_department_toml alone puts the Chinese
 * prefix in front. Names are cleaned only after the whole tree has been read, so a wrongly typed
 * alias fails the import even in a group that cleaning would drop. Export builds its text by hand
 * and cleans nothing.
 */
#include "redactor/dictionary/department_toml.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

// Must stand before the include: with exceptions on, toml::parse returns a plain table and throws
// parse_error, which parse_department_toml relies on.
#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>

#include "base/file_io.h"
#include "base/text.h"
#include "domain/json_errors.h"
#include "domain/records_json.h"
#include "redactor/dictionary/dict_dsl.h"
#include "redactor/dictionary/toml_errors.h"

namespace qr {
namespace {

constexpr char kParseFailed[] = "解析处室共享词库 TOML 失败: {}";

// The fault in the wording the JSON readers use, read in Chinese with its place.
std::string at_position(std::string_view reason, const toml::source_region& where) {
  return json::in_chinese_at(reason, where.begin.line, where.begin.column);
}

// Each as_ call gives null for another type, so the first hit names the node. Dates, times and
// date-times all fall through to "datetime".
std::string describe(const toml::node& node) {
  if (auto s = node.as_string()) return fmt::format("string \"{}\"", s->get());
  if (auto i = node.as_integer()) return fmt::format("integer `{}`", i->get());
  if (auto f = node.as_floating_point()) return fmt::format("floating point `{}`", f->get());
  if (auto b = node.as_boolean()) return fmt::format("boolean `{}`", b->get());
  if (node.is_table()) return "map";
  if (node.is_array()) return "sequence";
  return "datetime";
}

// For `primary = 5` the reason passed on is "invalid type: integer `5`, expected a string".
std::string invalid_type(const toml::node& node, std::string_view expected) {
  return at_position(fmt::format("invalid type: {}, expected {}", describe(node), expected),
                     node.source());
}

// Reads one node into the value it must hold; the error text names the fault and position.
Result<std::string> read_string(const toml::node& node) {
  if (auto s = node.as_string()) return s->get();
  return Err(invalid_type(node, "a string"));
}

// One item that is not a string fails the whole list; an empty array is a valid empty list.
Result<std::vector<std::string>> read_strings(const toml::node& node) {
  const auto* arr = node.as_array();
  if (!arr) return Err(invalid_type(node, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : *arr) {
    QR_ASSIGN_OR_RETURN(std::string s, read_string(item));
    out.push_back(std::move(s));
  }
  return out;
}

// The name has to equal a category's json_name exactly, without trimming. Otherwise the fault
// lists every accepted name, so a new category shows up there through kEntityCategoryNames.
Result<EntityCategory> read_category(const toml::node& node) {
  QR_ASSIGN_OR_RETURN(const std::string name, read_string(node));
  for (auto c : kAllEntityCategories) {
    if (json_name(c) == name) return c;
  }
  std::string expected;
  for (std::size_t i = 0; i < kEntityCategoryNames.size(); ++i) {
    expected += fmt::format("{}`{}`", i ? ", " : "", kEntityCategoryNames[i]);
  }
  return Err(at_position(fmt::format("unknown variant `{}`, expected one of {}", name, expected),
                         node.source()));
}

// The keys of a table that matter, in the order they stand in the text, so that the first fault
// in the document is the one reported.
std::vector<std::pair<std::string_view, const toml::node*>> known_keys_in_order(
    const toml::table& table, std::initializer_list<std::string_view> known) {
  // Keys outside `known` are never looked at, so unknown ones are ignored rather than refused.
  std::vector<std::pair<std::string_view, const toml::node*>> keys;
  for (auto name : known) {
    if (const auto* node = table.get(name)) keys.emplace_back(name, node);
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.second->source().begin;
    const auto& pb = b.second->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return keys;
}

Result<DictGroup> read_group(const toml::node& node) {
  const auto* table = node.as_table();
  if (!table) return Err(invalid_type(node, "struct DictGroup"));
  DictGroup group;
  bool has_primary = false, has_category = false;
  for (auto [key, value] :
       known_keys_in_order(*table, {"primary", "aliases", "category", "autoAdded"})) {
    if (key == "primary") {
      QR_ASSIGN_OR_RETURN(group.primary, read_string(*value));
      has_primary = true;
    } else if (key == "aliases") {
      QR_ASSIGN_OR_RETURN(group.aliases, read_strings(*value));
    } else if (key == "category") {
      QR_ASSIGN_OR_RETURN(group.category, read_category(*value));
      has_category = true;
    } else {
      // This last branch stands for autoAdded, so a key added to the list above needs its own
      // branch before it.
      const auto* b = value->as_boolean();
      if (!b) return Err(invalid_type(*value, "a boolean"));
      group.autoAdded = b->get();
    }
  }
  // Checked after the loop, so a wrong type in a key that is present is reported before a missing
  // one. With no node to point at, the fault takes the position of the table. Aliases and
  // autoAdded may be absent and then keep the defaults of DictGroup.
  if (!has_primary) return Err(at_position("missing field `primary`", table->source()));
  if (!has_category) return Err(at_position("missing field `category`", table->source()));
  return group;
}

// All three keys are optional: an empty document gives version 1 and two empty lists.
Result<DepartmentConfig> read_config(const toml::table& root) {
  DepartmentConfig config;
  for (auto [key, value] : known_keys_in_order(root, {"version", "whitelist", "dictionary"})) {
    if (key == "version") {
      const auto* i = value->as_integer();
      if (!i) return Err(invalid_type(*value, "u32"));
      const auto v = i->get();
      // TOML integers are signed 64-bit, so the range is checked before the cast: 4294967295
      // passes, while 4294967296 would otherwise wrap to 0.
      if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        return Err(at_position(fmt::format("invalid value: integer `{}`, expected u32", v),
                               value->source()));
      }
      config.version = static_cast<std::uint32_t>(v);
    } else if (key == "whitelist") {
      QR_ASSIGN_OR_RETURN(config.whitelist, read_strings(*value));
    } else {
      const auto* arr = value->as_array();
      if (!arr) return Err(invalid_type(*value, "a sequence"));
      for (const auto& item : *arr) {
        QR_ASSIGN_OR_RETURN(DictGroup group, read_group(item));
        config.dictionary.push_back(std::move(group));
      }
    }
  }
  return config;
}

// A group whose primary is blank goes entirely, its aliases included. Primary " A " with aliases
// "A", " ", "B " becomes "A" with the single alias "B". Repeats among the aliases, and groups
// sharing a primary, are kept.
std::vector<DictGroup> clean_groups(std::vector<DictGroup> groups) {
  std::vector<DictGroup> out;
  for (auto& g : groups) {
    g.primary = trim_copy(g.primary);
    if (g.primary.empty()) continue;
    std::vector<std::string> aliases;
    for (const auto& a : g.aliases) {
      auto t = trim(a);
      // The primary is already trimmed here, which the comparison needs. `t` is a view into
      // g.aliases, so it is copied out before that list is replaced below.
      if (!t.empty() && t != g.primary) aliases.emplace_back(t);
    }
    g.aliases = std::move(aliases);
    out.push_back(std::move(g));
  }
  return out;
}

std::string toml_string(std::string_view s) {
  std::string out = "\"";
  // Unsigned, because as a signed char the bytes of UTF-8 Chinese text would be negative, pass the
  // `< 0x20` test and be escaped one by one.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Lists of two or more items take one line per item, each with a trailing comma, which TOML allows
// in arrays. All branches end with a line break, so callers add none.
void append_array(std::string& out, std::string_view key, const std::vector<std::string>& items) {
  out += fmt::format("{} = ", key);
  if (items.size() < 2) {
    out += items.empty() ? "[]" : "[" + toml_string(items[0]) + "]";
    out += '\n';
    return;
  }
  out += "[\n";
  for (const auto& item : items) out += "    " + toml_string(item) + ",\n";
  out += "]\n";
}

}  // namespace

void write_json(json::Writer& w, const ImportedDepartmentConfig& v) {
  w.begin_object();
  w.field("version", v.version);
  w.field("whitelist", v.whitelist);
  w.field("dictionary", v.dictionary);
  w.field("dictRaw", v.dictRaw);
  w.end_object();
}

Result<ImportedDepartmentConfig> parse_department_toml(std::string_view content) {
  toml::table root;
  try {
    root = toml::parse(content);
  } catch (const toml::parse_error& e) {
    return Err(fmt::format(kParseFailed, toml_syntax_error(e.description(), e.source().begin.line,
                                                           e.source().begin.column)));
  }
  auto config = read_config(root);
  if (!config) return Err(fmt::format(kParseFailed, config.error()));
  ImportedDepartmentConfig out;
  out.version = config->version;
  out.whitelist = trim_nonblank(config->whitelist);
  out.dictionary = clean_groups(std::move(config->dictionary));
  // Built from the cleaned groups, not from what was read, so the dictionary text and the list
  // name the same terms.
  out.dictRaw = serialize_dict_dsl(out.dictionary);
  return out;
}

Result<ImportedDepartmentConfig> load_department_toml_from_path(const std::string& path) {
  auto text = read_file_text(path);
  if (!text) return Err(fmt::format("读取 TOML 配置文件失败: {}", text.error()));
  return parse_department_toml(*text);
}

// Version and whitelist must come before the first [[dictionary]] header, since TOML assigns any
// later key to that table. `dictionary = []` is written only when there are no groups, because a
// fixed array cannot be extended by [[dictionary]] tables.
std::string serialize_department_toml(const DepartmentConfig& config) {
  std::string out = fmt::format("version = {}\n", config.version);
  append_array(out, "whitelist", config.whitelist);
  if (config.dictionary.empty()) {
    out += "dictionary = []\n";
    return out;
  }
  for (const auto& g : config.dictionary) {
    out += "\n[[dictionary]]\n";
    out += "primary = " + toml_string(g.primary) + "\n";
    append_array(out, "aliases", g.aliases);
    out += fmt::format("category = {}\n", toml_string(json_name(g.category)));
    out += fmt::format("autoAdded = {}\n", g.autoAdded ? "true" : "false");
  }
  return out;
}

}  // namespace qr
