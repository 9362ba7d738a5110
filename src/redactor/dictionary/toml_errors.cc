/*
 * Translates a syntax message by cutting it into the part being parsed and the reason, then
 * filling a Chinese template with both. The part is looked up in a table, and the reason is
 * matched by its fixed English wording. Anything unrecognised falls back to a more general
 * sentence, so the user still gets the line and column.
 */
#include "redactor/dictionary/toml_errors.h"

#include <utility>

#include "base/message.h"

namespace qr {
namespace {

// The parts the reader names after "Error while parsing ".
constexpr std::pair<std::string_view, std::string_view> kParts[] = {
    {"key-value pair", "键值对"},
    {"table header", "表头"},
    {"array-of-tables header", "表数组的表头"},
    {"root table", "文件"},
    {"inline table", "内联表"},
    {"array", "数组"},
    {"literal string", "字符串"},
    {"multi-line literal string", "字符串"},
    {"multi-line string", "字符串"},
    {"string", "字符串"},
    {"bare key", "键"},
    {"key", "键"},
    {"boolean", "布尔值"},
    {"decimal integer", "整数"},
    {"hexadecimal integer", "整数"},
    {"octal integer", "整数"},
    {"binary integer", "整数"},
    {"integer", "整数"},
    {"floating-point", "小数"},
    {"hexadecimal floating-point", "小数"},
    {"date", "日期"},
    {"time", "时间"},
    {"date-time", "日期时间"},
    {"value", "值"},
};

// Compares whole names, so "string" does not catch "multi-line string" and the order of the rows
// is free. An unlisted part becomes a general word.
std::string_view part_in_chinese(std::string_view part) {
  for (const auto& [from, to] : kParts) {
    if (from == part) return to;
  }
  return "内容";
}

// The text inside the first pair of single quotes after `from`, with its quotes.
std::string_view quoted_after(std::string_view s, std::size_t from = 0) {
  // Gives an empty view when either quote is missing.
  const std::size_t open = s.find('\'', from);
  if (open == std::string_view::npos) return {};
  const std::size_t close = s.find('\'', open + 1);
  if (close == std::string_view::npos) return {};
  return s.substr(open, close - open + 1);
}

std::string reason_in_chinese(std::string_view part, std::string_view reason) {
  if (reason == "encountered end-of-file") return message("{}未写完文件就结束了", part);
  if (reason == "leading zeroes are prohibited") return "数字不能以 0 开头";
  if (reason.starts_with("unknown escape sequence")) {
    return message("无效的转义字符 {}", quoted_after(reason));
  }
  if (reason.starts_with("cannot redefine existing")) {
    return message("{} 重复定义", quoted_after(reason));
  }
  if (reason.starts_with("expected ")) {
    const std::size_t saw = reason.rfind(", saw ");
    // Searched from the end, so a ", saw " inside the wanted text stays with that text.
    if (saw != std::string_view::npos) {
      // 9 and 6 are the lengths of "expected " and ", saw ". For "expected 'a', saw 'b'", saw is
      // 12, wanted is the three characters from 9, and found starts at 18.
      const std::string_view wanted = reason.substr(9, saw - 9);
      const std::string_view found = reason.substr(saw + 6);
      // A wanted text in quotes is a character; any other is the reader's English wording.
      if (wanted.starts_with('\'') && wanted.ends_with('\'')) {
        return message("{}有误：应为 {}，实为 {}", part, wanted, found);
      }
      // The English wording is dropped and only what was found is shown.
      return message("{}中此处不应出现 {}", part, found);
    }
  }
  return message("{}有误", part);
}

}  // namespace

std::string toml_syntax_error(std::string_view description, std::size_t line, std::size_t column) {
  std::string what;
  constexpr std::string_view kLead = "Error while parsing ";
  if (description.starts_with(kLead)) {
    const std::string_view rest = description.substr(kLead.size());
    // The first ": " ends the part, so the reason may hold colons of its own. Without one, the
    // whole rest is taken as the part.
    const std::size_t colon = rest.find(": ");
    const std::string_view part = part_in_chinese(rest.substr(0, colon));
    what = colon == std::string_view::npos ? message("{}有误", part)
                                           : reason_in_chinese(part, rest.substr(colon + 2));
  } else if (description.find("utf-8") != std::string_view::npos) {
    what = "内容不是有效的 UTF-8 文本";
  } else {
    what = "内容有误";
  }
  return message("TOML 语法错误：{}（第 {} 行第 {} 列）", what, line, column);
}

}  // namespace qr
