#include "redactor/rules/rules.h"

#include <string.h>

#include <algorithm>
#include <cassert>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "base/pattern.h"
#include "redactor/rules/amount_rules.h"
#include "redactor/rules/full_width.h"
#include "redactor/rules/number_rules.h"
#include "redactor/rules/rule_windows.h"
#include "redactor/rules/scan.h"
#include "redactor/rules/validators.h"

namespace qr {

namespace {

// Pattern texts exactly as the rule table writes them; translate_pattern() adapts them to RE2.
// Secret-token prefixes: "sk-" (API keys of the large model services), "AKIA" (cloud access key
// ids) and "ghp_" (code-hosting personal access tokens).
constexpr std::array<std::string_view, kRuleCount> kPatterns = {
    // Mobile number: unbroken or in groups 3-4-4 (one blank or one hyphen, the same throughout),
    // after +86, 86 or 0086 or not. Each way of writing it has guards of its own: no digit of a
    // decimal number (after a decimal point, before a decimal point or an exponent), and a number
    // in groups no part of a longer run of groups (no digit joined to it by its separator).
    R"((?:^|[^0-9.]|(?:^|[^0-9])\.)((?:(?:\+|00)?86[ -]?)?1[3-9]\d{9})(?:[^0-9.Ee]|\.(?:[^0-9]|$)|[Ee](?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$)|)"
    R"((?:^|[^0-9. ]|(?:^|[^0-9])[. ])((?:(?:\+|00)?86[ -]?)?1[3-9]\d \d{4} \d{4})(?:[^0-9.Ee ]|[. ](?:[^0-9]|$)|[Ee](?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$)|)"
    R"((?:^|[^0-9.-]|(?:^|[^0-9])[.-])((?:(?:\+|00)?86[ -]?)?1[3-9]\d-\d{4}-\d{4})(?:[^0-9.Ee-]|[.-](?:[^0-9]|$)|[Ee](?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$))",
    // Identity card: unbroken or in groups 6-8-4, guarded alike.
    R"((?:^|[^0-9A-Za-z.]|(?:^|[^0-9])\.)([1-9]\d{5}(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])\d{3}[\dXx])(?:[^0-9A-Za-z.]|\.(?:[^0-9]|$)|$)|)"
    R"((?:^|[^0-9A-Za-z. ]|(?:^|[^0-9])[. ])([1-9]\d{5} (?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01]) \d{3}[\dXx])(?:[^0-9A-Za-z. ]|[. ](?:[^0-9]|$)|$)|)"
    R"((?:^|[^0-9A-Za-z.-]|(?:^|[^0-9])[.-])([1-9]\d{5}-(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])-\d{3}[\dXx])(?:[^0-9A-Za-z.-]|[.-](?:[^0-9]|$)|$))",
    // Bank card: unbroken or in groups of four (the last of fewer: 19 digits are 4-4-4-4-3),
    // guarded alike.
    R"((?:^|[^0-9.]|(?:^|[^0-9])\.)(\d{16,19})(?:[^0-9.Ee]|\.(?:[^0-9]|$)|[Ee](?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$)|)"
    R"((?:^|[^0-9. ]|(?:^|[^0-9])[. ])(\d{4}(?: \d{4}){3}(?: \d{1,3})?)(?:[^0-9.Ee ]|[. ](?:[^0-9]|$)|[Ee](?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$)|)"
    R"((?:^|[^0-9.-]|(?:^|[^0-9])[.-])(\d{4}(?:-\d{4}){3}(?:-\d{1,3})?)(?:[^0-9.Ee-]|[.-](?:[^0-9]|$)|[Ee](?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$))",
    // Credit code: in capitals as always, or holding small letters, then between guards that are
    // no letter of either case; no digit of a decimal number either (a code may be all digits).
    R"((?:^|[^0-9A-Z.]|(?:^|[^0-9])\.)([0-9A-HJ-NPQRTUWXY]{2}\d{6}[0-9A-HJ-NPQRTUWXY]{10})(?:[^0-9A-Z.e]|\.(?:[^0-9]|$)|e(?:[^0-9+-]|[+-][^0-9]|[+-]?$)|$)|)"
    R"((?:^|[^0-9A-Za-z.]|(?:^|[^0-9])\.)([0-9A-HJ-NPQRTUWXYa-hj-npqrtuwxy]{2}\d{6}[0-9A-HJ-NPQRTUWXYa-hj-npqrtuwxy]{10})(?:[^0-9A-Za-z.]|\.(?:[^0-9]|$)|$))",
    R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})",
    R"(((?:¥|￥|\$|€|£)[ \t]*(\d+(?:,\d{3})*(?:\.\d+)?)(?:[ \t]*(?:(?:万|亿|千|百)?(?:元|人民币|美元|美金|欧元|港元|港币|英镑|日元)|万|亿))?))",
    R"((?:^|[^A-Za-z])((?:RMB|CNY|USD|EUR|HKD|GBP|JPY)[ \t]*(\d+(?:,\d{3})*(?:\.\d+)?)(?:[ \t]*(?:(?:万|亿|千|百)?(?:元|人民币|美元|美金|欧元|港元|港币|英镑|日元)|万|亿))?))",
    R"((\d+(?:,\d{3})*(?:\.\d+)?)[ \t]*(?:万|亿)?(?:元|人民币|美元|美金|欧元|港元|港币|英镑|日元))",
    R"((?:人民币[ \t]*)?([壹贰叁肆伍陆柒捌玖零拾佰仟万亿]*[壹贰叁肆伍陆柒捌玖][壹贰叁肆伍陆柒捌玖零拾佰仟万亿]*(?:元|圆)(?:[零壹贰叁肆伍陆柒捌玖角分]*[整正]?)?))",
    R"(人民币[ \t]*([壹贰叁肆伍陆柒捌玖零拾佰仟万亿]{2,}[整正]?))",
    R"([\u4e00-\u9fa5]{1,10}[ \t\u{3000}]*(?:〔(?:19|20)\d{2}〕|\[(?:19|20)\d{2}\]|【(?:19|20)\d{2}】|（(?:19|20)\d{2}）|\((?:19|20)\d{2}\)|﹝(?:19|20)\d{2}﹞)[ \t\u{3000}]*(?:第[ \t\u{3000}]*)?\d{1,6}[ \t\u{3000}]*号)",
    R"((?:^|[^0-9A-Za-z_-])(sk-[a-zA-Z0-9_-]{12,}|AKIA[0-9A-Z]{16}|ghp_[a-zA-Z0-9]{20,})(?:[^0-9A-Za-z_-]|$))",
    R"((?:^|[^0-9.])((?:10\.\d{1,3}|172\.(?:1[6-9]|2\d|3[01])|192\.168)\.\d{1,3}\.\d{1,3})(?:[^0-9.]|$))",
    R"((?:^|[^0-9A-Za-z.-])([a-zA-Z0-9-]+\.[a-zA-Z0-9-]+\.(?:corp|local|internal))(?:[^0-9A-Za-z.-]|$))",
    R"((绝密|机密|秘密|内部资料|工作秘密))",
};

