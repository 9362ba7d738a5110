/*
 * Flattens dictionary groups into a list of distinct terms, builds one automaton over them, and
 * turns its matches into spans. A term's position in terms_ is also its pattern index, so the list
 * must not be reordered once the automaton exists. The empty variant state stands for "no terms",
 * and both visitors handle it. Running out of memory while building comes back as an error result.
 */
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

// The checks run on the trimmed name. Groups "A | B" and "B | C" with C whitelisted reserve room
// for 4 names and give the terms A and B, with B in the first group's category.
std::vector<DictionaryMatcher::Term> DictionaryMatcher::terms_of(
    const std::vector<DictGroup>& groups, const TextSet& whitelist) {
  std::size_t names = 0;
  for (const auto& g : groups) names += 1 + g.aliases.size();
  // Views into `groups`, which outlive this call.
  std::unordered_set<std::string_view> taken;
  taken.reserve(names);
  std::vector<Term> terms;
  terms.reserve(names);
  auto take = [&](std::string_view name, EntityCategory category) {
    name = trim(name);
    if (name.empty()) return;
    if (!whitelist.empty() && whitelist.contains(name)) return;
    if (!taken.insert(name).second) return;
    terms.push_back(Term{std::string(name), category});
  };
  for (const auto& g : groups) {
    take(g.primary, g.category);
    for (const auto& alias : g.aliases) take(alias, g.category);
  }
  return terms;
}

Result<DictionaryMatcher> DictionaryMatcher::from_terms(std::vector<Term> terms) {
  DictionaryMatcher m;
  m.terms_ = std::move(terms);
  // Without terms the variant stays empty, and find_spans then returns nothing.
  if (m.terms_.empty()) return m;
  try {
    std::vector<std::string_view> patterns;
    patterns.reserve(m.terms_.size());
    for (const Term& t : m.terms_) patterns.push_back(t.text);
    // A single term that is not valid UTF-8 puts all terms on the byte automaton.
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

// Only terms_of needs guarding here, as from_terms catches bad_alloc itself.
Result<DictionaryMatcher> DictionaryMatcher::build(const std::vector<DictGroup>& groups,
                                                   const TextSet& whitelist) {
  std::vector<Term> terms;
  try {
    terms = terms_of(groups, whitelist);
  } catch (const std::bad_alloc&) {
    return Err(message(kBuildFailed, "内存不足"));
  }
  return from_terms(std::move(terms));
}

// An estimate that counts capacity rather than length. BatchTermsCache charges its entries with
// this figure.
std::size_t DictionaryMatcher::memory_bytes() const {
  std::size_t bytes = sizeof(*this) + terms_.capacity() * sizeof(Term);
  for (const Term& t : terms_) bytes += t.text.capacity();
  return bytes + std::visit(
                     [](const auto& a) -> std::size_t {
                       if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::monostate>) {
                         return 0;
                       } else {
                         return a.memory_bytes();
                       }
                     },
                     automaton_);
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
    // Pattern indexes lead straight back to the term, which supplies the span's text and category;
    // only the offsets come from the match.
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
