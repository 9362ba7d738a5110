// UTC time stamps as text: "2023-11-14T22:13:20Z", whole seconds.
#ifndef QR_SETTINGS_UTC_TIME_H_
#define QR_SETTINGS_UTC_TIME_H_

#include <chrono>
#include <string>

namespace qr {

// Microsecond precision: the clock's own nanosecond time point cannot reach the year 10000.
using UtcMicros = std::chrono::sys_time<std::chrono::microseconds>;

// The time `t` as "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z". A time before 1970 gives the epoch;
// the fraction of a second is dropped, not rounded. Years past 9999 print in full.
std::string utc_iso8601(UtcMicros t);

// utc_iso8601 of the system's real-time clock now.
std::string current_utc_iso8601();

}  // namespace qr

#endif  // QR_SETTINGS_UTC_TIME_H_
