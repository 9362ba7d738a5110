#include "redactor/onnx_engine/model_config.h"

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"

namespace qr {
namespace {

// nlohmann keeps the last of two equal keys; the shared JSON rules reject a repeated known key.
// Finds a second top-level "id2label" key and gives its line and column (1-based line; column =
// bytes of the line up to and including the key's closing quote).
std::optional<std::pair<std::size_t, std::size_t>> repeated_id2label(std::string_view text) {
  int depth = 0;
  int seen = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;
  bool expect_key = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      line_start = i + 1;
    } else if (c == '{' || c == '[') {
      ++depth;
      expect_key = c == '{' && depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expect_key = true;
    } else if (c == '"') {
      const std::size_t begin = i + 1;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (expect_key && depth == 1) {
        expect_key = false;
        if (text.substr(begin, i - begin) == "id2label" && ++seen == 2) {
          return std::make_pair(line, i + 1 - line_start);
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

Result<HfTokenClassificationConfig> parse_token_classification_config(std::string_view text) {
  nlohmann::ordered_json root;
  try {
    root = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::ordered_json::exception& e) {
    return Err(e.what());
  }
  if (!root.is_object()) return Err("invalid type: expected struct HfTokenClassificationConfig");
  if (auto dup = repeated_id2label(text)) {
    return Err(message("duplicate field `id2label` at line {} column {}", dup->first, dup->second));
  }
  HfTokenClassificationConfig config;
  auto it = root.find("id2label");
  if (it == root.end() || it->is_null()) return config;
  if (!it->is_object()) return Err("invalid type: expected a map for `id2label`");
  std::vector<std::pair<std::string, std::string>> labels;
  for (const auto& [key, value] : it->items()) {
    if (!value.is_string()) {
      return Err(message("invalid type: {}, expected a string", value.dump()));
    }
    labels.emplace_back(key, value.get<std::string>());
  }
  config.id2label = std::move(labels);
  return config;
}

Result<uint64_t> parse_label_index(std::string_view key) {
  std::string_view digits = key;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) {
    return Err(key.empty() ? "cannot parse integer from empty string"
                           : "invalid digit found in string");
  }
  uint64_t value = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return Err("invalid digit found in string");
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - d) / 10) overflow = true;
    value = value * 10 + d;
  }
  if (overflow) return Err("number too large to fit in target type");
  return value;
}

OnnxResult<std::map<uint64_t, std::string>> load_id2label(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return invalid_config(message("无法读取文件：{}", os_error_text(errno)));
  std::stringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return invalid_config(message("无法读取文件：{}", os_error_text(errno)));
  const std::string text = buf.str();
  if (!is_valid_utf8(text)) return invalid_config(message("无法读取文件：{}", kNotUtf8Cause));
  auto config = parse_token_classification_config(text);
  if (!config) return invalid_config(message("JSON 格式无效：{}", config.error()));
  if (!config->id2label) return invalid_config("缺少 id2label 标签映射字段");
  if (config->id2label->empty()) return invalid_config("id2label 标签映射为空");
  std::map<uint64_t, std::string> labels;
  for (const auto& [key, label] : *config->id2label) {
    auto index = parse_label_index(key);
    if (!index) {
      return invalid_config(message("id2label 键 \"{}\" 不是合法整数：{}", key, index.error()));
    }
    labels[*index] = label;
  }
  return labels;
}

}  // namespace qr
