// Which renderer a run gets: the live screen only on a terminal that holds all 80 x 25.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "console/status_console.h"
#include "platform/pseudo_terminal.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

// Puts fd in place of stdout for the life of the object.
class StdoutReplaced {
 public:
  explicit StdoutReplaced(int fd) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    ::dup2(fd, 1);
  }
  ~StdoutReplaced() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  StdoutReplaced(const StdoutReplaced&) = delete;
  StdoutReplaced& operator=(const StdoutReplaced&) = delete;

 private:
  int saved_;
};

class ConsoleStart : public ::testing::Test {
 protected:
  void TearDown() override { ResetConsoleForTest(); }
};

TEST_F(ConsoleStart, ATerminalOfAtLeast80By25GetsTheLiveScreenASmallerOneTheLog) {
  testing::ScopedEnv term("TERM", "xterm");
  struct Case {
    int columns, rows;
    ConsoleMode mode;
  };
  for (Case c : {Case{80, 25, ConsoleMode::kTerminal}, Case{132, 50, ConsoleMode::kTerminal},
                 Case{79, 25, ConsoleMode::kLog}, Case{80, 24, ConsoleMode::kLog},
                 Case{0, 0, ConsoleMode::kLog}}) {
    testing::PseudoTerminal terminal(c.columns, c.rows);
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminals here";
    {
      StdoutReplaced replaced(terminal.fd());
      StartConsole();
    }
    EXPECT_EQ(CurrentConsoleMode(), c.mode) << c.columns << "x" << c.rows;
    ResetConsoleForTest();
  }
}

// A terminal that cannot address its cursor, or does not say what it is, gets the log
// however large it is.
TEST_F(ConsoleStart, ADumbOrUnnamedTerminalGetsTheLog) {
  struct Case {
    const char* term;  // nullptr: unset
    ConsoleMode mode;
  };
  for (Case c : {Case{"dumb", ConsoleMode::kLog}, Case{nullptr, ConsoleMode::kLog}, Case{"", ConsoleMode::kLog},
                 Case{"vt100", ConsoleMode::kTerminal}}) {
    testing::ScopedEnv term("TERM", c.term);
    testing::PseudoTerminal terminal(80, 25);
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminals here";
    {
      StdoutReplaced replaced(terminal.fd());
      StartConsole();
    }
    EXPECT_EQ(CurrentConsoleMode(), c.mode) << (c.term ? c.term : "unset");
    ResetConsoleForTest();
  }
}

TEST_F(ConsoleStart, APipeGetsTheLog) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    StdoutReplaced replaced(ends[1]);
    StartConsole();
    WriteText("x");
    EndLine();
  }
  EXPECT_EQ(CurrentConsoleMode(), ConsoleMode::kLog);
  char bytes[8] = {};
  EXPECT_EQ(::read(ends[0], bytes, sizeof bytes), 2);
  EXPECT_STREQ(bytes, "x\n");
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST_F(ConsoleStart, StartingAgainBeginsFromABlankScreen) {
  WriteText("left over");
  SetForeground(12);
  StartConsole(ConsoleMode::kSilent, -1);
  EXPECT_EQ(ScreenRowText(1), "");
  EXPECT_EQ(CursorColumn(), 1);
  WriteText("y");
  EXPECT_EQ(ScreenAt(1, 1).colour, kTerminalColour);
}

}  // namespace
}  // namespace tolvex
