#include "console/status_console.h"

#include "console/console_output.h"
#include "console/console_state.h"
#include "console/log_renderer.h"
#include "console/terminal_renderer.h"

namespace tolvex {
namespace {

StatusConsoleState& Console() { return g_status_console; }
ScreenModel& Screen() { return g_status_console.screen; }
bool Logging() { return Console().mode == ConsoleMode::kLog; }
bool OnTerminal() { return Console().mode == ConsoleMode::kTerminal; }

ConsoleOutput BeginOperation() {
  Console().finished = false;
  return ConsoleOutput(Console().mode == ConsoleMode::kSilent ? -1 : Console().out_fd);
}

// The cursor's row is about to be left or wiped: the log keeps what was written on it.
void LogPendingRow(ConsoleOutput& out) {
  if (Logging()) LogScreenRowIfPending(Screen(), Screen().row, out);
}

// Column 1 of the next row, the screen moving up one when the cursor is on the last.
void GoToNextRow(ConsoleOutput& out) {
  ScreenModel& screen = Screen();
  bool scrolled = screen.row == kScreenRows;
  if (scrolled) {
    ScrollScreenUp(screen);
  } else {
    ++screen.row;
  }
  screen.column = 1;
  if (OnTerminal()) TerminalNextRow(Console().terminal, screen.row, scrolled, out);
}

void PutChar(unsigned char ch, ConsoleOutput& out) {
  ScreenModel& screen = Screen();
  CellAt(screen, screen.column, screen.row) = ScreenCell{ch, screen.colour};
  screen.row_touched[screen.row - 1] = true;
  if (OnTerminal()) TerminalPutChar(Console().terminal, screen.row, ch, out);
  if (screen.column < kScreenColumns) {
    ++screen.column;
    return;
  }
  LogPendingRow(out);
  GoToNextRow(out);
}

}  // namespace

void ClearScreen() {
  ConsoleOutput out = BeginOperation();
  LogPendingRow(out);
  ScreenModel& screen = Screen();
  for (int row = 1; row <= kScreenRows; ++row) BlankRowFrom(screen, row, 1);
  screen.column = 1;
  screen.row = 1;
  if (OnTerminal()) TerminalClearScreen(Console().terminal, out);
}

void ClearToEndOfLine() {
  ConsoleOutput out = BeginOperation();
  ScreenModel& screen = Screen();
  // A clear from column 1 starts the row afresh, so what stood there goes to the log.
  if (screen.column == 1) LogPendingRow(out);
  BlankRowFrom(screen, screen.row, screen.column);
  if (OnTerminal()) TerminalClearToEndOfLine(Console().terminal, screen.row, out);
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  ConsoleOutput out = BeginOperation();
  ScreenModel& screen = Screen();
  if (row != screen.row) LogPendingRow(out);
  screen.column = column;
  screen.row = row;
  if (OnTerminal()) TerminalMoveCursor(Console().terminal, column, row, out);
}

void SetForeground(int colour) {
  if (colour < 0 || colour > 15) return;
  ConsoleOutput out = BeginOperation();
  Screen().colour = colour;
  if (OnTerminal()) TerminalSetForeground(Console().terminal, colour, out);
}

void WriteText(std::string_view cp437) {
  ConsoleOutput out = BeginOperation();
  ScreenModel& screen = Screen();
  // Off a terminal, text that ends before the last column only fills cells: no wrap, no log.
  if (!OnTerminal() && static_cast<std::size_t>(screen.column) + cp437.size() <= kScreenColumns) {
    for (char c : cp437) {
      CellAt(screen, screen.column++, screen.row) = ScreenCell{static_cast<unsigned char>(c), screen.colour};
    }
    if (!cp437.empty()) screen.row_touched[screen.row - 1] = true;
    return;
  }
  for (char c : cp437) PutChar(static_cast<unsigned char>(c), out);
}

void WriteNumber(long long n) {
  // Through the magnitude as unsigned, so the most negative value has its digits too.
  unsigned long long magnitude =
      n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  char text[24];
  int start = sizeof text;
  do {
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (n < 0) text[--start] = '-';
  WriteText(std::string_view(text + start, sizeof text - start));
}

void EndLine() {
  ConsoleOutput out = BeginOperation();
  ScreenModel& screen = Screen();
  if (Logging()) LogScreenRow(screen, screen.row, out);
  if (OnTerminal()) TerminalRowEnded(Console().terminal, screen.row);
  GoToNextRow(out);
}

void WriteBell() {
  ConsoleOutput out = BeginOperation();
  out.Put("\a");
}

void WriteStepLine(std::string_view text) {
  WriteText(kStepMarker);
  WriteText(text);
  EndLine();
}

}  // namespace tolvex
