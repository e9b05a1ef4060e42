/*
 * Turns a row of cells into one UTF-8 log line and clears its touched mark, so
 * LogScreenRowIfPending skips the row until it changes again.
 */
#include "console/log_renderer.h"

#include "common/cp437.h"

namespace tolvex {

void LogScreenRow(ScreenModel& screen, int row, ConsoleOutput& out) {
  int length = RowTextLength(screen, row);
  for (int column = 1; column <= length; ++column) {
    out.Put(Cp437Glyph(CellAt(screen, column, row).ch));
  }
  out.Put("\n");
  screen.row_touched[row - 1] = false;
}

void LogScreenRowIfPending(ScreenModel& screen, int row, ConsoleOutput& out) {
  if (!screen.row_touched[row - 1]) return;
  // A blank row loses its mark without a line, so rows that were only cleared leave no empty
  // lines.
  if (RowTextLength(screen, row) == 0) {
    screen.row_touched[row - 1] = false;
    return;
  }
  LogScreenRow(screen, row, out);
}

}  // namespace tolvex
