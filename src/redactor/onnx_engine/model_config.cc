/*
 * Loads a model's label map in stages: the file is read whole, checked as UTF-8, parsed into
 * string pairs, and only then are the keys turned into numbers. The first stage that fails ends
 * the load with an InvalidConfig error; the JSON reader and the index parser give bare reason
 * texts, which load_id2label frames.
 */
#include "redactor/onnx_engine/model_config.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "domain/json_reader.h"

namespace qr {

// Found by argument-dependent lookup from the shared JSON readers, so not file-local.
Status read_json(json::Reader& r, LabelMap& out) {
  return json::read_map<std::string>(r, [&](std::string key, std::string label) {
    out.entries.emplace_back(std::move(key), std::move(label));
  });
}

Status read_json(json::Reader& r, HfTokenClassificationConfig& out) {
  return json::read_record(r, "HfTokenClassificationConfig",
                           {json::optional("id2label", out.id2label)});
}

Result<HfTokenClassificationConfig> parse_token_classification_config(std::string_view text) {
  return json::from_text<HfTokenClassificationConfig>(text);
}

Result<uint64_t> parse_label_index(std::string_view key) {
  std::string_view digits = key;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) {
    // A lone "+" counts as a wrong character, not as an empty key.
    return Err(key.empty() ? "键为空" : "含有数字以外的字符");
  }
  uint64_t value = 0;
  // Overflow is only flagged at first, so a bad character later in the key still decides the
  // message; the wrapped value is never returned.
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return Err("含有数字以外的字符");
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests value * 10 + d > UINT64_MAX without computing it: at value 1844674407370955161, d = 5
    // still fits and d = 6 overflows.
    if (value > (UINT64_MAX - d) / 10) overflow = true;
    value = value * 10 + d;
  }
  if (overflow) return Err("数字过大");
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
  if (config->id2label->entries.empty()) return invalid_config("id2label 标签映射为空");
  std::map<uint64_t, std::string> labels;
  for (const auto& [key, label] : config->id2label->entries) {
    auto index = parse_label_index(key);
    if (!index) {
      return invalid_config(message("id2label 键 \"{}\" 不是合法整数：{}", key, index.error()));
    }
    // Assignment, unlike emplace, lets a later key with the same index replace the earlier label.
    labels[*index] = label;
  }
  return labels;
}

}  // namespace qr
