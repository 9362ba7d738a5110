/*
 * Searches a text for a fixed list of patterns with one of two automata, picked once from the
 * patterns' encoding; each search goes to the one held and its matches are converted to
 * `LiteralMatch`.
 */
#include "redactor/engine/literal_matcher.h"

#include <algorithm>
#include <new>

#include "base/text.h"

namespace qr {

namespace {

template <class A>
A built(Result<A> automaton) {
  // Building fails only when memory runs out (or beyond 8 GiB of automaton).
  if (!automaton) throw std::bad_alloc();
  return std::move(*automaton);
}

}  // namespace

LiteralMatcher::LiteralMatcher(const std::vector<std::string>& patterns) {
  const std::vector<std::string_view> views(patterns.begin(), patterns.end());
  // `all_of` holds for an empty list, so having no patterns also selects the UTF-8 automaton.
  if (std::all_of(views.begin(), views.end(), is_valid_utf8)) {
    automaton_ = built(Utf8LeftmostLongestMatcher::build(views));
  } else {
    automaton_ = built(LeftmostLongestMatcher::build(views));
  }
}

std::vector<LiteralMatch> LiteralMatcher::find_all(std::string_view text, std::size_t* work) const {
  const auto matches =
      std::visit([&](const auto& a) { return a.find_all(text, work); }, automaton_);
  std::vector<LiteralMatch> out;
  out.reserve(matches.size());
  for (const AcMatch& m : matches) out.push_back({m.pattern, m.start, m.end});
  return out;
}

}  // namespace qr
