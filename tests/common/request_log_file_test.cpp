/*
 * Checks the run log from both ends: the bytes of one formatted line in a buffer, and the lines
 * that reach a real file. The formatting cases use fixed times and need no log. The file cases
 * open a log in a temporary folder, write through the logging calls, then read the file back and
 * split it into lines. The open log, the tally and the time zone belong to the process, so the
 * fixture closes the log after each case, and the failure report runs in a forked child because it
 * ends its process.
 */
#include "common/request_log_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "common/runtime_error.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

std::string Format(char flag, const LogTime& when, long pid, std::string_view text, std::size_t room = 512) {
  // The '#' filling makes a wrong length show: if the returned length ran past the text, the
  // filler would turn up in the comparison.
  std::string out(room, '#');
  out.resize(FormatLogLine(out.data(), room, flag, when, pid, text));
  return out;
}

TEST(RequestLogFormatTest, FlagLocalTimePidAndOneLineOfText) {
  struct Case {
    char flag;
    LogTime when;
    const char* text;
    const char* line;
  } cases[] = {
      {'+', {2026, 12, 3, 9, 5, 7}, "sent", "+ 03 Dec 26 09:05:07 [4711] sent\n"},
      {':', {2000, 1, 31, 23, 59, 59}, "end", ": 31 Jan 00 23:59:59 [4711] end\n"},
      {' ', {1999, 7, 14, 0, 0, 0}, "request", "  14 Jul 99 00:00:00 [4711] request\n"},
      // A line break in what a line quotes stays inside the line.
      {'?', {2026, 2, 1, 1, 2, 3}, "a\nb\r\x1B\x7F", "? 01 Feb 26 01:02:03 [4711] a\\x0Ab\\x0D\\x1B\\x7F\n"},
  };
  // The year is cut to two digits, so 2000 reads "00" and 1999 reads "99". A blank flag still
  // takes its column, hence the two spaces before "14 Jul".
  for (const Case& c : cases) EXPECT_EQ(Format(c.flag, c.when, 4711, c.text), c.line);
}

TEST(RequestLogFormatTest, ALongLineIsCutAndStillEnds) {
  std::string text(1000, 'x');
  std::string line = Format('-', {2026, 1, 1, 0, 0, 0}, 1, text, 200);
  EXPECT_LE(line.size(), 200u);
  EXPECT_EQ(line.substr(line.size() - 4), "...\n");
  // The first line break found is also the last byte, so the cut leaves exactly one.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  // An escape is never cut in half.
  std::string controls(300, '\x01');
  line = Format('-', {2026, 1, 1, 0, 0, 0}, 1, controls, 200);
  // The prefix takes 25 bytes and "...\n" takes 4, which leaves 171 of the 200. Each control byte
  // becomes the four characters \x01, so at most 42 whole escapes (168 bytes) fit, and the pattern
  // accepts whole ones only.
  EXPECT_TRUE(std::regex_match(line, std::regex("- 01 Jan 26 00:00:00 \\[1\\] (\\\\x01)+\\.\\.\\.\n"))) << line;
}

class RequestLogFileTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, so the log is closed while its folder still exists.
  void TearDown() override {
    CloseRequestLog();
    ::tzset();  // a case may have changed TZ for itself
  }
  testing::TempDir dir_;
};

const std::regex kLine(R"([:+\-!? ] \d\d [A-Z][a-z][a-z] \d\d \d\d:\d\d:\d\d \[(\d+)\] .*)");

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(bytes.substr(start, end - start));
  }
  // After the loop, start is one past the last line break. It equals the size when the bytes end
  // in a break, and also for an empty file, which gives no lines.
  EXPECT_EQ(start, bytes.size()) << "the last line has no line end";
  return lines;
}

