#pragma once
// The console drawn live on an ANSI terminal of at least 80 x 25. Our screen is its top
// left 80 x 25 cells. Until the first clear or cursor move we do not know where on the
// terminal we are, so text just flows at the terminal's cursor, line ends as "\n"; from
// then on every cursor position is addressed absolutely, which keeps wrapping and
// scrolling at our 80 x 25 on a larger terminal too. The background is never set.

#include <string_view>

#include "console/console_output.h"

namespace tolvex {

struct TerminalRenderState {
  bool addressing = false;      // a clear or cursor move has happened
  int bottom_row = 0;           // the lowest row written since then, 0 for none
  bool colour_changed = false;  // a foreground was sent and must be reset at the end
};

inline constexpr std::string_view kAnsiClearScreen = "\033[2J\033[H";
inline constexpr std::string_view kAnsiClearToEndOfLine = "\033[K";
inline constexpr std::string_view kAnsiResetColours = "\033[0m";
// Rows 1..25 alone scroll up one, however tall the terminal is.
inline constexpr std::string_view kAnsiScrollScreenUp = "\033[1;25r\033[25;1H\033D\033[r";

void TerminalClearScreen(TerminalRenderState& state, ConsoleOutput& out);
void TerminalClearToEndOfLine(TerminalRenderState& state, int row, ConsoleOutput& out);
void TerminalMoveCursor(TerminalRenderState& state, int column, int row, ConsoleOutput& out);
void TerminalSetForeground(TerminalRenderState& state, int colour, ConsoleOutput& out);
// One character at the cursor, as its UTF-8 glyph; control bytes never go out raw.
void TerminalPutChar(TerminalRenderState& state, int row, unsigned char ch, ConsoleOutput& out);
// A line end closes the row: it counts as written even when empty.
void TerminalRowEnded(TerminalRenderState& state, int row);
// The cursor went on to column 1 of row, after a wrap or a line end; scrolled when the
// screen moved up to make room.
void TerminalNextRow(TerminalRenderState& state, int row, bool scrolled, ConsoleOutput& out);
// The cursor below the last row written and the colours reset, so the shell prompt does
// not land inside the screen. Async-signal-safe.
void TerminalFinish(const TerminalRenderState& state, int column, ConsoleOutput& out);

}  // namespace tolvex
