#include "redactor/dictionary/dictionary_matcher.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "base/message.h"
#include "base/text.h"

namespace qr {
namespace {

constexpr char kBuildFailed[] = "构建词库匹配器失败: {}";

}  // namespace

Result<DictionaryMatcher> DictionaryMatcher::build(const std::vector<DictGroup>& groups,
                                                   const TextSet& whitelist) {
  DictionaryMatcher m;
  try {
    // Views into `groups`, which outlive the build.
    std::size_t names = 0;
    for (const auto& g : groups) names += 1 + g.aliases.size();
    std::unordered_set<std::string_view> taken;
    taken.reserve(names);
    std::vector<std::string_view> patterns;
    patterns.reserve(names);
    m.terms_.reserve(names);
    auto take = [&](std::string_view name, EntityCategory category) {
      name = trim(name);
      if (name.empty()) return;
      if (!whitelist.empty() && whitelist.contains(name)) return;
      if (!taken.insert(name).second) return;
      patterns.push_back(name);
      m.terms_.push_back(Term{std::string(name), category});
    };
    for (const auto& g : groups) {
      take(g.primary, g.category);
      for (const auto& alias : g.aliases) take(alias, g.category);
    }
    if (patterns.empty()) return m;
    if (std::all_of(patterns.begin(), patterns.end(), is_valid_utf8)) {
      auto automaton = Utf8LeftmostLongestMatcher::build(patterns);
      if (!automaton) return Err(message(kBuildFailed, automaton.error()));
      m.automaton_ = std::move(*automaton);
    } else {
      auto automaton = LeftmostLongestMatcher::build(patterns);
      if (!automaton) return Err(message(kBuildFailed, automaton.error()));
      m.automaton_ = std::move(*automaton);
    }
  } catch (const std::bad_alloc&) {
    return Err(message(kBuildFailed, "内存不足"));
  }
  return m;
}

std::vector<Span> DictionaryMatcher::find_spans(std::string_view text) const {
  std::vector<Span> spans;
  const auto matches = std::visit(
      [&](const auto& a) -> std::vector<AcMatch> {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::monostate>) {
          return {};
        } else {
          return a.find_all(text);
        }
      },
      automaton_);
  spans.reserve(matches.size());
  for (const auto& match : matches) {
    const Term& term = terms_[match.pattern];
    spans.push_back(Span{.text = term.text,
                         .start = match.start,
                         .end = match.end,
                         .confidence = std::nullopt,
                         .source = MatchSource::dict,
                         .category = term.category});
  }
  return spans;
}

}  // namespace qr