TEST_F(RequestLogFileTest, AppendsLinesAndEndsTheRunOnceWithItsTally) {
  std::string path = dir_.Write("tolvex.log", "an earlier run\n");
  ASSERT_EQ(OpenRequestLog(path.c_str()), 0);
  LogLine(kLogRun, "start");
  Tally(RunTally::kRequest);
  Tally(RunTally::kReply);
  Tally(RunTally::kReply);
  Tally(RunTally::kFileSent);
  LogRunEnd("runtime error 002");
  LogRunEnd({});  // the run has ended already
  LogLine(kLogWarning, "after");

  std::vector<std::string> lines = Lines(testing::ReadFileBytes(path));
  // The earlier line, the start, one end and the warning: the second LogRunEnd added nothing,
  // while LogLine still writes after the end.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "an earlier run");
  const std::string pid = "[" + std::to_string(::getpid()) + "] ";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], kLine)) << lines[i];
    EXPECT_NE(lines[i].find(pid), std::string::npos) << lines[i];
  }
  EXPECT_TRUE(lines[1].starts_with(": ") && lines[1].ends_with(pid + "start"));
  EXPECT_TRUE(lines[2].ends_with(pid + "end (runtime error 002): 1 request, 2 replies, 1 file sent, 0 failures"))
      << lines[2];
  EXPECT_TRUE(lines[3].starts_with("? "));
}

TEST_F(RequestLogFileTest, ALogThatCannotBeOpenedGivesItsReasonAndLogsNothing) {
  std::string path = dir_.Path("no/such/folder/tolvex.log");
  // The result is the errno value itself, with 0 for success.
  EXPECT_EQ(OpenRequestLog(path.c_str()), ENOENT);
  EXPECT_FALSE(RequestLogOpen());
  LogLine(kLogWarning, "nowhere");  // must not fail
  LogRunEnd({});
  EXPECT_FALSE(testing::FileExists(path));
}

// The signal path works the local time out from the offset the last lookup found.
TEST_F(RequestLogFileTest, TheSignalFormHasTheSameLocalTime) {
  // In POSIX notation the minus sign means east of Greenwich, so local time is UTC plus 5:45.
  testing::ScopedEnv zone("TZ", "XYZ-5:45");  // a zone with minutes, no database needed
  ::tzset();
  std::string path = dir_.Path("tolvex.log");
  ASSERT_EQ(OpenRequestLog(path.c_str()), 0);
  std::vector<std::string> lines;
  for (int attempt = 0; attempt < 3; ++attempt) {  // unless a second passes between the two
    LogLine(kLogWarning, "lookup");
    LogLineFromSignal(kLogWarning, "signal");
    lines = Lines(testing::ReadFileBytes(path));
    // The 18 characters from index 2 are the date and time, as in "03 Dec 26 09:05:07". They
    // follow the flag and its blank.
    if (lines[lines.size() - 2].substr(2, 18) == lines.back().substr(2, 18)) break;
  }
  EXPECT_EQ(lines[lines.size() - 2].substr(2, 18), lines.back().substr(2, 18));
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02d:", local.tm_hour);
  // The hour starts at index 12: flag and blank (2), date (9), blank (1). This ties the signal
  // line to the system's own local time, not just to the line before it.
  EXPECT_EQ(lines.back().substr(12, 3), expected) << lines.back();
}

// The failure report reaches the log: its line, then the end of the run.
TEST_F(RequestLogFileTest, TheFailureReportIsLoggedAndEndsTheRun) {
  std::string path = dir_.Path("tolvex.log");
  pid_t pid = ::fork();
  if (pid == 0) {
    // 99 keeps a log that did not open apart from the expected exit status 5.
    if (OpenRequestLog(path.c_str()) != 0) ::_exit(99);
    Tally(RunTally::kRequest);
    // Ends the child with the error number as its exit status. The parent alone goes on to the
    // checks below.
    RuntimeError(5, "open C:\\RA\\FILES.RA (/srv/c/ra/files.ra): read-only file");
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 5);
  std::vector<std::string> lines = Lines(testing::ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(! .* Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}: open C:\\RA\\FILES\.RA \(/srv/c/ra/files\.ra\): read-only file)")))
      << lines[0];
  EXPECT_TRUE(lines[1].starts_with(": ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("end (runtime error 005): 1 request, 0 replies, 0 files sent, 0 failures")) << lines[1];
}

}  // namespace
}  // namespace tolvex
