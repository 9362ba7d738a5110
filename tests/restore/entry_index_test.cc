// The normalised-key index against a map: the same entry for every key, whichever of its
// arrays or its hash table holds it, after assignments that replace earlier ones.
#include "restore/entry_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace qr {
namespace {

using Key = std::pair<char32_t, std::uint64_t>;

struct IndexCase {
  const char* name;
  std::size_t reserved;   // what the index is told to expect
  std::size_t codes;      // distinct category characters
  std::uint64_t numbers;  // numbers drawn below this, beside a few far above
  char32_t step = 1;      // between the characters: 256 gives them all the same low byte
};

TEST(TokenNumberIndexTest, FindsWhatAMapFinds) {
  const IndexCase cases[] = {
      {"minted list, few categories", 2000, 6, 2000},
      {"more categories than arrays", 500, 40, 600},
      {"numbers past the arrays' room", 50, 4, 5000},
      {"never reserved", 0, 3, 300},
      {"characters sharing their low byte", 500, 20, 600, 256},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(7);
    std::vector<MappingEntry> entries(3 * std::max<std::size_t>(c.reserved, 100));
    TokenNumberIndex index;
    index.reserve(c.reserved);
    EXPECT_TRUE(index.empty());
    std::map<Key, const MappingEntry*> expected;
    for (const MappingEntry& e : entries) {
      const char32_t code = U'人' + static_cast<char32_t>(rng() % c.codes) * c.step;
      std::uint64_t number = rng() % c.numbers;
      if (rng() % 50 == 0) number = (std::uint64_t{1} << 59) + rng() % 10;  // a user's own
      index.assign(TokenNumber{code, number}, &e);  // repeats replace earlier entries
      expected[{code, number}] = &e;
    }
    EXPECT_FALSE(index.empty());
    for (std::size_t k = 0; k < c.codes + 2; ++k) {
      const char32_t code = U'人' + static_cast<char32_t>(k) * c.step;
      for (std::uint64_t number = 0; number < c.numbers + 70; ++number) {
        const auto it = expected.find({code, number});
        ASSERT_EQ(index.find(TokenNumber{code, number}),
                  it == expected.end() ? nullptr : it->second)
            << static_cast<std::uint32_t>(code) << " " << number;
      }
    }
    for (const auto& [key, entry] : expected) {
      ASSERT_EQ(index.find(TokenNumber{key.first, key.second}), entry) << key.second;
    }
  }
}

}  // namespace
}  // namespace qr
