#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/fault_hooks.h"
#include "platform/interrupts.h"

namespace tolvex::platform {

LocalDateTime CurrentLocalDateTime() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  // A leap second (60) is shown as 59: the stamp has no room for it.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second};
}

long long MonotonicMilliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
std::int64_t CurrentUnixSeconds() { return static_cast<std::int64_t>(::time(nullptr)); }

void SleepMilliseconds(int milliseconds) {
  CountWaitAsOperation();  // what the run's memory proved before the wait is proved again
  struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (InterruptPending()) return;  // the caller ends the run without sleeping on
  }
}

}  // namespace tolvex::platform
