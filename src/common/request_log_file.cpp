#include "common/request_log_file.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tolvex {
namespace {

int g_log_fd = -1;
bool g_ended = false;
long g_utc_offset = 0;  // seconds east of UTC, as the last time-zone lookup found it
unsigned long g_tally[4] = {};

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends to a fixed buffer, keeping room for "...\n" so a cut line still ends.
class LineBuffer {
 public:
  LineBuffer(char* out, std::size_t room) : out_(out), room_(room) {}

  void Put(char c) {
    if (size_ + 4 < room_) {
      out_[size_++] = c;
    } else {
      cut_ = true;
    }
  }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  void PutNumber(unsigned long n, int min_digits) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0 && count < 24);
    while (count < min_digits && count < 24) digits[count++] = '0';
    while (count > 0) Put(digits[--count]);
  }
  // Control bytes as \xNN: one event is one line.
  void PutSafe(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        if (size_ + 8 >= room_) {
          cut_ = true;
          break;
        }
        Put('\\');
        Put('x');
        Put(kHex[byte >> 4]);
        Put(kHex[byte & 0xF]);
      } else {
        Put(c);
      }
    }
  }
  std::size_t Finish() {
    if (cut_) {
      for (char c : std::string_view("...")) out_[size_++] = c;
    }
    out_[size_++] = '\n';
    return size_;
  }

 private:
  char* out_;
  std::size_t room_;
  std::size_t size_ = 0;
  bool cut_ = false;
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without any library call.
void CivilFromDays(long days, int* year, int* month, int* day) {
  days += 719468;
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long doe = days - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

LogTime FromSeconds(long local_seconds) {
  LogTime t;
  long days = local_seconds >= 0 ? local_seconds / 86400 : -((-local_seconds + 86399) / 86400);
  long rest = local_seconds - days * 86400;
  CivilFromDays(days, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

long NowSeconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long>(now.tv_sec);
}

// The local time through the time zone, noting its offset for the signal path.
LogTime LocalNow() {
  time_t now = static_cast<time_t>(NowSeconds());
  struct tm local;
  if (::localtime_r(&now, &local) == nullptr) return FromSeconds(static_cast<long>(now) + g_utc_offset);
  g_utc_offset = local.tm_gmtoff;
  LogTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return t;
}

LogTime LocalNowFromSignal() { return FromSeconds(NowSeconds() + g_utc_offset); }

void WriteLine(char flag, const LogTime& when, std::string_view text) {
  if (g_log_fd < 0) return;
  char line[kMaxLogLine];
  std::size_t size = FormatLogLine(line, sizeof line, flag, when, static_cast<long>(::getpid()), text);
  // One write: with O_APPEND the kernel places the whole line at the end at once. A line
  // that does not go is dropped; the log never stops the run.
  ssize_t n;
  do {
    n = ::write(g_log_fd, line, size);
  } while (n < 0 && errno == EINTR);
}

// "1 reply", "2 replies"
void PutCount(LineBuffer& line, unsigned long n, std::string_view one, std::string_view many) {
  line.PutNumber(n, 1);
  line.Put(' ');
  line.Put(n == 1 ? one : many);
}

std::size_t FormatRunEnd(char* out, std::size_t room, std::string_view how) {
  LineBuffer line(out, room);
  line.Put("end");
  if (!how.empty()) {
    line.Put(" (");
    line.Put(how);
    line.Put(")");
  }
  line.Put(": ");
  PutCount(line, g_tally[0], "request", "requests");
  line.Put(", ");
  PutCount(line, g_tally[1], "reply", "replies");
  line.Put(", ");
  PutCount(line, g_tally[2], "file sent", "files sent");
  line.Put(", ");
  PutCount(line, g_tally[3], "failure", "failures");
  return line.Finish() - 1;  // without the line end: the caller's line adds its own
}

void RunEnd(std::string_view how, bool from_signal) {
  if (g_ended || g_log_fd < 0) return;
  g_ended = true;
  char text[512];
  std::size_t size = FormatRunEnd(text, sizeof text, how);
  std::string_view view(text, size);
  if (from_signal) {
    LogLineFromSignal(kLogRun, view);
  } else {
    LogLine(kLogRun, view);
  }
}

}  // namespace

std::size_t FormatLogLine(char* out, std::size_t room, char flag, const LogTime& when, long pid,
                          std::string_view text) {
  LineBuffer line(out, room);
  line.Put(flag);
  line.Put(' ');
  line.PutNumber(static_cast<unsigned long>(when.day), 2);
  line.Put(' ');
  line.Put(when.month >= 1 && when.month <= 12 ? kMonths[when.month - 1] : "???");
  line.Put(' ');
  line.PutNumber(static_cast<unsigned long>(((when.year % 100) + 100) % 100), 2);
  line.Put(' ');
  line.PutNumber(static_cast<unsigned long>(when.hour), 2);
  line.Put(':');
  line.PutNumber(static_cast<unsigned long>(when.minute), 2);
  line.Put(':');
  line.PutNumber(static_cast<unsigned long>(when.second), 2);
  line.Put(" [");
  line.PutNumber(static_cast<unsigned long>(pid < 0 ? 0 : pid), 1);
  line.Put("] ");
  line.PutSafe(text);
  return line.Finish();
}

int OpenRequestLog(const char* host_path) {
  CloseRequestLog();
  int fd = ::open(host_path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  g_log_fd = fd;
  LocalNow();  // the time zone is looked up once before any signal could need it
  return 0;
}

bool RequestLogOpen() { return g_log_fd >= 0; }

void CloseRequestLog() {
  if (g_log_fd >= 0) ::close(g_log_fd);
  g_log_fd = -1;
  g_ended = false;
  for (unsigned long& count : g_tally) count = 0;
}

void LogLine(char flag, std::string_view text) {
  if (g_log_fd < 0) return;
  WriteLine(flag, LocalNow(), text);
}

void LogLineFromSignal(char flag, std::string_view text) {
  if (g_log_fd < 0) return;
  WriteLine(flag, LocalNowFromSignal(), text);
}

void Tally(RunTally what) { ++g_tally[static_cast<int>(what)]; }

void LogRunEnd(std::string_view how) { RunEnd(how, false); }

void LogRunEndFromSignal(std::string_view how) { RunEnd(how, true); }

}  // namespace tolvex
