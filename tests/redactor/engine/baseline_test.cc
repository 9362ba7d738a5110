#include "redactor/engine/baseline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "base/pattern.h"
#include "redactor/rules/scan.h"
#include "support/sample_text.h"

namespace qr {
namespace {

using R = std::tuple<std::string, std::uint64_t, std::uint64_t>;

std::vector<R> detect(std::string_view text, const TextSet& whitelist = {}) {
  std::vector<R> out;
  for (const Span& s : BaselineLocalDetector().detect(text, whitelist)) {
    EXPECT_EQ(s.category, EntityCategory::person);
    EXPECT_EQ(s.source, MatchSource::model);
    EXPECT_FALSE(s.confidence);
    EXPECT_EQ(s.text, text.substr(s.start, s.end - s.start));
    out.emplace_back(s.text, s.start, s.end);
  }
  return out;
}

std::vector<std::string> names(std::string_view text, const TextSet& whitelist = {}) {
  std::vector<std::string> out;
  for (auto& [t, s, e] : detect(text, whitelist)) out.push_back(t);
  return out;
}

TEST(BaselineTest, Cases) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V want;
  } cases[] = {
      {"联系人：王某某，电话", {"王某某"}},
      {"联系人: 王某某", {"王某某"}},
      {"联系人：王某，", {"王某"}},
      {"联系人：王某先生", {"王某先"}},
      {"请孙经理审批", {"孙经理"}},
      {"李某某主任", {"李某某主任"}},
      {"联系人：甄某某", {}},          // surname not among the hundred
      {"联系人：欧阳某", {"欧阳某"}},  // a compound surname and its given name
      {"联系人：孙经理", {"孙经理", "孙经理"}},
      {"王某某和李某某参加了会议", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.text), c.want) << c.text;
}

// A compound surname is taken whole, and the given name is counted after it (one or two
// characters after a label, up to two before a title); one the patterns cannot take whole falls
// back to the single surname it starts with, as the patterns' alternation does.
TEST(BaselineTest, CompoundSurnames) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;
    V want;
  } cases[] = {
      {"label then title", "联系人：夏侯天磊经理", {"夏侯天磊", "夏侯天磊经理"}},
      {"title, compound not among the hundred",
       "负责人：司马欣怡经理",
       {"司马欣怡", "司马欣怡经理"}},
      {"label, two given characters", "联系人：夏侯天磊。", {"夏侯天磊"}},
      {"label, one given character", "联系人：欧阳明，", {"欧阳明"}},
      {"title, no given name", "请诸葛经理审批", {"诸葛经理"}},
      {"compound without a given name falls back", "联系人：夏侯。", {"夏侯"}},
      {"propagated", "姓名：上官婉儿。上官婉儿已签字。", {"上官婉儿", "上官婉儿"}},
      {"a title word ends the match before", "王处长孙某经理", {"王处长", "孙某经理"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.text), c.want) << c.name;
}

TEST(BaselineTest, PropagatesToUnlabelledOccurrences) {
  std::string text = "负责人：王某某。会上王某某已确认。";
  auto found = detect(text);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(std::get<1>(found[0]), text.find("王某某"));
  EXPECT_EQ(std::get<1>(found[1]), text.rfind("王某某"));
}