// Literals of which a text must hold at least one for the rule to match at all (empty: no such
// shortcut). Skipping a rule whose literals are all absent cannot change its result, and saves a
// full scan for the rules that most documents never trigger.
const std::array<std::vector<std::string_view>, kRuleCount>& required_literals() {
  static const auto* lists = new std::array<std::vector<std::string_view>, kRuleCount>{{
      {},
      {},
      {},
      {},
      {"@"},
      {"¥", "￥", "$", "€", "£"},
      {"RMB", "CNY", "USD", "EUR", "HKD", "GBP", "JPY"},
      {"元", "人民币", "美金", "港币", "英镑"},
      {"元", "圆"},
      {"人民币"},
      {"号"},
      {"sk-", "AKIA", "ghp_"},
      {"10.", "172.", "192.168"},
      {".corp", ".local", ".internal"},
      {"密", "内部资料"},
  }};
  return *lists;
}

bool may_match(RuleId rule, std::string_view text) {
  const auto& literals = required_literals()[rule_index(rule)];
  if (literals.empty()) return true;
  for (std::string_view lit : literals) {
    if (memmem(text.data(), text.size(), lit.data(), lit.size()) != nullptr) return true;
  }
  return false;
}

Span make_span(std::string_view text, const Group& g, EntityCategory category) {
  Span s;
  s.text = std::string(text.substr(g.start, g.end - g.start));
  s.start = g.start;
  s.end = g.end;
  s.source = MatchSource::regex;
  s.category = category;
  return s;
}

std::string_view group_text(std::string_view text, const Group& g) {
  return text.substr(g.start, g.end - g.start);
}

// The amount rules in the order they claim text: an amount one of them took is not taken again
// by a later one.
constexpr std::array<RuleId, 5> kAmountRules = {
    RuleId::amount_after_symbol, RuleId::amount_after_code, RuleId::amount_before_unit,
    RuleId::capital_amount_with_yuan, RuleId::capital_amount_after_rmb};

