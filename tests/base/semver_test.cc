/*
 * Checks version precedence on an ascending list, comparing every pair in both directions and not
 * only neighbours.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

// A text that does not parse is recorded as a failure, and a default version lets the test go on.
SemVer v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : SemVer{};
}

TEST(SemVerTest, PrecedenceFollowsTheOrderOfReleases) {
  // Numeric parts compare as numbers: beta.2 comes before beta.11, and 0.3.1 before 0.10.0.
  const char* ascending[] = {"0.3.0-alpha", "0.3.0-alpha.1", "0.3.0-alpha.beta",
                             "0.3.0-beta",  "0.3.0-beta.2",  "0.3.0-beta.11",
                             "0.3.0-rc.1",  "0.3.0",         "0.3.1",
                             "0.10.0",      "1.0.0",         "10.0.0"};
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    for (std::size_t j = 0; j < std::size(ascending); ++j) {
      int c = compare_semver(v(ascending[i]), v(ascending[j]));
      EXPECT_EQ(c < 0, i < j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(c == 0, i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
  // Build metadata takes no part in precedence.
  EXPECT_EQ(compare_semver(v("1.2.3+build.5"), v("1.2.3")), 0);
}

}  // namespace
}  // namespace qr