TEST(BaselineTest, WhitelistedNameNeverFound) {
  EXPECT_TRUE(names("负责人：王某某。王某某已确认。", TextSet{"王某某"}).empty());
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// Every occurrence of every found name is marked, as a plain per-name search would mark them.
TEST(BaselineTest, PropagationMatchesPerNameSearch) {
  testing::SampleText gen(17);
  for (int round = 0; round < 30; ++round) {
    std::string text = gen.document(3000, {});
    text += "王伟王伟王伟王" + gen.name() + "经理";  // self-adjacent occurrences
    std::set<std::pair<std::uint64_t, std::uint64_t>> got, want;
    std::set<std::string> names;
    for (const Span& s : BaselineLocalDetector().detect(text, {})) {
      got.emplace(s.start, s.end);
      names.insert(s.text);
    }
    for (const auto& name : names) {
      for (std::size_t p = text.find(name); p != std::string::npos;
           p = text.find(name, p + name.size())) {
        want.emplace(p, p + name.size());
      }
    }
    ASSERT_EQ(got, want);
  }
}

// The patterns run only around colons and title words; what they find must be what they find
// over the whole text (and so must everything propagated from it).
TEST(BaselineTest, WindowsFindWhatTheWholeTextPatternsFind) {
  const std::vector<std::string> pieces = {
      "联系人", "参会人员", "姓名", "负责", "人",   "：",   ":",    " ",    "\u3000", "\n",  "\t",
      "王",     "李",       "孙",   "某",   "伟",   "经理", "总监", "主任", "书记",   "经",  "理",
      "总",     "，",       "a",    "1",    "欧阳", "夏",   "侯",   "司",   "长",     "处长"};
  const auto label = compile_fixed_pattern(baseline_label_pattern_text());
  const auto title = compile_fixed_pattern(baseline_title_pattern_text());
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 20);
    for (int k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    std::set<std::pair<std::uint64_t, std::uint64_t>> want, got;
    std::set<std::string> found;
    for (const RE2* re : {label.get(), title.get()}) {
      for_each_match(*re, text, [&](const MatchGroups& m) {
        want.emplace(m[1].start, m[1].end);
        found.insert(text.substr(m[1].start, m[1].end - m[1].start));
      });
    }
    for (const auto& name : found) {
      for (std::size_t p = text.find(name); p != std::string::npos;
           p = text.find(name, p + name.size())) {
        want.emplace(p, p + name.size());
      }
    }
    for (const Span& s : BaselineLocalDetector().detect(text, {})) got.emplace(s.start, s.end);
    ASSERT_EQ(got, want) << text;
  }
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// What the two patterns find over the whole text, with every occurrence of each name found.
std::set<std::pair<std::uint64_t, std::uint64_t>> whole_text_oracle(const std::string& text) {
  static const auto label = compile_fixed_pattern(baseline_label_pattern_text());
  static const auto title = compile_fixed_pattern(baseline_title_pattern_text());
  std::set<std::pair<std::uint64_t, std::uint64_t>> want;
  std::set<std::string> found;
  for (const RE2* re : {label.get(), title.get()}) {
    for_each_match(*re, text, [&](const MatchGroups& m) {
      want.emplace(m[1].start, m[1].end);
      found.insert(text.substr(m[1].start, m[1].end - m[1].start));
    });
  }
  for (const auto& name : found) {
    for (std::size_t p = text.find(name); p != std::string::npos;
         p = text.find(name, p + name.size())) {
      want.emplace(p, p + name.size());
    }
  }
  return want;
}

// The label and title matchers are written by hand for valid UTF-8 (and leave other text to the
// patterns): names one, two and three characters long, titles and surnames as the characters
// in between, back-to-back titles, every kind of blank after the colon, characters of other
// widths, and stray bytes.
TEST(BaselineTest, HandMatchersFindWhatThePatternsFind) {
  const std::vector<std::string> pieces = {
      "联系人", "参会人员", "姓名", "对接人", "：",           ":",           " ",  "\u3000",
      "\u00a0", "\t",       "\n",   "王",     "李",           "欧",          "孙", "某",
      "经",     "理",       "经理", "总监",   "书记",         "主任",        "长", "部长",
      "，",     "a",        "é",    "夏侯",   "司马",         "欧",          "阳", "诸葛",
      "上官",   "😀",        "\xe7", "\x8b",   "\xed\xa0\x80", "\xe0\x80\x80"};
  std::mt19937 rng(23);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 14);
    for (int k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    std::set<std::pair<std::uint64_t, std::uint64_t>> got;
    for (const Span& s : BaselineLocalDetector().detect(text, {})) got.emplace(s.start, s.end);
    ASSERT_EQ(got, whole_text_oracle(text)) << text;
  }
}

}  // namespace
}  // namespace qr
