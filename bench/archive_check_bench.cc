// The last check of an export over bytes that are not text: how fast it searches them, and how
// often chance alone would refuse an export. Random bytes stand for compressed or encrypted data
// (an OLE object's embedded streams, a font), the worst case for chance matches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands/document_export.h"
#include "formats/check/original_check.h"
#include "formats/check/original_forms.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

constexpr std::size_t kChunk = 1u << 20;

std::vector<MappingEntry> two_character_names(std::mt19937_64& rng, int count) {
  std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
  std::vector<MappingEntry> out;
  for (int i = 0; i < count; ++i) {
    std::string name;
    utf8_append(name, static_cast<char32_t>(cp(rng)));
    utf8_append(name, static_cast<char32_t>(cp(rng)));
    out.push_back({"〔人" + std::to_string(100 + i) + "〕", name, EntityCategory::person,
                   MatchSource::dict, std::nullopt});
  }
  return out;
}

// Arg: the number of two-character names. Counters: the chance matches of their patterns in the
// random bytes (which the evidence then weighs), and the 1 MiB chunks the check would refuse.
void BM_CheckRandomBytes(benchmark::State& state) {
  std::mt19937_64 rng(41);
  const std::vector<MappingEntry> mappings =
      two_character_names(rng, static_cast<int>(state.range(0)));
  const TextSet whitelist;
  const MappingApplier applier(mappings, whitelist);
  const RuleConfig rules;  // the replacer keeps a reference
  const Replacer replacer = redacting_replacer(applier, rules);
  const OriginalCheck check = original_check(applier, replacer);
  std::vector<std::string_view> originals;
  for (const auto& e : mappings) originals.push_back(e.orig);
  std::vector<std::string> patterns(originals.begin(), originals.end());
  for (FormPattern& p : byte_form_patterns(originals)) patterns.push_back(std::move(p.bytes));
  const auto search = literal_pattern_search(patterns);

  std::string bytes(kChunk, '\0');
  double chance = 0, refused = 0, searched = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t r = rng();
      std::memcpy(bytes.data() + i, &r, 8);
    }
    chance += static_cast<double>(search->find_all(bytes).size());
    refused += check.binary_holds(bytes) ? 1 : 0;
    searched += static_cast<double>(bytes.size());
  }
  state.counters["chance_matches"] = chance;
  state.counters["refused_chunks"] = refused;
  state.counters["searched_MiB"] = searched / kChunk;
  state.SetBytesProcessed(static_cast<std::int64_t>(searched));
}
BENCHMARK(BM_CheckRandomBytes)
    ->Arg(300)
    ->Arg(2000)
    ->ArgName("names")
    ->Iterations(2048)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
