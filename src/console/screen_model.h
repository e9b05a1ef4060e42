#pragma once
// The console's screen as plain data: 80 x 25 cells, the cursor, the current colour, and
// per row whether it was written or cleared since it last went to the log.

#include "console/status_console.h"

namespace tolvex {

struct ScreenModel {
  ScreenCell cells[kScreenRows][kScreenColumns] = {};
  bool row_touched[kScreenRows] = {};
  int column = 1;  // the cursor, from 1
  int row = 1;
  int colour = kTerminalColour;
};

inline ScreenCell& CellAt(ScreenModel& screen, int column, int row) {
  return screen.cells[row - 1][column - 1];
}
inline const ScreenCell& CellAt(const ScreenModel& screen, int column, int row) {
  return screen.cells[row - 1][column - 1];
}

// Blanks in the current colour from from_column to column 80; the row counts as touched.
void BlankRowFrom(ScreenModel& screen, int row, int from_column);

// Rows 2..25 move up one; row 25 comes in blank in the current colour. The cursor stays.
void ScrollScreenUp(ScreenModel& screen);

// The number of cells up to the last one that is not a blank.
int RowTextLength(const ScreenModel& screen, int row);

}  // namespace tolvex
