#include "redactor/engine/baseline.h"

#include <memory>
#include <string>
#include <unordered_set>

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
  std::unordered_set<std::pair<std::size_t, std::size_t>, RangeHash> ranges;

  for (const RE2* re : {&label_pattern(), &title_pattern()}) {
    for_each_match(*re, text, [&](const MatchGroups& m) {
      const Group& g = m[1];
      if (!g.set) return;
      std::string_view name = text.substr(g.start, g.end - g.start);
      if (whitelist.contains(name)) return;
      if (seen.insert(name).second) names.push_back(name);
      ranges.emplace(g.start, g.end);
      out.push_back(person_span(text, g.start, g.end));
    });
  }

  for (std::string_view name : names) {
    std::size_t pos = 0;
    while ((pos = text.find(name, pos)) != std::string_view::npos) {
      std::size_t end = pos + name.size();
      if (ranges.emplace(pos, end).second) out.push_back(person_span(text, pos, end));
      pos = end;
    }
  }
  return out;
}

}  // namespace qr
