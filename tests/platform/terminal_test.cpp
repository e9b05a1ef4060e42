// Asking Linux about the terminal, and writing to it with write(2) alone.

#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/pseudo_terminal.h"

namespace tolvex::platform {
namespace {

TEST(PlatformTerminal, APseudoTerminalReportsItsSize) {
  struct Case {
    int columns, rows;
  };
  // The three sizes differ in both numbers, so an answer that is fixed or swaps columns and rows
  // fails.
  for (Case c : {Case{80, 25}, Case{132, 50}, Case{40, 12}}) {
    testing::PseudoTerminal terminal(c.columns, c.rows);
    // The skip returns from the whole test, so the remaining sizes are left out as well.
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminals here";
    TerminalInfo info = QueryTerminal(terminal.fd());
    EXPECT_TRUE(info.is_terminal);
    EXPECT_EQ(info.columns, c.columns);
    EXPECT_EQ(info.rows, c.rows);
  }
}

TEST(PlatformTerminal, APipeAFileOrAClosedDescriptorIsNoTerminal) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // The pipe's write end, an open regular file and no descriptor at all: each must give sizes of
  // zero.
  for (int fd : {ends[1], fileno(file), -1}) {
    TerminalInfo info = QueryTerminal(fd);
    EXPECT_FALSE(info.is_terminal) << fd;
    EXPECT_EQ(info.columns, 0);
    EXPECT_EQ(info.rows, 0);
  }
  // This also closes the descriptor that fileno gave, so only the pipe's two ends are left to
  // close.
  std::fclose(file);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace tolvex::platform
