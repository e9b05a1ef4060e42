/*
 * Turns console operations into UTF-8 text and control sequences. Until a clear or a cursor move
 * sets addressing, output flows on from wherever the terminal's cursor stood and rows end in plain
 * newlines; after that, row changes use absolute addresses. While addressing is set, bottom_row
 * keeps the lowest row written, from which TerminalFinish leaves the cursor below the output.
 */
#include "console/terminal_renderer.h"

#include "common/cp437.h"

namespace tolvex {
namespace {

void PutCursorAddress(int column, int row, ConsoleOutput& out) {
  out.Put("\033[");
  out.PutDecimal(row);
  out.Put(";");
  out.PutDecimal(column);
  out.Put("H");
}

void NoteRowWritten(TerminalRenderState& state, int row) {
  if (state.addressing && row > state.bottom_row) state.bottom_row = row;
}

}  // namespace

void TerminalClearScreen(TerminalRenderState& state, ConsoleOutput& out) {
  state.addressing = true;
  state.bottom_row = 0;
  out.Put(kAnsiClearScreen);
}

void TerminalClearToEndOfLine(TerminalRenderState& state, int row, ConsoleOutput& out) {
  NoteRowWritten(state, row);
  out.Put(kAnsiClearToEndOfLine);
}

void TerminalMoveCursor(TerminalRenderState& state, int column, int row, ConsoleOutput& out) {
  state.addressing = true;
  PutCursorAddress(column, row, out);
}

void TerminalSetForeground(TerminalRenderState& state, int colour, ConsoleOutput& out) {
  // The PC numbers its colours blue, green, red from the low bit, ANSI red, green, blue;
  // 8..15 are the bright forms, SGR 90..97.
  static constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  state.colour_changed = true;
  out.Put("\033[");
  // Colour 1 gives 30 + 4 = 34, and colour 12 gives 90 + kAnsiOf[4] = 91.
  out.PutDecimal((colour < 8 ? 30 : 90) + kAnsiOf[colour & 7]);
  out.Put("m");
}

void TerminalPutChar(TerminalRenderState& state, int row, unsigned char ch, ConsoleOutput& out) {
  NoteRowWritten(state, row);
  out.Put(Cp437Glyph(ch));
}

void TerminalRowEnded(TerminalRenderState& state, int row) { NoteRowWritten(state, row); }

void TerminalNextRow(TerminalRenderState& state, int row, bool scrolled, ConsoleOutput& out) {
  if (!state.addressing) {
    out.Put("\n");
    return;
  }
  if (scrolled) {
    out.Put(kAnsiScrollScreenUp);
    // The text moved up with the screen, and so did the lowest row written.
    if (state.bottom_row > 0) --state.bottom_row;
  }
  PutCursorAddress(1, row, out);
}

void TerminalFinish(const TerminalRenderState& state, int column, ConsoleOutput& out) {
  if (!state.addressing) {
    // At column 1 the last line is already ended, and another newline would leave an empty one.
    if (column > 1) out.Put("\n");
  } else if (state.bottom_row == 0) {
    PutCursorAddress(1, 1, out);
  } else {
    PutCursorAddress(1, state.bottom_row, out);
    // If that row is the terminal's last, the newline scrolls the screen, which a cursor address
    // would not do.
    out.Put("\r\n");
  }
  if (state.colour_changed) out.Put(kAnsiResetColours);
}

}  // namespace tolvex