// Amount ranges already claimed by an earlier amount rule, kept per rule: one rule's matches
// come left to right and never overlap each other, so each list stays sorted by start as it
// grows, and a range overlaps a list only if it overlaps the last one starting before its end.
class TakenRanges {
 public:
  bool overlaps(std::size_t start, std::size_t end) const {
    for (const auto& list : by_rule_) {
      auto it = std::lower_bound(list.begin(), list.end(), end,
                                 [](const TextWindow& r, std::size_t e) { return r.start < e; });
      if (it != list.begin() && std::prev(it)->end > start) return true;
    }
    return false;
  }
  // `order` is the rule's place in kAmountRules; its ranges come in increasing order.
  void take(std::size_t order, std::size_t start, std::size_t end) {
    assert(by_rule_[order].empty() || by_rule_[order].back().end <= start);
    by_rule_[order].push_back({start, end});
  }

 private:
  std::array<std::vector<TextWindow>, kAmountRules.size()> by_rule_;
};

bool has_capital_digit(std::string_view s) {
  static constexpr std::array<std::string_view, 9> kDigits = {"壹", "贰", "叁", "肆", "伍",
                                                              "陆", "柒", "捌", "玖"};
  for (auto d : kDigits) {
    if (s.find(d) != std::string_view::npos) return true;
  }
  return false;
}

using Patterns = std::array<std::unique_ptr<const RE2>, kRuleCount>;

// A rule whose pattern opens with a guard ("(?:^|[^…])" before group 1): its guards only look at
// the characters around group 1 (see Resume), so two numbers one separator apart are both found.
bool is_guarded(RuleId rule) { return kPatterns[rule_index(rule)].starts_with("(?:^|"); }

Resume resume_of(RuleId rule) {
  return is_guarded(rule) ? Resume::after_guarded_group : Resume::at_match_end;
}

// A number rule's numbers reported as its pattern's matches. Group 0 is the number too; nothing
// reads a number rule's guards.
template <class F>
void report_numbers(const std::vector<TextWindow>& numbers, F&& on_match) {
  for (const TextWindow& n : numbers) {
    MatchGroups groups;
    groups[0] = groups[1] = {true, n.start, n.end};
    on_match(groups);
  }
}

// The rule's pattern in `windows`; a number rule's matches as the rule keeps them (keeps_number).
template <class F>
void search_pattern(const Patterns& table, RuleId rule, std::string_view text,
                    const std::vector<TextWindow>& windows, bool anchored, F&& on_match) {
  const RE2& re = *table[rule_index(rule)];
  if (has_number_matcher(rule)) {
    report_numbers(numbers_by_pattern_in(re, rule, text, windows), on_match);
  } else {
    for_each_match_in(re, text, windows, on_match, anchored, resume_of(rule));
  }
}

// One rule's matches. With `anchors` (texts whose digits are all 0-9) a rule tied to ASCII runs
// is searched only in its windows, and a rule that cannot match without some character the
// anchor pass looked for is skipped.
template <class F>
void scan_rule(const Patterns& table, RuleId rule, std::string_view text,
               const TextAnchors* anchors, F&& on_match) {
  if (anchors != nullptr) {
    if (auto windows = rule_windows(rule, text, *anchors)) {
      if (anchors->valid_utf8 && has_number_matcher(rule)) {
        std::vector<TextWindow> numbers;
        numbers_in_windows(rule, text, *windows, numbers);
        report_numbers(numbers, on_match);
      } else if (anchors->valid_utf8 && has_amount_matcher(rule)) {
        for (const MatchGroups& m : amount_matches(rule, text, windows->windows)) on_match(m);
      } else {
        search_pattern(table, rule, text, windows->windows, windows->anchored, on_match);
      }
      return;
    }
    if (rule == RuleId::doc_number && !has_bracketed_year(text, *anchors)) return;
  }
  if (may_match(rule, text)) {
    search_pattern(table, rule, text, {TextWindow{0, text.size()}}, /*anchored=*/false, on_match);
  }
}

// Where the number and amount rules read: the text as written, or, when it holds full-width digits
// or letters, its folded copy (full_width), whose matches are carried back to the written text. The
// copy gets its own anchor pass, and its own choice of digit class.
class ReadText {
 public:
  // `anchors`: the written text's anchor pass, or null for scans of the whole text.
  ReadText(std::string_view written, const TextAnchors* anchors) : text_(written) {
    const bool wide = anchors != nullptr ? anchors->full_width : has_full_width_alnum(written);
    const TextAnchors* a = anchors;
    if (wide) {
      folded_.emplace(written);
      text_ = folded_->text();
      if (anchors != nullptr) a = &folded_anchors_.emplace(scan_anchors(text_));
    }
    const bool ascii_digits = a != nullptr ? !a->non_ascii_digit : !has_non_ascii_digit(text_);
    table_ = ascii_digits ? &rules().ascii_digit_patterns : &rules().patterns;
    // The windows assume \d is 0-9.
    anchors_ = ascii_digits ? a : nullptr;
  }
  ReadText(const ReadText&) = delete;
  ReadText& operator=(const ReadText&) = delete;

