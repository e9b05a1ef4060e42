#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "common/runtime_error.h"

namespace tolvex {
namespace {

TEST(RuntimeErrorTest, ReportsNumberAndLocationOnStdoutAndDetailOnStderr) {
  EXPECT_EXIT(RuntimeError(2, "open C:\\RA\\FILES.RA (/srv/c/ra/files.ra): No such file or directory"),
              ::testing::ExitedWithCode(2),
              "tolvex: open C:\\\\RA\\\\FILES.RA \\(/srv/c/ra/files.ra\\): No such file or directory");
  EXPECT_EXIT(RuntimeError(203, "out of memory"), ::testing::ExitedWithCode(203), "");
}

TEST(RuntimeErrorTest, LocationHasTheFixedFormAndDiffersBySite) {
  char first[10], second[10];
  auto a = std::source_location::current();
  auto b = std::source_location::current();
  FormatErrorLocation(a, first);
  FormatErrorLocation(b, second);
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << first;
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
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_TRUE(std::regex_match(out, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"))) << out;
}

}  // namespace
}  // namespace tolvex
