// The RE2 translation of the pattern texts is checked against PCRE2 running the texts as written,
// with Unicode-aware \d and \s: both engines must report the same successive matches and groups.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/pattern.h"

#include <gtest/gtest.h>
#include <pcre2.h>

#include <random>
#include <string>
#include <vector>

#include "redactor/engine/baseline.h"
#include "redactor/rules/rules.h"
#include "redactor/rules/scan.h"
#include "restore/restore.h"

namespace qr {
namespace {

using Matches = std::vector<std::vector<long>>;  // per match: start,end of each group (-1 unset)

// The reference engine. ok() must hold before scan() is called, because a pattern that fails to
// compile leaves `code_` null.
class Pcre2Pattern {
 public:
  explicit Pcre2Pattern(std::string_view pattern) {
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    pcre2_set_compile_extra_options(ctx, PCRE2_EXTRA_ALT_BSUX);
    int err = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_UCP makes \d and \s follow Unicode. PCRE2_DOLLAR_ENDONLY makes $ match only at the
    // very end of the text and not before a final newline, as RE2 does by default.
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX, &err,
                          &offset, ctx);
    pcre2_compile_context_free(ctx);
  }
  ~Pcre2Pattern() { pcre2_code_free(code_); }
  bool ok() const { return code_ != nullptr; }

