#include "settings/utc_time.h"

#include <fmt/format.h>

#include <cstdint>

namespace qr {

std::string utc_iso8601(UtcMicros t) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const std::int64_t since_epoch = duration_cast<seconds>(t.time_since_epoch()).count();
  // duration_cast truncates toward zero, so -0.5 s lands on 0: both clamp to the epoch.
  const std::uint64_t secs = since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);

  const std::uint64_t days = secs / 86400;
  const std::uint64_t sod = secs % 86400;
  // Days to civil date, all in non-negative whole numbers (H. Hinnant's algorithm).
  const std::uint64_t z = days + 719468;
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::uint64_t year = era * 400 + yoe + (month <= 2 ? 1 : 0);

  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, sod / 3600,
                     sod % 3600 / 60, sod % 60);
}

std::string current_utc_iso8601() {
  return utc_iso8601(
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

}  // namespace qr
