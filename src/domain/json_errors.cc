/*
 * Builds the English texts of JSON read errors and turns finished texts into Chinese. The small
 * builders produce the found and wanted parts, which invalid_type, invalid_value and
 * invalid_length join into a sentence. The Chinese side receives only that sentence, so in_chinese
 * takes it apart again by its opening words, its backquotes and the separator ", expected ". The
 * two halves therefore depend on each other: rewording a builder without the matching parser makes
 * the translation fall back to English or split in the wrong place. No state is kept between
 * calls.
 */
#include "domain/json_errors.h"

#include <charconv>
#include <cstdint>
#include <utility>

#include "base/message.h"

namespace qr::json {
namespace {

// The text between the backquotes of a float: shortest round trip, with ".0" when it would
// otherwise read as an integer.
std::string float_text(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  // to_chars writes 5.0 as "5", which would read like an integer, so it becomes "5.0". The 'e'
  // leaves exponent forms such as "1e+30" alone, and the 'n' does the same for "inf" and "nan".
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string found_null() { return "null"; }
std::string found_boolean(bool v) { return v ? "boolean `true`" : "boolean `false`"; }
std::string found_integer(std::uint64_t v) { return message("integer `{}`", v); }
std::string found_integer(std::int64_t v) { return message("integer `{}`", v); }
std::string found_float(double v) { return message("floating point `{}`", float_text(v)); }

// Quotes and escapes the value so that an unescaped quote can only be the closing one;
// found_and_wanted relies on this to find where the string ends.
std::string found_string(std::string_view v) {
  std::string out = "string \"";
  for (char c : v) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // pass for control characters. As unsigned values they reach the last branch and are copied
    // unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += message("\\u{{{:x}}}", static_cast<unsigned>(u));
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// in_chinese matches this opening as a literal and splits at ", expected ", so both must change
// together with it.
std::string invalid_type(std::string_view found, std::string_view wanted) {
  return message("invalid type: {}, expected {}", found, wanted);
}

std::string invalid_value(std::string_view found, std::string_view wanted) {
  return message("invalid value: {}, expected {}", found, wanted);
}

std::string invalid_length(std::size_t n, std::string_view wanted) {
  return message("invalid length {}, expected {}", n, wanted);
}

std::string missing_field(std::string_view key) { return message("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return message("duplicate field `{}`", key); }

// Backquotes surround the names in each form because variants_in_chinese collects names by
// backquotes alone and ignores the words between them. With n == 0 there are none, which it
// reports as having no possible values.
std::string unknown_variant(std::string_view found, const std::string_view* names, std::size_t n) {
  std::string wanted;
  if (n == 0) {
    wanted = "there are no variants";
  } else if (n == 1) {
    wanted = message("`{}`", names[0]);
  } else if (n == 2) {
    wanted = message("`{}` or `{}`", names[0], names[1]);
  } else {
    wanted = "one of ";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) wanted += ", ";
      wanted += message("`{}`", names[i]);
    }
  }
  return message("unknown variant `{}`, expected {}", found, wanted);
}

std::string struct_wanted(std::string_view name) { return message("struct {}", name); }
std::string struct_with_elements(std::string_view name, std::size_t n) {
  return message("struct {} with {} elements", name, n);
}
std::string enum_wanted(std::string_view name) { return message("enum {}", name); }

}  // namespace qr::json

namespace qr::json {
namespace {

// The fixed texts above, and what a user reads for each.
constexpr std::pair<std::string_view, std::string_view> kSyntax[] = {
    {kEofValue, "值未写完文件就结束了"},
    {kEofList, "列表未写完文件就结束了"},
    {kEofObject, "对象未写完文件就结束了"},
    {kEofString, "字符串未写完文件就结束了"},
    {kExpectedValue, "此处应为一个值"},
    {kExpectedIdent, "此处应为 true、false 或 null"},
    {kExpectedColon, "此处应为冒号"},
    {kExpectedListComma, "此处应为逗号或 ]"},
    {kExpectedObjectComma, "此处应为逗号或 }"},
    {kKeyMustBeString, "键必须是字符串"},
    {kTrailingComma, "多余的逗号"},
    {kTrailingCharacters, "内容结束后还有多余的字符"},
    {kInvalidEscape, "无效的转义字符"},
    {kLoneSurrogate, "\\u 转义中有不成对的代理项"},
    {kInvalidCodePoint, "无效的 Unicode 字符"},
    {kInvalidNumber, "无效的数字"},
    {kNumberOutOfRange, "数字超出范围"},
    {kControlCharacter, "字符串中有未转义的控制字符"},
    {kRecursionLimit, "嵌套层数超过上限"},
    {kManyKeys, "记录的键超过 64 个"},
};

// Keyed by the constants, so a reworded constant stays in step here. The "enum " and "struct "
// forms carry a name and are handled by prefix in wanted_in_chinese.
constexpr std::pair<std::string_view, std::string_view> kWanted[] = {
    {kWantBoolean, "布尔值"},
    {kWantString, "字符串"},
    {kWantSequence, "数组"},
    {kWantU8, "不超过 255 的非负整数"},
    {kWantU32, "不超过 4294967295 的非负整数"},
    {kWantU64, "非负整数"},
    {kWantF32, "数字"},
    {kWantUnit, "取值名称"},
    {kWantSingleKeyMap, "只有一个键的对象"},
    {kWantMap, "对象"},
};

// An empty result means not found, so no entry may have an empty translation.
std::string_view lookup(const auto& table, std::string_view english) {
  for (const auto& [from, to] : table) {
    if (from == english) return to;
  }
  return {};
}

// Changes `s` only on a match, which lets callers try one prefix after another on the same view.
bool take_prefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// The text between the first pair of backquotes of `s`, and what follows them.
std::pair<std::string_view, std::string_view> quoted(std::string_view s) {
  const std::size_t open = s.find('`');
  // A missing opening quote is passed on as npos rather than searched from npos + 1, which would
  // wrap to 0. The single test below then covers both a missing opening and a missing closing
  // quote.
  const std::size_t close = open == std::string_view::npos ? open : s.find('`', open + 1);
  if (close == std::string_view::npos) return {s, {}};
  return {s.substr(open + 1, close - open - 1), s.substr(close + 1)};
}

std::string found_in_chinese(std::string_view found) {
  if (found == "sequence") return "数组";
  if (found == "map") return "对象";
  if (take_prefix(found, "boolean ")) return message("布尔值 {}", quoted(found).first);
  if (take_prefix(found, "integer ")) return message("整数 {}", quoted(found).first);
  if (take_prefix(found, "floating point ")) return message("小数 {}", quoted(found).first);
  // The prefix is gone but the quotes and escapes stay, so a string value remains distinguishable
  // from a number: 字符串 "5" against 整数 5.
  if (take_prefix(found, "string ")) return message("字符串 {}", found);
  if (found == "null") return "空值 null";
  if (found == "datetime") return "日期时间";  // a TOML lexicon's value
  return std::string(found);
}

std::string wanted_in_chinese(std::string_view wanted) {
  if (auto fixed = lookup(kWanted, wanted); !fixed.empty()) return std::string(fixed);
  if (take_prefix(wanted, "enum ")) return message("枚举 {} 的取值", wanted);
  if (take_prefix(wanted, "struct ")) {
    const std::size_t with = wanted.find(" with ");
    if (with == std::string_view::npos) return message("对象 {}", wanted);
    // 6 is the length of " with ". For "MappingEntry with 5 elements" `n` starts at the 5, and the
    // result is "含 5 个元素的 MappingEntry".
    const std::string_view n = wanted.substr(with + 6);  // "{n} elements"
    return message("含 {} 个元素的 {}", n.substr(0, n.find(' ')), wanted.substr(0, with));
  }
  return std::string(wanted);
}

// "`a` or `b`", "one of `a`, `b`, `c`" or "`a`": the names, joined the Chinese way.
std::string variants_in_chinese(std::string_view list) {
  std::string out;
  std::size_t count = 0;
  // Each round takes one pair of backquotes and looks for the next after its closing one. "one of
  // `a`, `b`, `c`" gives "a、b、c 之一", while a lone "`a`" gives just "a".
  for (std::size_t open = list.find('`'); open != std::string_view::npos;) {
    const std::size_t close = list.find('`', open + 1);
    if (close == std::string_view::npos) break;
    if (count++ > 0) out += "、";
    out += list.substr(open + 1, close - open - 1);
    open = list.find('`', close + 1);
  }
  if (count == 0) return "（没有可选的取值）";
  return count > 1 ? message("{} 之一", out) : out;
}

// "{found}, expected {wanted}", where a found string may itself hold ", expected ".
std::pair<std::string_view, std::string_view> found_and_wanted(std::string_view s) {
  std::size_t from = 0;
  if (s.starts_with("string \"")) {
    // 8 is the length of the opening `string "`. The loop steps over a backslash together with the
    // character it escapes, so it stops at the true closing quote. An unterminated string can
    // carry `from` past the end, where find yields npos and the whole text comes back as the found
    // part.
    from = 8;
    while (from < s.size() && s[from] != '"') from += s[from] == '\\' ? 2 : 1;
  }
  const std::size_t at = s.find(", expected ", from);
  if (at == std::string_view::npos) return {s, {}};
  // 11 is the length of ", expected ".
  return {s.substr(0, at), s.substr(at + 11)};
}

}  // namespace

std::string in_chinese(std::string_view english) {
  // Whole fixed texts go first; several of them contain backquotes or "expected" themselves and
  // need no parsing.
  if (auto fixed = lookup(kSyntax, english); !fixed.empty()) return std::string(fixed);
  std::string_view s = english;
  if (take_prefix(s, "invalid type: ") || take_prefix(s, "invalid value: ")) {
    // Asked of `english`, since the prefix has already been removed from `s`.
    const bool type = english.starts_with("invalid type");
    const auto [found, wanted] = found_and_wanted(s);
    // Chinese names the wanted part first: "invalid value: integer `-1`, expected u32" becomes
    // "取值无效：应为不超过 4294967295 的非负整数，实为整数 -1".
    return message("{}：应为{}，实为{}", type ? "类型不符" : "取值无效", wanted_in_chinese(wanted),
                   found_in_chinese(found));
  }
  if (take_prefix(s, "invalid length ")) {
    const auto [count, wanted] = found_and_wanted(s);
    return message("长度不符：应为{}，实有 {} 项", wanted_in_chinese(wanted), count);
  }
  if (take_prefix(s, "missing field ")) return message("缺少字段 {}", quoted(s).first);
  if (take_prefix(s, "duplicate field ")) return message("字段 {} 重复", quoted(s).first);
  if (take_prefix(s, "unknown variant ")) {
    const auto [value, rest] = quoted(s);
    std::string_view list = rest;
    // The result can be ignored: without the prefix `list` stays whole, and the names are still
    // found by their backquotes.
    take_prefix(list, ", expected ");
    return message("未知的取值 {}，应为 {}", value, variants_in_chinese(list));
  }
  return std::string(english);
}

std::string in_chinese_at(std::string_view english, std::size_t line, std::size_t column) {
  return message("{}（第 {} 行第 {} 列）", in_chinese(english), line, column);
}

}  // namespace qr::json
