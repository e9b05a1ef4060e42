#pragma once
// The local date and time, the clock in seconds, the one-second wait of the renumbering
// poll and its length.

#include <cstdint>

namespace tolvex::platform {

struct LocalDateTime {
  int year = 0;    // in full, e.g. 2026
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
};

LocalDateTime CurrentLocalDateTime();
// A clock that only runs forward, for how long a wait has lasted.
long long MonotonicMilliseconds();
// Seconds since 1970-01-01 00:00 UTC.
std::int64_t CurrentUnixSeconds();
// Returns early when a signal comes that should end the run.
void SleepMilliseconds(int milliseconds);

}  // namespace tolvex::platform
