// The screen model: where text lands, in which colour, and where the cursor goes.

#include "console/status_console.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "console/console_capture.h"

namespace tolvex {
namespace {

// The console is state shared by the whole process, so it is reset on both sides of each test. The
// reset also leaves it in silent mode, which keeps the tests' text off stdout.
class StatusConsoleModel : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsoleForTest(); }
  void TearDown() override { ResetConsoleForTest(); }

  // Puts a distinct text on every row, so a scroll shows which row went where.
  static void LabelEveryRow() {
    // Even "row 25" ends in column 6, far from the edge, so labelling the last row does not scroll
    // the screen.
    for (int row = 1; row <= kScreenRows; ++row) {
      MoveCursor(1, row);
      WriteText("row ");
      WriteNumber(row);
    }
  }
};

TEST_F(StatusConsoleModel, StartsBlankWithTheCursorTopLeftInTheTerminalsColour) {
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CurrentConsoleMode(), ConsoleMode::kSilent);
  for (int row : {1, 13, 25}) EXPECT_EQ(ScreenRowText(row), "");
  // A blank cell has a colour too: kTerminalColour stands there until SetForeground has chosen one
  // and the cell is written or cleared.
  EXPECT_EQ(ScreenAt(80, 25), (ScreenCell{' ', kTerminalColour}));
}

TEST_F(StatusConsoleModel, TextTakesTheColourCurrentWhenItIsWritten) {
  WriteText("ab");
  SetForeground(14);
  WriteText("cd");
  SetForeground(7);
  EXPECT_EQ(ScreenAt(1, 1), (ScreenCell{'a', kTerminalColour}));
  EXPECT_EQ(ScreenAt(2, 1), (ScreenCell{'b', kTerminalColour}));
  EXPECT_EQ(ScreenAt(3, 1), (ScreenCell{'c', 14}));
  EXPECT_EQ(ScreenAt(4, 1), (ScreenCell{'d', 14}));
  // Setting colour 7 does not touch this cell, although the cursor stands on it; colours reach the
  // screen with text or a clear.
  EXPECT_EQ(ScreenAt(5, 1), (ScreenCell{' ', kTerminalColour}));
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(StatusConsoleModel, ColoursOutsideTheSixteenAreIgnored) {
  SetForeground(12);
  // None of these may replace the 12 set before, at either end of the range or far outside it.
  for (int colour : {16, -1, 255, INT_MIN}) SetForeground(colour);
  WriteText("x");
  EXPECT_EQ(ScreenAt(1, 1).colour, 12);
}

TEST_F(StatusConsoleModel, TextWrapsAfterColumn80ToColumn1OfTheNextRow) {
  MoveCursor(79, 4);
  WriteText("ABCD");
  EXPECT_EQ(ScreenAt(79, 4).ch, 'A');
  EXPECT_EQ(ScreenAt(80, 4).ch, 'B');
  EXPECT_EQ(ScreenRowText(5), "CD");
  // "A" and "B" fill columns 79 and 80, "C" and "D" take columns 1 and 2 of row 5, so the cursor
  // waits in column 3.
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 5);
}

TEST_F(StatusConsoleModel, FillingColumn80MovesTheCursorOnAtOnce) {
  MoveCursor(78, 8);
  WriteText("xyz");
  // The cursor does not linger in column 80 until more text comes: after "z" it is already on row
  // 9, with nothing written there.
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 9);
  EXPECT_EQ(ScreenRowText(9), "");
}