  // Collects successive matches as byte offsets into `text`, in the same shape re2_scan gives, so
  // that the two results can be compared directly.
  Matches scan(std::string_view text) const {
    Matches out;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
    uint32_t groups = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
    std::size_t pos = 0;
    // The end of the text is itself a valid start, since an empty match can lie there.
    while (pos <= text.size()) {
      int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos, 0,
                           md, nullptr);
      if (rc < 0) break;
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      std::vector<long> m;
      for (uint32_t g = 0; g <= groups && g < kMaxScanGroups; ++g) {
        // `rc` is one more than the highest group that was set, so groups from `rc` on are unset.
        // A lower group can be unset too: (a)|(b) on "b" gives 3 while group 1 holds PCRE2_UNSET.
        bool set = static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET;
        m.push_back(set ? static_cast<long>(ov[2 * g]) : -1);
        m.push_back(set ? static_cast<long>(ov[2 * g + 1]) : -1);
      }
      out.push_back(m);
      // The next search starts where this match ended. After an empty match it moves on one byte,
      // or the loop would find the same place again: a match 3 to 5 resumes at 5, an empty one at
      // 3 resumes at 4.
      pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    pcre2_match_data_free(md);
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
};

Matches re2_scan(const RE2& re, std::string_view text) {
  Matches out;
  // The capture count leaves out the whole match, hence the 1 added. The cap is the same one that
  // scan() applies, so the rows have equal length.
  int n = std::min(re.NumberOfCapturingGroups() + 1, kMaxScanGroups);
  for_each_match(re, text, [&](const MatchGroups& g) {
    std::vector<long> m;
    for (int i = 0; i < n; ++i) {
      m.push_back(g[i].set ? static_cast<long>(g[i].start) : -1);
      m.push_back(g[i].set ? static_cast<long>(g[i].end) : -1);
    }
    out.push_back(m);
  });
  return out;
}

// Gathers the rule patterns, the two baseline patterns and the token scanner, so the comparison of
// the engines covers them all. The views do not own their text.
std::vector<std::string_view> all_patterns() {
  std::vector<std::string_view> p(rule_pattern_texts().begin(), rule_pattern_texts().end());
  p.push_back(baseline_label_pattern_text());
  p.push_back(baseline_title_pattern_text());
  p.push_back(token_scanner_pattern_text());
  return p;
}

// Inside a bracketed class \d and \s turn into bare members, while outside one \s needs brackets
// of its own. Escaped signs such as \$ and \[ stay as they are, and a "]" that comes first in a
// class is an ordinary character.
TEST(PatternTest, TranslationTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(\d{2})", R"(\p{Nd}{2})"},
      {R"([\dXx])", R"([\p{Nd}Xx])"},
      {R"([\u4e00-\u9fa5])", R"([\x{4e00}-\x{9fa5}])"},
      {R"([ \t\u{3000}])", R"([ \t\x{3000}])"},
      {R"(\$\.\[)", R"(\$\.\[)"},
      {R"([]\s])",
       R"([]\t\n\x{0B}\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_pattern(c.in), c.out) << c.in;
  // In ASCII mode a lone \d becomes a class, but within a class only the range 0-9 is put in.
  EXPECT_EQ(translate_pattern(R"(\d[\dX])", DigitClass::ascii), "[0-9][0-9X]");
  EXPECT_TRUE(has_non_ascii_digit("甲１"));
  EXPECT_TRUE(has_non_ascii_digit("٣"));
  // The superscript two and the parenthesized one are numbers in Unicode but not decimal digits
  // (Nd), so \p{Nd} does not match them and they must not count here.
  EXPECT_FALSE(has_non_ascii_digit("甲乙123²⑴"));
  EXPECT_EQ(
      translate_pattern(R"(a\sb)"),
      R"(a[\t\n\x{0B}\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]b)");
}

TEST(PatternTest, Re2AgreesWithPcre2) {
  // Pieces chosen to hit every class boundary of the patterns: ASCII and other-script digits,
  // Unicode blanks (U+180E is left out: PCRE2 counts it as a blank, Unicode no longer does).
  const std::vector<std::string> pieces = {
      "1",
      "3",
      "8",
      "9",
      "0",
      "5",
      "2",
      "6",
      "２",
      "٣",
      "X",
      "x",
      "A",
      "Z",
      "M",
      "a",
      "k",
      "s",
      "-",
      "_",
      ".",
      ",",
      "@",
      "%",
      "¥",
      "￥",
      "$",
      "€",
      "元",
      "万",
      "亿",
      "人民币",
      "美元",
      "壹",
      "拾",
      "零",
      "整",
      "圆",
      "角",
      "〔",
      "〕",
      "﹝",
      "﹞",
      "[",
      "]",
      "(",
      ")",
      "（",
      "）",
      "【",
      "】",
      "2023",
      "19",
      "号",
      "第",
      "发",
      " ",
      "\t",
      "\n",
      "\u3000",
      "\u00a0",
      "\u2028",
      "联系人",
      "姓名",
      "：",
      ":",
      "王",
      "孙",
      "经理",
      "主任",
      "某",
      "人",
      "01",
      "123",
      "RMB",
      "USD",
      "sk-",
      "AKIA",
      "ghp_",
      "corp",
      "local",
      ".internal",
      "192.168",
      "10.",
      "172.16",
      "机密",
      "工作秘密",
      "秘密",
      "国办",
      "13812345678",
      "11010519491231002X",
      "4111111111111111",
      "91350100M000100Y43",
      "abc@ex.com",
      "ABCDEFGHIJ",
      "abcdefghijkl",
  };
  // The fixed seed and the plain remainders below give the same texts on every run and with every
  // standard library, so a mismatch can be repeated.
  std::mt19937 rng(20240501);
  std::vector<std::string> texts = {
      "",
      "13812345678,13912345678",
      "¥1,000.50元",
      "人民币壹万元整",
      "人民币壹拾万",
      "国办发〔2023〕12号",
      "联系人： 王某某",
      "请孙经理审批",
      "〔 人 01 〕(人01）",
      "10.1.2.3 192.168.1.300",
      "host-a.corp.local",
      "电话１３８１２３４５６７８",
  };
  // Each text joins 1 to 24 pieces: a remainder of 0 gives one piece, 23 gives 24.
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    int n = static_cast<int>(rng() % 24) + 1;
    for (int k = 0; k < n; ++k) t += pieces[rng() % pieces.size()];
    texts.push_back(t);
  }
  for (std::string_view pattern : all_patterns()) {
    Pcre2Pattern oracle(pattern);
    // Has to stop the test, since scan() would otherwise run on a null pattern.
    ASSERT_TRUE(oracle.ok()) << pattern;
    auto re = compile_fixed_pattern(pattern);
    auto ascii = compile_fixed_pattern(pattern, DigitClass::ascii);
    for (const std::string& t : texts) {
      Matches want = oracle.scan(t);
      // Every match and group must agree, not just whether something matched. The first difference
      // ends the test and prints its pattern and text.
      ASSERT_EQ(re2_scan(*re, t), want) << "pattern " << pattern << "\ntext " << t;
      // The ASCII-digit variant stands in only for texts without other digits.
      if (!has_non_ascii_digit(t)) {
        ASSERT_EQ(re2_scan(*ascii, t), want) << "pattern " << pattern << "\ntext " << t;
      }
    }
  }
}

}  // namespace
}  // namespace qr
