#pragma once
// The request log named by TOLVEX_LOG: one line per event of a run, appended, so that a
// day of unattended runs can tell who asked for what, when, and what came of it:
//
//   F DD Mon YY HH:MM:SS [PID] text
//
// F is the flag (kLog* below), the time is local. Each line goes out in one write(2) on a
// descriptor opened with O_APPEND, so the lines of runs that share the log never
// interleave on a local file system. Nothing here allocates or fails the run: the failure
// report may log, and a signal handler may use the *FromSignal forms.

#include <cstddef>
#include <string_view>

namespace tolvex {

inline constexpr char kLogRun = ':';      // the start and the end of a run
inline constexpr char kLogSent = '+';     // a file sent, or counted as sent
inline constexpr char kLogFailed = '-';   // a name answered with a failure reply
inline constexpr char kLogError = '!';    // the failure report that ended the run
inline constexpr char kLogWarning = '?';  // a warning (also on stderr)
inline constexpr char kLogRequest = ' ';  // a request: who sent it, and as whom it runs

// A line longer than this is cut, ending in "...".
inline constexpr std::size_t kMaxLogLine = 4096;

// Opens host_path for appending, creating it (mode 0644 less the umask). Returns 0, or
// the errno of the open that failed; the run then logs nothing. Never blocks: a FIFO
// without a reader fails to open, and a full one drops lines.
int OpenRequestLog(const char* host_path);
bool RequestLogOpen();
// Closes the log and forgets the run's tally; for tests.
void CloseRequestLog();

// One line. Control bytes of text (0x00-0x1F, 0x7F) are written as \xNN, so a line stays
// one line whatever it quotes; callers escape remote text as for stderr beforehand.
void LogLine(char flag, std::string_view text);
// The same, async-signal-safe: the local time from the UTC offset the last LogLine (or
// the opening) found, without a time-zone lookup.
void LogLineFromSignal(char flag, std::string_view text);

// What the run has done, for its end line.
enum class RunTally { kRequest, kReply, kFileSent, kFailure };
void Tally(RunTally what);

// ": end" + (" (" + how + ")" when how is not empty) + ": N requests, N replies, N files
// sent, N failures". Written once per run: later calls add nothing.
void LogRunEnd(std::string_view how);
void LogRunEndFromSignal(std::string_view how);

// The broken-down local time of a line.
struct LogTime {
  int year = 0;  // in full
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Formats one line, its line end included, into out; returns its length (at most room,
// which must be at least 64). Exposed for tests.
std::size_t FormatLogLine(char* out, std::size_t room, char flag, const LogTime& when, long pid,
                          std::string_view text);

}  // namespace tolvex
