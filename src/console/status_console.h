#pragma once
// The status console: the 80 x 25 screen on which the run shows its banner, one line per
// finished step and a status line rewritten in place. The operations change one
// process-wide model of that screen; the renderer chosen at start-up shows the changes,
// as a live terminal screen or as a plain log.

#include <string>
#include <string_view>

namespace tolvex {

inline constexpr int kScreenColumns = 80, kScreenRows = 25;
inline constexpr int kStatusLine = 23;
inline constexpr std::string_view kStepMarker = " \xFE ";  // blank, CP437 0xFE, blank
inline constexpr int kTerminalColour = -1;  // foreground before the first SetForeground

struct ScreenCell {
  unsigned char ch = ' ';
  int colour = kTerminalColour;
  bool operator==(const ScreenCell&) const = default;
};

// The operations of the run's one console. Columns and rows count from 1.
void ClearScreen();
void ClearToEndOfLine();
void MoveCursor(int column, int row);    // out of 1..80 / 1..25 ignored
void SetForeground(int colour);          // 0..15; anything else is ignored
void WriteText(std::string_view cp437);  // wraps after column 80, scrolls past row 25
void WriteNumber(long long n);           // decimal, '-' when negative, no padding
void EndLine();                          // column 1 of next row, scroll on row 25
void WriteBell();                        // byte 7: no cell changes, cursor stays

// A finished step: the step marker, the text, and a line end.
void WriteStepLine(std::string_view text);

// Run lifecycle. Until StartConsole the console is kSilent: the model changes and nothing
// is shown, so tests of other subsystems can use the operations freely.
enum class ConsoleMode { kTerminal, kLog, kSilent };
// kTerminal when stdout is a terminal of at least 80 x 25 and TERM is set to anything but
// "dumb", else kLog. Starts from a blank model. When the live screen shares its terminal
// with stderr, warnings are held until the console finishes.
void StartConsole();
void StartConsole(ConsoleMode mode, int out_fd);  // for tests: render to out_fd
ConsoleMode CurrentConsoleMode();
// Normal end of the run: the log puts out its pending row; the terminal gets its cursor
// below the last row written and its colours reset, then the warnings held meanwhile. A
// second call adds nothing.
void FinishConsole();
// The same, async-signal-safe, for the signal handler and before a "Runtime error" line:
// no allocation, no stdio, only write(2).
void ConsoleEmergencyFinish();

// Inspection for tests.
ScreenCell ScreenAt(int column, int row);  // a blank cell outside the screen
std::string ScreenRowText(int row);        // the row's CP437 bytes, trailing blanks trimmed
int CursorColumn();
int CursorRow();
// Blank model, cursor 1,1, colour kTerminalColour, mode kSilent.
void ResetConsoleForTest();

}  // namespace tolvex
