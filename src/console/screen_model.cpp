/*
 * Edits the cell grid and keeps row_touched in step with it, since the log decides from those
 * marks whether a row is pending.
 */
#include "console/screen_model.h"

namespace tolvex {

void BlankRowFrom(ScreenModel& screen, int row, int from_column) {
  for (int column = from_column; column <= kScreenColumns; ++column) {
    CellAt(screen, column, row) = ScreenCell{' ', screen.colour};
  }
  screen.row_touched[row - 1] = true;
}

void ScrollScreenUp(ScreenModel& screen) {
  for (int row = 1; row < kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      CellAt(screen, column, row) = CellAt(screen, column, row + 1);
    }
    // The mark moves with its row's text, so a row still pending before the scroll stays pending
    // in its new place.
    screen.row_touched[row - 1] = screen.row_touched[row];
  }
  BlankRowFrom(screen, kScreenRows, 1);
}

int RowTextLength(const ScreenModel& screen, int row) {
  int length = kScreenColumns;
  while (length > 0 && CellAt(screen, length, row).ch == ' ') --length;
  return length;
}

}  // namespace tolvex
