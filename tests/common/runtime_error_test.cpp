/*
 * Runs RuntimeError in child processes, since it ends the process that calls it, and checks what
 * it leaves behind: an exit code, one line on stdout and a detail text on stderr. The death tests
 * look at the exit code and stderr, while a hand-made fork and pipe collects stdout. IsLocation
 * checks the form of the location both in that line and in what FormatErrorLocation writes
 * directly.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/runtime_error.h"

namespace tolvex {
namespace {

// "XXXX:XXXX" in upper-case hexadecimal digits.
bool IsLocation(std::string_view text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < 9; ++i) {
    if (i == 4) continue;
    char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

TEST(RuntimeErrorTest, ReportsNumberAndLocationOnStdoutAndDetailOnStderr) {
  EXPECT_EXIT(RuntimeError(2, "open C:\\RA\\FILES.RA (/srv/c/ra/files.ra): No such file or directory"),
              ::testing::ExitedWithCode(2),
              "tolvex: open C:\\\\RA\\\\FILES.RA \\(/srv/c/ra/files.ra\\): No such file or directory");
  // An empty pattern matches whatever stderr holds, so this case tests just the exit code.
  EXPECT_EXIT(RuntimeError(203, "out of memory"), ::testing::ExitedWithCode(203), "");
}

TEST(RuntimeErrorTest, LocationHasTheFixedFormAndDiffersBySite) {
  // Nine characters and the closing NUL that the string conversions below rely on.
  char first[10], second[10];
  auto a = SourceLocation::current();
  auto b = SourceLocation::current();
  FormatErrorLocation(a, first);
  FormatErrorLocation(b, second);
  EXPECT_TRUE(IsLocation(first)) << first;
  EXPECT_NE(std::string(first), std::string(second));
}

TEST(RuntimeErrorTest, StdoutLineIsExact) {
  // The child's stdout is checked through a pipe: the death-test matcher sees only stderr.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    RuntimeError(5, "x");
  }
  ::close(fds[1]);
  // With the parent's write end closed, the child's exit leaves no writer, so read returns 0 and
  // the loop ends.
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 5);
  const std::string prefix = "Runtime error 005 at ";
  // The prefix has 21 characters, the location 9 and ".\n" 2, so 32 in all. A shorter text must
  // stop the test here, as substr throws when it starts past the end.
  ASSERT_EQ(out.size(), prefix.size() + 11) << out;
  EXPECT_EQ(out.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(IsLocation(out.substr(prefix.size(), 9))) << out;
  EXPECT_EQ(out.substr(prefix.size() + 9), ".\n");
}

}  // namespace
}  // namespace tolvex