  std::string_view text() const { return text_; }
  const Patterns& table() const { return *table_; }
  const TextAnchors* anchors() const { return anchors_; }

  // A group of text() as the written text holds it.
  Group written(const Group& g) const {
    if (!folded_ || !g.set) return g;
    return {true, folded_->written_offset(g.start), folded_->written_offset(g.end)};
  }

 private:
  std::string_view text_;
  std::optional<FoldedText> folded_;
  std::optional<TextAnchors> folded_anchors_;
  const Patterns* table_ = nullptr;
  const TextAnchors* anchors_ = nullptr;
};

// A credit code may hold the letter E, so a number written with an exponent has a code's shape
// ("6222234311340027e3": digits, E or e, digits). The rules take no digit before an exponent.
bool reads_as_exponent_number(std::string_view code) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < code.size() && digit(code[i])) ++i;
  if (i == 0 || i + 1 >= code.size() || (code[i] != 'E' && code[i] != 'e')) return false;
  return std::all_of(code.begin() + static_cast<std::ptrdiff_t>(i) + 1, code.end(), digit);
}

// Most candidates fail their check character, which is asked first.
bool is_credit_code(std::string_view code) {
  return is_valid_uscc(code) && !reads_as_exponent_number(code);
}

// The four number rules, spans over the written `text` (whose whitelist entries are the written
// forms).
void run_numbers(const ReadText& read, std::string_view text, const TextSet& whitelist,
                 std::vector<Span>& out) {
  struct NumberRule {
    RuleId rule;
    EntityCategory category;
    bool (*check)(std::string_view);
  };
  static constexpr NumberRule kNumbers[] = {
      {RuleId::mobile_phone, EntityCategory::phone, nullptr},
      {RuleId::id_card, EntityCategory::id_card, &is_valid_id_card},
      // Its scan asks Luhn already (keeps_number).
      {RuleId::bank_card, EntityCategory::bank_card, nullptr},
      {RuleId::credit_code, EntityCategory::credit_code, &is_credit_code},
  };
  std::string plain;
  for (const auto& r : kNumbers) {
    scan_rule(read.table(), r.rule, read.text(), read.anchors(), [&](const MatchGroups& m) {
      const Group& g = m[1];
      if (!g.set) return;
      const Group w = read.written(g);
      if (listed(whitelist, group_text(text, w))) return;
      assert(r.rule != RuleId::bank_card ||
             is_valid_bank_card(without_separators(group_text(read.text(), g), plain)));
      if (r.check != nullptr && !r.check(without_separators(group_text(read.text(), g), plain))) {
        return;
      }
      out.push_back(make_span(text, w, r.category));
    });
  }
}

void run_email(const Patterns& table, std::string_view text, const TextAnchors* anchors,
               const TextSet& whitelist, std::vector<Span>& out) {
  scan_rule(table, RuleId::email, text, anchors, [&](const MatchGroups& m) {
    const Group& g = m[0];
    if (!g.set || listed(whitelist, group_text(text, g))) return;
    out.push_back(make_span(text, g, EntityCategory::email));
  });
}

// The five amount rules, spans over the written `text`: an amount in full-width figures
// ("１，０００．５０元") is read as its ASCII form, whole.
void run_amounts(const ReadText& read, std::string_view text, const RuleConfig& config,
                 const TextSet& whitelist, std::vector<Span>& out) {
  TakenRanges taken;
  const bool keep_unit = config.keepAmountUnit;
  for (std::size_t order = 0; order < kAmountRules.size(); ++order) {
    const RuleId rule = kAmountRules[order];
    const bool after_currency =
        rule == RuleId::amount_after_symbol || rule == RuleId::amount_after_code;
    int range_group = after_currency ? 1 : 0;
    int span_group = 1;
    if (after_currency) span_group = keep_unit ? 2 : 1;
    if (rule == RuleId::amount_before_unit) span_group = keep_unit ? 1 : 0;
    scan_rule(read.table(), rule, read.text(), read.anchors(), [&](const MatchGroups& m) {
      const Group range = read.written(m[range_group]);
      const Group span = read.written(m[span_group]);
      if (!range.set || !span.set) return;
      if (taken.overlaps(range.start, range.end)) return;
      if (rule == RuleId::capital_amount_after_rmb && !has_capital_digit(group_text(text, span)))
        return;
      taken.take(order, range.start, range.end);
      if (listed(whitelist, group_text(text, range))) return;
      if (listed(whitelist, group_text(text, span))) return;
      out.push_back(make_span(text, span, EntityCategory::amount));
    });
  }
}