TEST_F(StatusConsoleModel, TextPastRow25ScrollsTheWholeScreenUpOneRow) {
  LabelEveryRow();
  SetForeground(12);
  MoveCursor(79, 25);
  WriteText("ABC");
  EXPECT_EQ(ScreenRowText(1), "row 2");
  EXPECT_EQ(ScreenRowText(23), "row 24");
  // "AB" was written on row 25 and moved up with it. "row 25" takes 6 columns and 72 blanks
  // follow, which puts "AB" in columns 79 and 80.
  EXPECT_EQ(ScreenRowText(24), "row 25" + std::string(72, ' ') + "AB");
  EXPECT_EQ(ScreenRowText(25), "C");
  EXPECT_EQ(ScreenAt(2, 25), (ScreenCell{' ', 12}));  // the new row, blank in the colour
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(StatusConsoleModel, EndLineGoesToColumn1OfTheNextRow) {
  MoveCursor(30, 10);
  EndLine();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(ScreenRowText(10), "");
}

TEST_F(StatusConsoleModel, EndLineOnRow25ScrollsUp) {
  LabelEveryRow();
  EndLine();
  EXPECT_EQ(ScreenRowText(1), "row 2");
  EXPECT_EQ(ScreenRowText(24), "row 25");
  EXPECT_EQ(ScreenRowText(25), "");
  // The cursor stays on row 25, since it is the rows that move.
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(StatusConsoleModel, MoveCursorOutsideTheScreenIsIgnoredAndTextLandsWhereTheCursorWas) {
  struct Case {
    int column, row;
  };
  // One step past each edge, then both coordinates out at once. A bad coordinate must void the
  // whole move: with {81, 5} the cursor may not go to row 5 either.
  for (Case bad :
       {Case{0, 5}, Case{81, 5}, Case{10, 0}, Case{10, 26}, Case{-1, -1}, Case{81, 26}}) {
    ResetConsoleForTest();
    MoveCursor(7, 3);
    MoveCursor(bad.column, bad.row);
    WriteText("x");
    SCOPED_TRACE(::testing::Message() << bad.column << "," << bad.row);
    EXPECT_EQ(ScreenAt(7, 3).ch, 'x');
    EXPECT_EQ(CursorColumn(), 8);
    EXPECT_EQ(CursorRow(), 3);
  }
}

TEST_F(StatusConsoleModel, MoveCursorReachesEveryCorner) {
  struct Case {
    int column, row;
  };
  // Reaching column 80 of row 25 by a move does not wrap or scroll; that takes a character written
  // there.
  for (Case corner : {Case{1, 1}, Case{80, 1}, Case{1, 25}, Case{80, 25}}) {
    MoveCursor(corner.column, corner.row);
    EXPECT_EQ(CursorColumn(), corner.column);
    EXPECT_EQ(CursorRow(), corner.row);
  }
}

TEST_F(StatusConsoleModel, ClearToEndOfLineBlanksFromTheCursorInTheCurrentColourAndStays) {
  SetForeground(14);
  MoveCursor(1, 23);
  WriteText("Current User: Someone Long");
  MoveCursor(1, 24);
  WriteText("next row stays");
  // "Current User: " fills columns 1 to 14, so the clear starts right behind the label.
  MoveCursor(15, 23);
  SetForeground(7);
  ClearToEndOfLine();
  EXPECT_EQ(ScreenRowText(23), "Current User:");
  EXPECT_EQ(ScreenAt(13, 23), (ScreenCell{':', 14}));
  // The blank in column 14 belongs to the label and keeps its colour 14, while columns 15 to 80
  // take the current 7. The row's text cannot show this, because trailing blanks are trimmed from
  // it.
  EXPECT_EQ(ScreenAt(14, 23), (ScreenCell{' ', 14}));
  EXPECT_EQ(ScreenAt(15, 23), (ScreenCell{' ', 7}));
  EXPECT_EQ(ScreenAt(80, 23), (ScreenCell{' ', 7}));
  EXPECT_EQ(ScreenRowText(24), "next row stays");
  EXPECT_EQ(CursorColumn(), 15);
  EXPECT_EQ(CursorRow(), 23);
}

TEST_F(StatusConsoleModel, ClearToEndOfLineAtColumn80BlanksOnlyThatCell) {
  MoveCursor(79, 2);
  WriteText("ab");
  // Writing "b" into column 80 sent the cursor on to row 3, so it has to be brought back before
  // the clear.
  MoveCursor(80, 2);
  ClearToEndOfLine();
  EXPECT_EQ(ScreenRowText(2), std::string(78, ' ') + "a");
  EXPECT_EQ(CursorColumn(), 80);
}

TEST_F(StatusConsoleModel, ClearScreenBlanksEveryCellInTheCurrentColourAndHomesTheCursor) {
  LabelEveryRow();
  SetForeground(11);
  ClearScreen();
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(ScreenRowText(row), "");
  // The blanks carry colour 11, not the terminal's own, so a colour set before the clear covers
  // the whole screen.
  EXPECT_EQ(ScreenAt(1, 1), (ScreenCell{' ', 11}));
  EXPECT_EQ(ScreenAt(80, 25), (ScreenCell{' ', 11}));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(StatusConsoleModel, NumbersAreWrittenInDecimalWithoutPadding) {
  struct Case {
    long long n;
    const char* text;
  };
  // LLONG_MIN has no positive counterpart in long long, so a conversion that negates first would
  // overflow on it.
  for (Case c : {Case{0, "0"}, Case{7, "7"}, Case{100, "100"}, Case{-5, "-5"},
                 Case{2147483647, "2147483647"}, Case{-2147483648LL, "-2147483648"},
                 Case{LLONG_MAX, "9223372036854775807"}, Case{LLONG_MIN, "-9223372036854775808"}}) {
    ResetConsoleForTest();
    WriteNumber(c.n);
    EXPECT_EQ(ScreenRowText(1), c.text);
    // The sign takes a column as well: "-5" leaves the cursor in column 3.
    EXPECT_EQ(CursorColumn(), 1 + static_cast<int>(std::string(c.text).size()));
  }
}

TEST_F(StatusConsoleModel, TheBellChangesNoCellAndLeavesTheCursor) {
  WriteText("ab");
  WriteBell();
  EXPECT_EQ(ScreenRowText(1), "ab");
  // The bell takes no cell, so the cursor stays behind "ab". A 0x07 inside WriteText is different:
  // it is kept as a character and does move the cursor.
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(StatusConsoleModel, BytesAreKeptAsTheyAreControlBytesIncluded) {
  WriteText(std::string("\x07\x1b\xFE\x00z", 5));
  // The model holds the raw bytes, NUL included; turning them into glyphs is left to the
  // renderers. Each byte takes one cell, so five bytes put the cursor in column 6.
  EXPECT_EQ(ScreenRowText(1), std::string("\x07\x1b\xFE\x00z", 5));
  EXPECT_EQ(CursorColumn(), 6);
}

TEST_F(StatusConsoleModel, RowTextTrimsTrailingBlanksOnly) {
  WriteText("  a  b   ");
  EXPECT_EQ(ScreenRowText(1), "  a  b");
  // Rows and cells off the screen can be asked for: they give an empty text and a default cell.
  EXPECT_EQ(ScreenRowText(0), "");
  EXPECT_EQ(ScreenRowText(26), "");
  EXPECT_EQ(ScreenAt(0, 1), ScreenCell{});
  EXPECT_EQ(ScreenAt(81, 1), ScreenCell{});
}

TEST_F(StatusConsoleModel, ARequestRunLeavesTheScreenMapOfTheRun) {
  testing::PlayOneRequestRun();
  EXPECT_EQ(ScreenRowText(1), "Tolvex v2.21");
  EXPECT_EQ(ScreenAt(1, 1).colour, 11);
  EXPECT_EQ(ScreenRowText(2), "");
  EXPECT_EQ(ScreenRowText(3), " \xFE SETUP.FD read correctly");
  EXPECT_EQ(ScreenRowText(5), " \xFE Request Message Parsed correctly");
  EXPECT_EQ(ScreenRowText(6), " \xFE CONFIG.RA and FILES.RA read successfully");
  EXPECT_EQ(ScreenRowText(7), "");
  // The label ends in column 15 and the name starts in column 21, in line with the area name on
  // the row below.
  EXPECT_EQ(ScreenRowText(8), " Current File:      README.TXT");
  EXPECT_EQ(ScreenAt(2, 8).colour, 7);
  EXPECT_EQ(ScreenAt(21, 8).colour, 14);
  EXPECT_EQ(ScreenRowText(9), " Current File Area: Utilities");
  // "Current File Area: " runs from column 2 to 20, so its last blank still has colour 7 and the
  // value begins in column 21 with 14.
  EXPECT_EQ(ScreenAt(20, 9).colour, 7);
  EXPECT_EQ(ScreenAt(21, 9).colour, 14);
  EXPECT_EQ(ScreenRowText(23), "Current Message:");
  EXPECT_EQ(ScreenAt(1, 23).colour, 7);
  // EndLine carried the cursor to row 4, but nothing was written there; blank rows show that no
  // step of the run strays.
  for (int row : {4, 10, 22, 24, 25}) EXPECT_EQ(ScreenRowText(row), "") << row;
  // "Current Message: " has 17 characters, so the cursor waits in column 18, where the scan writes
  // its next number.
  EXPECT_EQ(CursorColumn(), 18);
  EXPECT_EQ(CursorRow(), kStatusLine);
}

}  // namespace
}  // namespace tolvex
