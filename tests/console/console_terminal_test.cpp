// The terminal renderer: the control sequences and UTF-8 the console sends to a live
// terminal, and what it shares byte for byte with the log.

#include <gtest/gtest.h>

#include <string>

#include "console/console_capture.h"
#include "driver/startup.h"
#include "console/status_console.h"
#include "support/usage_screen.h"

namespace tolvex {
namespace {

using testing::ConsoleCapture;
using testing::Step;

// Limits scrolling to rows 1 to 25, goes to the bottom one, moves the region up a line and lifts
// the limit, so a taller terminal keeps its lower rows. The escapes are octal because in "\x1bD"
// the D would be read as another hex digit.
const std::string kScrollUp = "\033[1;25r\033[25;1H\033D\033[r";

// Unlike the log, this mode sends its bytes as each operation happens, so the tests can call Take
// after every step to see what that step alone sent.
class ConsoleTerminal : public ::testing::Test {
 protected:
  ConsoleCapture capture_{ConsoleMode::kTerminal};
};

TEST_F(ConsoleTerminal, ForegroundColoursUseTheSixteenColourPalette) {
  // The PC's numbers: black, blue, green, cyan, red, magenta, brown, light grey, then the
  // bright forms, light cyan 11, light red 12 and yellow 14 among them.
  const char* sequences[16] = {"\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
                               "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m",
                               "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
                               "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m"};
  // PC and ANSI numbers swap red and blue: colour 1 is blue and sends 34, colour 4 is red and
  // sends 31. Colours 8 to 15 repeat the order from 90 upwards.
  for (int colour = 0; colour < 16; ++colour) {
    SetForeground(colour);
    EXPECT_EQ(capture_.Take(), sequences[colour]) << colour;
  }
  SetForeground(16);
  EXPECT_EQ(capture_.Take(), "");
}

TEST_F(ConsoleTerminal, ScreenOperationsSendTheirSequencesAtOnce) {
  ClearScreen();
  EXPECT_EQ(capture_.Take(), "\x1b[2J\x1b[H");
  MoveCursor(18, 23);
  EXPECT_EQ(capture_.Take(), "\x1b[23;18H");
  WriteText("12");
  EXPECT_EQ(capture_.Take(), "12");
  ClearToEndOfLine();
  EXPECT_EQ(capture_.Take(), "\x1b[K");
  // Column 81 is off the screen, so nothing is sent and the cursor stays on row 23, as the EndLine
  // below shows by going to row 24.
  MoveCursor(81, 23);
  EXPECT_EQ(capture_.Take(), "");
  EndLine();
  EXPECT_EQ(capture_.Take(), "\x1b[24;1H");
  WriteBell();
  EXPECT_EQ(capture_.Take(), "\a");
}

TEST_F(ConsoleTerminal, TextIsSentAsUtf8AndControlBytesAsTheirGlyphs) {
  ClearScreen();
  capture_.Take();
  // 0x9B can itself open a control sequence on a terminal that reads eight-bit controls; it goes
  // out as the UTF-8 form of ¢ instead. The length of 13 keeps the NUL in the text.
  WriteText(std::string("\xFE \x1b[2J\x07\x0d\x0a\x00\x7f\x9b\xB3", 13));
  EXPECT_EQ(capture_.Take(), "■ ←[2J•♪◙ ⌂¢│");
}

TEST_F(ConsoleTerminal, NoColourIsSentOrResetBeforeTheFirstSetForeground) {
  ClearScreen();
  WriteText("in the terminal's colours");
  FinishConsole();
  std::string bytes = capture_.All();
  // No colour was set, so no reset follows the final line end.
  EXPECT_EQ(bytes, "\x1b[2J\x1b[Hin the terminal's colours\x1b[1;1H\r\n");
}

TEST_F(ConsoleTerminal, AWrapAddressesColumn1OfTheNextRow) {
  ClearScreen();
  MoveCursor(79, 4);
  capture_.Take();
  WriteText("ABC");
  // The wrap is sent as an address because terminals differ here: one of 80 columns may hold its
  // cursor at the edge, and a wider one would carry on along row 4.
  EXPECT_EQ(capture_.Take(), "AB\x1b[5;1HC");
}

TEST_F(ConsoleTerminal, ScrollingMovesOnlyRows1To25AndReaddressesTheCursor) {
  ClearScreen();
  MoveCursor(80, 25);
  capture_.Take();
  WriteText("AB");
  // "A" fills the last cell, which scrolls at once. Setting and lifting the scroll limits moves
  // the terminal's cursor, so column 1 of row 25 is addressed again before "B".
  EXPECT_EQ(capture_.Take(), "A" + kScrollUp + "\x1b[25;1HB");
  EndLine();
  EXPECT_EQ(capture_.Take(), kScrollUp + "\x1b[25;1H");
}

TEST_F(ConsoleTerminal, ARunStartsWithTheClearTheBannerAndTheStatusLine) {
  testing::PlayOneRequestRun();
  std::string bytes = capture_.All();
  std::string start =
      "\x1b[2J\x1b[H"
      "\x1b[96mTolvex v2.21\x1b[2;1H\x1b[3;1H"
      "\x1b[37m ■ SETUP.FD read correctly\x1b[4;1H"
      "\x1b[23;1HCurrent Message: "
      "\x1b[23;18H\x1b[93m12.MSG"
      "\x1b[37m\x1b[5;1H ■ Request Message Parsed correctly\x1b[6;1H";
  // Compares just the opening bytes; the rest of the run is left to the screen model's tests.
  EXPECT_EQ(bytes.substr(0, start.size()), start);
}

TEST_F(ConsoleTerminal, TheEndOfTheRunPutsTheCursorBelowTheLastRowWrittenAndResetsColours) {
  testing::PlayOneRequestRun();
  capture_.Take();
  FinishConsole();
  // Row 23 is the last one written, so the line end after it leaves the cursor on row 24, clear of
  // the status line. The colour reset is sent because the run had set colours.
  EXPECT_EQ(capture_.Take(), "\x1b[23;1H\r\n\x1b[0m");
  FinishConsole();
  ConsoleEmergencyFinish();
  EXPECT_EQ(capture_.Take(), "");
}

TEST_F(ConsoleTerminal, AnEmergencyEndMidStatusLineLeavesTheNextLineFree) {
  ClearScreen();
  SetForeground(7);
  WriteText(Step("SETUP.FD read correctly"));
  EndLine();
  MoveCursor(1, kStatusLine);
  WriteText("Current Message: ");
  MoveCursor(18, kStatusLine);
  SetForeground(14);
  WriteText("12");
  capture_.Take();
  ConsoleEmergencyFinish();
  // The cursor stood behind "12" in the middle of row 23; the end is the same as after a normal
  // finish.
  EXPECT_EQ(capture_.Take(), "\x1b[23;1H\r\n\x1b[0m");
}

TEST_F(ConsoleTerminal, TheLastRowWrittenFollowsAScroll) {
  ClearScreen();
  MoveCursor(1, 25);
  WriteText("x");
  EndLine();  // row 25 moves up to 24; the new row 25 holds nothing yet
  capture_.Take();
  FinishConsole();
  // The "x" was written on row 25 but now stands on row 24, so the record of the last row written
  // has to move with the scroll.
  EXPECT_EQ(capture_.Take(), "\x1b[24;1H\r\n");
}

TEST_F(ConsoleTerminal, BeforeAnyClearOrMoveTextFlowsAtTheTerminalsCursor) {
  WriteText("first");
  EndLine();
  WriteText(std::string(80, 'w') + "rap");
  ClearToEndOfLine();
  FinishConsole();
  // Until a clear or a move, the console does not know where the terminal's cursor is, so line
  // ends and wraps go out as plain newlines, not as addresses. The last newline closes the
  // unfinished "rap".
  EXPECT_EQ(capture_.All(), "first\n" + std::string(80, 'w') + "\nrap\x1b[K\n");
}

// The usage screen is written before any clear, so on a terminal it must come out just as
// in the log: a live screen and a redirected one show the same text.
class ConsoleBothModes : public ::testing::TestWithParam<ConsoleMode> {};

// FinishConsole adds nothing visible of its own that differs between the modes, so one expected
// text serves both.
TEST_P(ConsoleBothModes, TheUsageScreenIsTheSameBytes) {
  ConsoleCapture capture(GetParam());
  ShowUsage();
  FinishConsole();
  EXPECT_EQ(capture.All(), testing::kUsageScreenBytes);
}

TEST_P(ConsoleBothModes, UnfinishedTextBeforeAnyClearEndsOnALineOfItsOwn) {
  ConsoleCapture capture(GetParam());
  WriteText("no line end  ");
  ConsoleEmergencyFinish();
  std::string bytes = capture.All();
  ASSERT_FALSE(bytes.empty());
  // The log drops the two trailing blanks, so the checks keep to what both modes must share: a
  // closing newline and no escape sequence.
  EXPECT_EQ(bytes.back(), '\n');
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LogAndTerminal, ConsoleBothModes,
                         ::testing::Values(ConsoleMode::kLog, ConsoleMode::kTerminal),
                         [](const auto& info) {
                           // GoogleTest puts this text into the test's name, where letters, digits
                           // and underscores are accepted.
                           return info.param == ConsoleMode::kLog ? "Log" : "Terminal";
                         });

}  // namespace
}  // namespace tolvex
