// Starting and ending the console's run, and looking into the model for tests.

#include <cerrno>

#include "common/diagnostics.h"
#include "console/console_output.h"
#include "console/console_state.h"
#include "console/log_renderer.h"
#include "console/status_console.h"
#include "console/terminal_renderer.h"
#include "platform/environment.h"
#include "platform/terminal.h"

namespace tolvex {

constinit StatusConsoleState g_status_console;

namespace {

// Everything here is async-signal-safe: static data, a stack buffer, write(2).
void FinishRun() {
  StatusConsoleState& console = g_status_console;
  if (console.finished || console.mode == ConsoleMode::kSilent) return;
  ConsoleOutput out(console.out_fd);
  if (console.mode == ConsoleMode::kLog) {
    LogScreenRowIfPending(console.screen, console.screen.row, out);
  } else {
    TerminalFinish(console.terminal, console.screen.column, out);
  }
  console.finished = true;
}

// Warnings held while the screen was live come out below it.
void FinishRunAndRelease() {
  FinishRun();
  ReleaseStderrLines();
}

}  // namespace

void StartConsole(ConsoleMode mode, int out_fd) {
  g_status_console = StatusConsoleState{};
  g_status_console.mode = mode;
  g_status_console.out_fd = out_fd;
}

void StartConsole() {
  platform::TerminalInfo info = platform::QueryTerminal(platform::kStdoutFd);
  bool fits = info.is_terminal && info.columns >= kScreenColumns && info.rows >= kScreenRows;
  // A terminal that says it cannot address its cursor (or says nothing) gets the log.
  std::string term = platform::EnvironmentValue("TERM");
  bool addressable = !term.empty() && term != "dumb";
  ConsoleMode mode = fits && addressable ? ConsoleMode::kTerminal : ConsoleMode::kLog;
  StartConsole(mode, platform::kStdoutFd);
  if (mode == ConsoleMode::kTerminal && platform::SameTerminal(platform::kStdoutFd, platform::kStderrFd)) {
    HoldStderrLines();
  }
}

ConsoleMode CurrentConsoleMode() { return g_status_console.mode; }

void FinishConsole() { FinishRunAndRelease(); }

void ConsoleEmergencyFinish() {
  int saved_errno = errno;  // a signal handler must leave errno as it found it
  FinishRunAndRelease();
  errno = saved_errno;
}

ScreenCell ScreenAt(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return {};
  return CellAt(g_status_console.screen, column, row);
}

std::string ScreenRowText(int row) {
  if (row < 1 || row > kScreenRows) return {};
  const ScreenModel& screen = g_status_console.screen;
  int length = RowTextLength(screen, row);
  std::string text;
  for (int column = 1; column <= length; ++column) {
    text += static_cast<char>(CellAt(screen, column, row).ch);
  }
  return text;
}

int CursorColumn() { return g_status_console.screen.column; }
int CursorRow() { return g_status_console.screen.row; }

void ResetConsoleForTest() { StartConsole(ConsoleMode::kSilent, -1); }

}  // namespace tolvex
