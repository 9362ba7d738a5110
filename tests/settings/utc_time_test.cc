/*
 * Checks the conversion of microsecond counts since 1970 to ISO 8601 text in two ways. A table
 * pins exact results for fixed instants, which at() wraps in the time type. A second test can only
 * check the shape and a lower bound, because the current time differs on every run.
 */
#include "settings/utc_time.h"

#include <gtest/gtest.h>

#include <regex>

namespace qr {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

UtcMicros at(std::int64_t micros) { return UtcMicros(microseconds(micros)); }

TEST(UtcIso8601, Table) {
  struct Case {
    std::int64_t micros;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1970-01-01T00:00:00Z"},                       // before 1970 clamps to the epoch
      {-86'400'000'000LL * 400, "1970-01-01T00:00:00Z"},  //
      {1'700'000'000'000'000LL, "2023-11-14T22:13:20Z"},
      {951'782'400'000'000LL, "2000-02-29T00:00:00Z"},    // leap day of a 400-year century
      {4'107'542'400'000'000LL, "2100-03-01T00:00:00Z"},  // 2100 has no 29 February
      {4'107'542'399'000'000LL, "2100-02-28T23:59:59Z"},
      {253'402'300'799'000'000LL, "9999-12-31T23:59:59Z"},
      {253'402'300'800'000'000LL, "10000-01-01T00:00:00Z"},  // five-digit year
      {59'999'999, "1970-01-01T00:00:59Z"},                  // truncated, not rounded
      {68'169'600'000'000LL, "1972-02-29T00:00:00Z"},
  };
  // The rows share this one line, so the streamed count tells which of them failed.
  for (const auto& c : cases) EXPECT_EQ(utc_iso8601(at(c.micros)), c.text) << c.micros;
}

TEST(UtcIso8601, CurrentTimeHasTheFixedForm) {
  const std::string now = current_utc_iso8601();
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << now;
  // Text order matches time order here because the year comes first and has four digits:
  // "2024-01-01T00:00:00Z" sorts after its own prefix "2024".
  EXPECT_GE(now, "2024");
}

}  // namespace
}  // namespace qr
