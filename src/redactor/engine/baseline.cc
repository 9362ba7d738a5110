#include "redactor/engine/baseline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "redactor/rules/pattern.h"
#include "redactor/rules/scan.h"

namespace qr {

namespace {

constexpr std::string_view kLabelPattern =
    R"((?:联系人|负责人|经办人|签发人|审核人|汇报人|主讲人|参会人员|对接人|审批人|拟稿人|姓名)[：:]\s*([王李张刘陈杨黄赵周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤][\u4e00-\u9fa5]{1,2}))";

constexpr std::string_view kTitlePattern =
    R"(([王李张刘陈杨黄赵周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤][\u4e00-\u9fa5]{0,2}(?:经理|主任|部长|处长|局长|科长|院长|书记|总工|总监)))";

const RE2& label_pattern() {
  static const RE2* re = compile_fixed_pattern(kLabelPattern).release();
  return *re;
}

const RE2& title_pattern() {
  static const RE2* re = compile_fixed_pattern(kTitlePattern).release();
  return *re;
}

Span person_span(std::string_view text, std::size_t start, std::size_t end) {
  Span s;
  s.text = std::string(text.substr(start, end - start));
  s.start = start;
  s.end = end;
  s.source = MatchSource::model;
  s.category = EntityCategory::person;
  return s;
}

struct RangeHash {
  std::size_t operator()(const std::pair<std::size_t, std::size_t>& r) const {
    return std::hash<std::size_t>{}(r.first * 0x9E3779B97F4A7C15ull ^ r.second);
  }
};

using RangeSet = std::unordered_set<std::pair<std::size_t, std::size_t>, RangeHash>;

// The code point of a three-byte UTF-8 sequence at `p`, or 0.
inline char32_t three_byte_char(const unsigned char* p) {
  if ((p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
  return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
}

// Marks every occurrence of every name, per name left to right and non-overlapping, as one
// substring search per name would. Every name begins with a surname (both patterns start with
// one), so only the places where a name's first character stands need a look-up; this keeps the
// pass linear however many distinct names a long document holds.
void propagate(std::string_view text, const std::vector<std::string_view>& names, RangeSet& ranges,
               std::vector<Span>& out) {
  std::unordered_map<std::string_view, std::size_t> index;  // name -> position in `names`
  std::vector<std::size_t> lengths;
  std::vector<std::uint8_t> first_char(0x10000, 0);
  std::array<bool, 256> first_byte{};  // cheap rejection before decoding
  for (std::size_t i = 0; i < names.size(); ++i) {
    index.emplace(names[i], i);
    if (std::find(lengths.begin(), lengths.end(), names[i].size()) == lengths.end()) {
      lengths.push_back(names[i].size());
    }
    first_char[three_byte_char(reinterpret_cast<const unsigned char*>(names[i].data()))] = 1;
    first_byte[static_cast<unsigned char>(names[i][0])] = true;
  }
  first_char[0] = 0;
  std::vector<std::size_t> resume_at(names.size(), 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // A name starts with a lead byte, never inside a three-byte character: step over those whole.
  for (std::size_t pos = 0, step = 1; pos + 3 <= text.size(); pos += step) {
    const char32_t c = three_byte_char(bytes + pos);
    step = c != 0 ? 3 : 1;
    if (!first_byte[bytes[pos]] || !first_char[c]) continue;
    for (std::size_t len : lengths) {
      if (pos + len > text.size()) continue;
      auto it = index.find(text.substr(pos, len));
      if (it == index.end() || pos < resume_at[it->second]) continue;
      resume_at[it->second] = pos + len;
      if (ranges.emplace(pos, pos + len).second) out.push_back(person_span(text, pos, pos + len));
    }
  }
}

constexpr std::string_view kLabels[] = {"联系人", "负责人", "经办人", "签发人",
                                        "审核人", "汇报人", "主讲人", "参会人员",
                                        "对接人", "审批人", "拟稿人", "姓名"};
constexpr std::string_view kTitles[] = {"经理", "主任", "部长", "处长", "局长",
                                        "科长", "院长", "书记", "总工", "总监"};

// Where the two patterns can match, from one pass over the bytes: a title match ends with a
// title word and starts at most three characters before it; a label match is a label right
// before the colon, the colon, white space and a name of at most three characters (one window
// per labelled colon, starting with its label). Every
// character of both patterns but the colon and the blanks is a three-byte one, so counting back
// and on by characters is exact.
struct BaselineWindows {
  std::vector<TextWindow> title, label;
};

// What a three-byte character can start, by code point: a title word or the full-width colon.
enum : std::uint8_t { kNothing, kTitleStart, kFullWidthColon };

const std::vector<std::uint8_t>& char_roles() {
  static const auto* roles = [] {
    auto* r = new std::vector<std::uint8_t>(0x10000, kNothing);
    for (std::string_view t : kTitles) {
      (*r)[three_byte_char(reinterpret_cast<const unsigned char*>(t.data()))] = kTitleStart;
    }
    (*r)[U'：'] = kFullWidthColon;
    return r;
  }();
  return *roles;
}

BaselineWindows baseline_windows(std::string_view text) {
  const std::vector<std::uint8_t>& roles = char_roles();
  BaselineWindows w;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Colons and title words never start inside a three-byte character: step over those whole.
  for (std::size_t i = 0, step = 1; i < n; i += step) {
    step = 1;
    std::size_t colon_len = 0;
    if (p[i] == ':') {
      colon_len = 1;
    } else if (p[i] >= 0xE0 && i + 3 <= n) {
      const char32_t c = three_byte_char(p + i);
      if (c == 0) continue;
      step = 3;
      const std::uint8_t role = roles[c];
      if (role == kNothing) continue;
      if (role == kFullWidthColon) {
        colon_len = 3;
      } else if (i + 6 <= n) {
        for (std::string_view t : kTitles) {
          if (text.compare(i, t.size(), t) == 0) {
            add_window(w.title, {chars_back(text, i, 3), i + t.size()});
            break;
          }
        }
      }
    }
    if (colon_len == 0) continue;
    std::size_t start = SIZE_MAX;
    for (std::string_view label : kLabels) {
      if (i >= label.size() && text.compare(i - label.size(), label.size(), label) == 0) {
        start = i - label.size();
        break;
      }
    }
    if (start == SIZE_MAX) continue;
    std::size_t end = i + colon_len, ws_len = 0;
    while (end < n) {
      const auto ws = utf8_decode(text, end, &ws_len);
      if (!ws || !is_white_space(*ws)) break;
      end += ws_len;
    }
    for (int k = 0; k < 3 && end < n; ++k) {
      ++end;
      while (end < n && (p[end] & 0xC0) == 0x80) ++end;
    }
    w.label.push_back({start, end});
  }
  return w;
}

}  // namespace

std::string_view baseline_label_pattern_text() { return kLabelPattern; }
std::string_view baseline_title_pattern_text() { return kTitlePattern; }

std::vector<Span> BaselineLocalDetector::detect(std::string_view text,
                                                const TextSet& whitelist) const {
  std::vector<Span> out;
  if (text.empty()) return out;
  // Names in first-found order, so the result list is deterministic.
  std::vector<std::string_view> names;
  std::unordered_set<std::string_view> seen;
  // Every (start, end) already in `out`: the propagation pass skips those in constant time.
  RangeSet ranges;

  const BaselineWindows windows = baseline_windows(text);
  for (const auto& [re, in] :
       {std::pair{&label_pattern(), &windows.label}, std::pair{&title_pattern(), &windows.title}}) {
    // A label match starts with the label its window starts with.
    const bool anchored = in == &windows.label;
    for_each_match_in(
        *re, text, *in,
        [&](const MatchGroups& m) {
          const Group& g = m[1];
          if (!g.set) return;
          std::string_view name = text.substr(g.start, g.end - g.start);
          if (whitelist.contains(name)) return;
          if (seen.insert(name).second) names.push_back(name);
          ranges.emplace(g.start, g.end);
          out.push_back(person_span(text, g.start, g.end));
        },
        anchored);
  }

  if (names.empty()) return out;
  propagate(text, names, ranges, out);
  return out;
}

}  // namespace qr
