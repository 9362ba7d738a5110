#include "redactor/engine/baseline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/pattern.h"
#include "base/text.h"
#include "redactor/rules/scan.h"
#include "redactor/rules/text_anchors.h"

namespace qr {

namespace {

constexpr std::string_view kLabelPattern =
    R"((?:联系人|负责人|经办人|签发人|审核人|汇报人|主讲人|参会人员|对接人|审批人|拟稿人|姓名)[：:]\s*((?:欧阳|司马|上官|夏侯|诸葛|东方|皇甫|尉迟|公孙|慕容|令狐|司徒|长孙|宇文|轩辕|端木|百里|呼延|南宫|西门|万俟|闻人|赫连|澹台|公冶|宗政|濮阳|淳于|太叔|申屠|仲孙|钟离|鲜于|闾丘|司空|亓官|司寇|颛孙|巫马|公西|漆雕|乐正|壤驷|公良|拓跋|夹谷|宰父|谷梁|东郭|羊舌|梁丘|左丘|公羊|独孤)[\u4e00-\u9fa5]{1,2}|[王李张刘陈杨黄赵周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤][\u4e00-\u9fa5]{1,2}))";

constexpr std::string_view kTitlePattern =
    R"(((?:欧阳|司马|上官|夏侯|诸葛|东方|皇甫|尉迟|公孙|慕容|令狐|司徒|长孙|宇文|轩辕|端木|百里|呼延|南宫|西门|万俟|闻人|赫连|澹台|公冶|宗政|濮阳|淳于|太叔|申屠|仲孙|钟离|鲜于|闾丘|司空|亓官|司寇|颛孙|巫马|公西|漆雕|乐正|壤驷|公良|拓跋|夹谷|宰父|谷梁|东郭|羊舌|梁丘|左丘|公羊|独孤)[\u4e00-\u9fa5]{0,2}(?:经理|主任|部长|处长|局长|科长|院长|书记|总工|总监)|[王李张刘陈杨黄赵周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤][\u4e00-\u9fa5]{0,2}(?:经理|主任|部长|处长|局长|科长|院长|书记|总工|总监)))";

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

// The (start, end) of every name the patterns matched, sorted: propagation adds no other
// occurrence twice (each position and length is one name, found once), so it only has to skip
// these.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Marks every occurrence of every name, per name left to right and non-overlapping, as one
// substring search per name would. Every name begins with a surname (both patterns start with
// one), so only the places where a surname stands (`surname_at`, in order) need a look-up; this
// keeps the pass linear however many distinct names a long document holds.
void propagate(std::string_view text, const std::vector<std::string_view>& names,
               const std::vector<std::size_t>& surname_at, const Ranges& matched,
               std::vector<Span>& out) {
  std::unordered_map<std::string_view, std::size_t> index;  // name -> position in `names`
  std::vector<std::size_t> lengths;
  std::vector<std::uint8_t> first_char(0x10000, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    index.emplace(names[i], i);
    if (std::find(lengths.begin(), lengths.end(), names[i].size()) == lengths.end()) {
      lengths.push_back(names[i].size());
    }
    first_char[three_byte_code_point(reinterpret_cast<const unsigned char*>(names[i].data()))] = 1;
  }
  std::vector<std::size_t> resume_at(names.size(), 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t next = 0;  // the first matched range that does not start before `pos`
  for (std::size_t pos : surname_at) {
    if (!first_char[three_byte_code_point(bytes + pos)]) continue;
    while (next < matched.size() && matched[next].first < pos) ++next;
    for (std::size_t len : lengths) {
      if (pos + len > text.size()) continue;
      auto it = index.find(text.substr(pos, len));
      if (it == index.end() || pos < resume_at[it->second]) continue;
      resume_at[it->second] = pos + len;
      bool was_matched = false;
      for (std::size_t k = next; k < matched.size() && matched[k].first == pos; ++k) {
        was_matched = was_matched || matched[k].second == pos + len;
      }
      if (!was_matched) out.push_back(person_span(text, pos, pos + len));
    }
  }
}

constexpr std::string_view kLabels[] = {"联系人", "负责人", "经办人", "签发人",
                                        "审核人", "汇报人", "主讲人", "参会人员",
                                        "对接人", "审批人", "拟稿人", "姓名"};
constexpr std::string_view kTitles[] = {"经理", "主任", "部长", "处长", "局长",
                                        "科长", "院长", "书记", "总工", "总监"};

// Where the two patterns can match, from the text's anchor pass: a title match ends with a
// title word and starts at most four characters before it (a compound surname and two more); a
// label match is a label right before the colon, the colon, white space and a name of at most
// four characters (one window per labelled colon, starting with its label). Every character of both
// patterns but the colon and the blanks is a three-byte one, so counting back and on by characters
// is exact.
struct BaselineWindows {
  std::vector<TextWindow> title, label;
  std::vector<std::size_t> title_at;  // where each title word starts, in order
};

// Both patterns begin a name with the same compound surnames, else the same surname class, which
// the anchor pass looks for, and end titles with words whose first characters it looks for too.
constexpr bool starts_every_title(std::string_view firsts) {
  for (std::string_view t : kTitles) {
    if (firsts.find(t.substr(0, 3)) == std::string_view::npos) return false;
  }
  return true;
}
// The name's two alternatives: "(?:" compound surnames ")" and then, after '|', the class.
constexpr std::string_view compound_group(std::string_view name) {
  const std::size_t open = name.find("(?:") + 3;
  return name.substr(open, name.find(')', open) - open);
}
constexpr std::string_view surname_class(std::string_view name) {
  const std::size_t open = name.find("|[") + 2;
  return name.substr(open, name.find(']', open) - open);
}
constexpr std::string_view label_name(std::string_view pattern) {
  return pattern.substr(pattern.find("\\s*"));
}
static_assert(compound_group(kTitlePattern) == kCompoundSurnames);
static_assert(compound_group(label_name(kLabelPattern)) == kCompoundSurnames);
static_assert(surname_class(kTitlePattern) == kSurnameChars);
static_assert(surname_class(label_name(kLabelPattern)) == kSurnameChars);
static_assert(starts_every_title(kTitleFirstChars));
constexpr bool every_label_ends_with(std::initializer_list<std::string_view> lasts) {
  for (std::string_view label : kLabels) {
    bool found = false;
    for (std::string_view l : lasts) found = found || label.ends_with(l);
    if (!found) return false;
  }
  return true;
}
static_assert(every_label_ends_with({"人", "员", "名"}));

// A character of the patterns' [\u4e00-\u9fa5] at `pos`, or 0.
char32_t han_at(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size()) return 0;
  const char32_t c =
      three_byte_code_point(reinterpret_cast<const unsigned char*>(text.data()) + pos);
  return c >= 0x4E00 && c <= 0x9FA5 ? c : 0;
}

// Whether a compound surname stands at `pos` (both its characters are in [\u4e00-\u9fa5]).
bool compound_at(std::string_view text, std::size_t pos) {
  const char32_t first = han_at(text, pos);
  return first != 0 && is_compound_surname(first, han_at(text, pos + 3));
}

// The length of the title word at `pos`, or 0.
// Every title word is two three-byte characters, and no first character begins more than two
// of them (总工, 总监): a table by the first character gives the seconds it may take.
std::size_t title_at(std::string_view text, std::size_t pos) {
  static const auto* seconds = [] {
    auto* t = new std::vector<std::array<char32_t, 2>>(0x10000);
    for (std::string_view w : kTitles) {
      const auto* p = reinterpret_cast<const unsigned char*>(w.data());
      auto& s = (*t)[three_byte_code_point(p)];
      s[s[0] == 0 ? 0 : 1] = three_byte_code_point(p + 3);
    }
    return t;
  }();
  if (pos + 6 > text.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::array<char32_t, 2>& s = (*seconds)[three_byte_code_point(p)];
  if (s[0] == 0) return 0;
  const char32_t second = three_byte_code_point(p + 3);
  return second != 0 && (second == s[0] || second == s[1]) ? 6 : 0;
}

BaselineWindows baseline_windows(std::string_view text, const TextAnchors& anchors) {
  BaselineWindows w;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i : anchors.title_starts) {
    if (const std::size_t len = title_at(text, i); len != 0) {
      add_window(w.title, {chars_back(text, i, 4), i + len});
      w.title_at.push_back(i);
    }
  }
  for (std::size_t i : anchors.colons) {
    // Every label ends with 人, 员 or 名: most colons follow something else.
    if (i < 6) continue;
    const char32_t last = three_byte_code_point(p + i - 3);
    if (last != U'人' && last != U'员' && last != U'名') continue;
    std::size_t start = SIZE_MAX;
    for (std::string_view label : kLabels) {
      if (i >= label.size() && text.compare(i - label.size(), label.size(), label) == 0) {
        start = i - label.size();
        break;
      }
    }
    if (start == SIZE_MAX) continue;
    std::size_t end = i + (p[i] == ':' ? 1 : 3), ws_len = 0;
    while (end < n) {
      const auto ws = utf8_decode(text, end, &ws_len);
      if (!ws || !is_white_space(*ws)) break;
      end += ws_len;
    }
    for (int k = 0; k < 4 && end < n; ++k) {
      ++end;
      while (end < n && (p[end] & 0xC0) == 0x80) ++end;
    }
    w.label.push_back({start, end});
  }
  return w;
}

// The label pattern's matches, without the pattern (valid UTF-8 only): each window starts with
// its label and colon; white space, a compound surname or a surname, and one or two more
// characters follow (the compound first, as the pattern's alternation tries it). A window an
// earlier match reached into cannot match, as in the pattern's own scan.
template <class F>
void match_labels(std::string_view text, const std::vector<TextWindow>& windows, F&& on_name) {
  std::size_t pos = 0;
  for (const TextWindow& w : windows) {
    if (pos > w.start) continue;
    std::size_t at = w.start;
    for (std::string_view label : kLabels) {
      if (text.compare(at, label.size(), label) == 0) {
        at += label.size();
        break;
      }
    }
    at += text[at] == ':' ? 1 : 3;
    std::size_t len = 0;
    while (true) {
      const auto ws = utf8_decode(text, at, &len);
      if (!ws || !is_white_space(*ws)) break;
      at += len;
    }
    // The given name is counted after the surname, compound or not.
    std::size_t given = at + 3;
    if (compound_at(text, at) && han_at(text, at + 6) != 0) {
      given = at + 6;
    } else if (!is_surname_char(han_at(text, at)) || han_at(text, at + 3) == 0) {
      continue;
    }
    const std::size_t end = han_at(text, given + 3) != 0 ? given + 6 : given + 3;
    on_name(at, end);
    pos = end;
  }
}

// The title pattern's matches, without the pattern (valid UTF-8 only). A match is a compound
// surname or a surname (the compound tried first, as the pattern's alternation does), up to two
// more characters (as many as stand there, fewer when the title word then fails) and a title
// word, so it starts one to four characters before some title word; those starts are tried left
// to right, each after the previous match.
// The end of a title match whose given name starts at `given`: up to two characters and a title
// word, the most characters that still leave a title word after them; 0 when none does.
std::size_t title_name_end(std::string_view text, std::size_t given) {
  int more = 0;
  while (more < 2 && han_at(text, given + 3 * static_cast<std::size_t>(more)) != 0) ++more;
  for (; more >= 0; --more) {
    const std::size_t title = given + 3 * static_cast<std::size_t>(more);
    if (const std::size_t len = title_at(text, title); len != 0) return title + len;
  }
  return 0;
}

template <class F>
void match_titles(std::string_view text, const std::vector<std::size_t>& titles, F&& on_name) {
  std::vector<std::size_t> starts;
  for (std::size_t t : titles) {
    for (std::size_t back : {12, 9, 6, 3}) {
      if (t >= back) starts.push_back(t - back);
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::size_t pos = 0;
  for (std::size_t s : starts) {
    if (s < pos) continue;
    // The compound surname's alternative, then the single surname's.
    for (const std::size_t given : {s + 6, s + 3}) {
      if (given == s + 6 ? !compound_at(text, s) : !is_surname_char(han_at(text, s))) continue;
      if (const std::size_t end = title_name_end(text, given); end != 0) {
        on_name(s, end);
        pos = end;
        break;
      }
    }
  }
}

}  // namespace

std::string_view baseline_label_pattern_text() { return kLabelPattern; }
std::string_view baseline_title_pattern_text() { return kTitlePattern; }

std::vector<Span> BaselineLocalDetector::detect(std::string_view text,
                                                const TextSet& whitelist) const {
  if (text.empty()) return {};
  return detect(text, whitelist, scan_anchors(text));
}

std::vector<Span> BaselineLocalDetector::detect(std::string_view text, const TextSet& whitelist,
                                                const TextAnchors& anchors) const {
  std::vector<Span> out;
  // Names in first-found order, so the result list is deterministic.
  std::vector<std::string_view> names;
  std::unordered_set<std::string_view> seen;
  // Every (start, end) the patterns matched: propagation passes over those.
  Ranges matched;

  auto on_name = [&](std::size_t start, std::size_t end) {
    std::string_view name = text.substr(start, end - start);
    if (listed(whitelist, name)) return;
    if (seen.insert(name).second) names.push_back(name);
    matched.emplace_back(start, end);
    out.push_back(person_span(text, start, end));
  };
  const BaselineWindows windows = baseline_windows(text, anchors);
  if (anchors.valid_utf8) {
    match_labels(text, windows.label, on_name);
    match_titles(text, windows.title_at, on_name);
  } else {
    for (const auto& [re, in] : {std::pair{&label_pattern(), &windows.label},
                                 std::pair{&title_pattern(), &windows.title}}) {
      // A label match starts with the label its window starts with.
      const bool anchored = in == &windows.label;
      for_each_match_in(
          *re, text, *in,
          [&](const MatchGroups& m) {
            if (m[1].set) on_name(m[1].start, m[1].end);
          },
          anchored);
    }
  }

  if (names.empty()) return out;
  std::sort(matched.begin(), matched.end());
  propagate(text, names, anchors.surnames, matched, out);
  return out;
}

}  // namespace qr
