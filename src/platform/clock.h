#pragma once
// The local date and time, and the one-second wait of the renumbering poll and its length.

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
// Returns early when a signal comes that should end the run.
void SleepMilliseconds(int milliseconds);

}  // namespace tolvex::platform
