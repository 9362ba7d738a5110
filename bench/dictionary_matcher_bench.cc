// Dictionary matcher: building from 10k/50k terms and searching 1 MB/10 MB of Chinese text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "redactor/dictionary/dictionary_matcher.h"

namespace qr {
namespace {

// 3,000 distinct CJK characters, the size of a common-character list.
const std::vector<std::string>& char_pool() {
  // The pool is built on the first call and never freed, so the reference returned stays valid
  // until the process exits.
  static const auto* pool = [] {
    auto* p = new std::vector<std::string>;
    // Steps of 7 spread the characters over the code range instead of taking neighbours. The last
    // code point is 0x4E00 + 2999 * 7 = 0xA001, so each entry takes three bytes in UTF-8.
    for (char32_t cp = 0x4E00; p->size() < 3000; cp += 7) {
      std::string s;
      utf8_append(s, cp);
      p->push_back(std::move(s));
    }
    return p;
  }();
  return *pool;
}

// Terms of 2 to 6 characters, the shape of names of people, companies and projects.
std::vector<DictGroup> make_groups(std::size_t count, std::mt19937& rng) {
  const auto& pool = char_pool();
  std::uniform_int_distribution<std::size_t> ch(0, pool.size() - 1), len(2, 6);
  std::vector<DictGroup> groups;
  groups.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    DictGroup g;
    // The length is drawn once, as the loop starts. Characters and whole terms may repeat, since
    // nothing here removes duplicates.
    for (std::size_t n = len(rng); n > 0; --n) g.primary += pool[ch(rng)];
    // Categories go round in turn, so each gets an equal share of the terms, give or take one.
    g.category = kAllEntityCategories[i % kEntityCategoryCount];
    groups.push_back(std::move(g));
  }
  return groups;
}

// Random text over the same characters, with punctuation and a dictionary term about every
// 300 bytes.
std::string make_text(std::size_t bytes, const std::vector<DictGroup>& groups, std::mt19937& rng) {
  const auto& pool = char_pool();
  // `groups` must not be empty: size() - 1 would wrap and the index drawn would be out of range.
  std::uniform_int_distribution<std::size_t> ch(0, pool.size() - 1), term(0, groups.size() - 1),
      what(0, 99);
  std::string text;
  // The last append can pass `bytes` by at most one term, 6 characters of 3 bytes = 18 bytes, so
  // the 64 spare bytes rule out a reallocation.
  text.reserve(bytes + 64);
  while (text.size() < bytes) {
    const std::size_t w = what(rng);
    // Of 100 draws about 1 gives a term, 7 a comma and 92 a character, which comes to 12 + 21 +
    // 276 = 309 bytes per term.
    if (w == 0) {
      text += groups[term(rng)].primary;
    } else if (w < 8) {
      text += "，";
    } else {
      text += pool[ch(rng)];
    }
  }
  return text;
}

void BM_DictionaryMatcherBuild(benchmark::State& state) {
  std::mt19937 rng(1);
  const auto groups = make_groups(static_cast<std::size_t>(state.range(0)), rng);
  for (auto _ : state) {
    auto m = DictionaryMatcher::build(groups, {});
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictionaryMatcherBuild)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_DictionaryMatcherSearch(benchmark::State& state) {
  std::mt19937 rng(2);
  const auto groups = make_groups(static_cast<std::size_t>(state.range(0)), rng);
  const std::string text = make_text(static_cast<std::size_t>(state.range(1)), groups, rng);
  // Built before the loop, so only the search is timed.
  const auto m = DictionaryMatcher::build(groups, {});
  std::size_t found = 0;
  for (auto _ : state) {
    const auto spans = m->find_spans(text);
    found = spans.size();
    benchmark::DoNotOptimize(spans.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["spans"] = static_cast<double>(found);
}
BENCHMARK(BM_DictionaryMatcherSearch)
    ->Args({10'000, 1 << 20})
    ->Args({10'000, 10 << 20})
    ->Args({50'000, 1 << 20})
    ->Args({50'000, 10 << 20})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