void run_doc_numbers(const Patterns& table, std::string_view text, const TextAnchors* anchors,
                     const TextSet& whitelist, std::vector<Span>& out) {
  scan_rule(table, RuleId::doc_number, text, anchors, [&](const MatchGroups& m) {
    if (listed(whitelist, group_text(text, m[0]))) return;
    out.push_back(make_span(text, m[0], EntityCategory::doc_no));
  });
}

void run_tech(const Patterns& table, std::string_view text, const TextAnchors* anchors,
              const TextSet& whitelist, std::vector<Span>& out) {
  static constexpr std::pair<RuleId, EntityCategory> kTech[] = {
      {RuleId::secret_token, EntityCategory::secret},
      {RuleId::private_ipv4, EntityCategory::ip},
      {RuleId::internal_host, EntityCategory::domain},
  };
  for (const auto& tech : kTech) {
    const EntityCategory category = tech.second;
    scan_rule(table, tech.first, text, anchors, [&](const MatchGroups& m) {
      if (!m[1].set || listed(whitelist, group_text(text, m[1]))) return;
      out.push_back(make_span(text, m[1], category));
    });
  }
}

}  // namespace

const std::array<std::string_view, kRuleCount>& rule_pattern_texts() { return kPatterns; }

const CompiledRules& rules() {
  static const CompiledRules* table = [] {
    auto* t = new CompiledRules;
    for (std::size_t i = 0; i < kRuleCount; ++i) {
      t->patterns[i] = compile_fixed_pattern(kPatterns[i]);
      t->ascii_digit_patterns[i] = compile_fixed_pattern(kPatterns[i], DigitClass::ascii);
    }
    return t;
  }();
  return *table;
}

namespace {

// With `anchors` (the text's anchor pass) the rules run in their windows; without, over the
// whole text.
std::vector<Span> regex_spans(std::string_view text, const RuleConfig& config,
                              const TextSet& whitelist, const TextAnchors* anchors) {
  std::vector<Span> out;
  const bool ascii_digits =
      anchors != nullptr ? !anchors->non_ascii_digit : !has_non_ascii_digit(text);
  const Patterns& table = ascii_digits ? rules().ascii_digit_patterns : rules().patterns;
  // The windows assume \d is 0-9.
  const TextAnchors* a = ascii_digits ? anchors : nullptr;
  std::optional<ReadText> read;
  if (config.contact || config.amount) read.emplace(text, anchors);
  if (config.contact) {
    run_numbers(*read, text, whitelist, out);
    run_email(table, text, a, whitelist, out);
  }
  if (config.amount) {
    run_amounts(*read, text, config, whitelist, out);
    run_doc_numbers(table, text, a, whitelist, out);
  }
  if (config.tech) run_tech(table, text, a, whitelist, out);
  return out;
}

}  // namespace

std::vector<Span> find_regex_spans(std::string_view text, const RuleConfig& config,
                                   const TextSet& whitelist) {
  if (text.empty() || (!config.contact && !config.amount && !config.tech)) return {};
  const TextAnchors anchors = scan_anchors(text);
  return regex_spans(text, config, whitelist, &anchors);
}

std::vector<Span> find_regex_spans(std::string_view text, const RuleConfig& config,
                                   const TextSet& whitelist, const TextAnchors& anchors) {
  return regex_spans(text, config, whitelist, &anchors);
}

std::vector<Span> find_regex_spans_whole_text(std::string_view text, const RuleConfig& config,
                                              const TextSet& whitelist) {
  return regex_spans(text, config, whitelist, nullptr);
}

namespace {

std::vector<std::string> secret_markers_in(std::string_view text,
                                           const std::vector<TextWindow>& windows) {
  std::vector<std::string> markers;
  std::unordered_set<std::string_view> seen;
  if (windows.empty()) return markers;
  for_each_match_in(*rules().ascii_digit_patterns[rule_index(RuleId::secret_marker)], text, windows,
                    [&](const MatchGroups& m) {
                      std::string_view t = group_text(text, m[0]);
                      if (seen.insert(t).second) markers.emplace_back(t);
                    });
  return markers;
}

}  // namespace

std::vector<std::string> secret_markers_whole_text(std::string_view text) {
  return secret_markers_in(text, {TextWindow{0, text.size()}});
}

}  // namespace qr
