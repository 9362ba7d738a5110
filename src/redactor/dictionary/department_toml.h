// Department lexicon files: a TOML document with a whitelist and dictionary groups that one office
// hands to another. Import cleans what it reads; export writes one fixed layout by hand.
#ifndef QR_REDACTOR_DICTIONARY_DEPARTMENT_TOML_H_
#define QR_REDACTOR_DICTIONARY_DEPARTMENT_TOML_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/json_writer.h"
#include "domain/mapping.h"

namespace qr {

struct DepartmentConfig {
  std::uint32_t version = 1;
  std::vector<std::string> whitelist;
  std::vector<DictGroup> dictionary;

  friend bool operator==(const DepartmentConfig&, const DepartmentConfig&) = default;
};

// What an import hands to the page: the cleaned lists and the groups as dictionary text.
struct ImportedDepartmentConfig {
  std::uint32_t version = 1;
  std::vector<std::string> whitelist;
  std::vector<DictGroup> dictionary;
  std::string dictRaw;

  friend bool operator==(const ImportedDepartmentConfig&,
                         const ImportedDepartmentConfig&) = default;
};

// Compact JSON for the page: version, whitelist, dictionary, dictRaw.
void write_json(json::Writer& w, const ImportedDepartmentConfig& v);

// Reads TOML text; fails with "解析处室共享词库 TOML 失败: {}" naming the line, column and fault.
Result<ImportedDepartmentConfig> parse_department_toml(std::string_view content);

// Fails with "读取 TOML 配置文件失败: {}" when the file cannot be read as UTF-8 text.
Result<ImportedDepartmentConfig> load_department_toml_from_path(const std::string& path);

// The export layout: version, whitelist, then one [[dictionary]] table per group.
std::string serialize_department_toml(const DepartmentConfig& config);

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_DEPARTMENT_TOML_H_
