// The log renderer: the plain UTF-8 lines the console puts out when stdout is not a live
// screen of 80 x 25.

#include <gtest/gtest.h>

#include <string>

#include "console/console_capture.h"
#include "driver/startup.h"
#include "console/status_console.h"

namespace tolvex {
namespace {

using testing::ConsoleCapture;
using testing::Step;

// Each test gets a new fixture object, so it starts with a blank console in log mode and an empty
// file.
class ConsoleLog : public ::testing::Test {
 protected:
  ConsoleCapture capture_{ConsoleMode::kLog};
};

TEST_F(ConsoleLog, ARunWithOneRequestLogsItsStepsAndTheFinalStatusOfEachPhase) {
  testing::PlayOneRequestRun();
  FinishConsole();
  // The row of the file name appears twice: EndLine logs the bare label, and leaving the row after
  // README.TXT is filled in logs it again, whole. The last "Current Message:" was still pending
  // and comes from FinishConsole.
  EXPECT_EQ(capture_.All(),
            "Tolvex v2.21\n"
            "\n"
            " ■ SETUP.FD read correctly\n"
            "Current Message: 12.MSG\n"
            " ■ Request Message Parsed correctly\n"
            " ■ CONFIG.RA and FILES.RA read successfully\n"
            "Current User: Ann Smith\n"
            " ■ Password match for Ann Smith using Security 100\n"
            "\n"
            " Current File:\n"
            " Current File:      README.TXT\n"
            " Current File Area: Utilities\n"
            " ■ Writing FileAttach Message to Ann Smith ... Done!\n"
            "Current Message:\n");
}

TEST_F(ConsoleLog, AValueRewrittenInPlaceIsTransientAndOnlyTheLastOneIsLogged) {
  MoveCursor(1, kStatusLine);
  WriteText("Current Message: ");
  // The texts do not shrink, so each covers the one before without a clear: "1.MSG" takes columns
  // 18 to 22, "30.MSG" columns 18 to 23.
  for (const char* number : {"1", "2", "30"}) {
    MoveCursor(18, kStatusLine);
    WriteText(number);
    WriteText(".MSG");
  }
  EXPECT_EQ(capture_.Take(), "");  // nothing while the row is still being written
  MoveCursor(1, 5);
  EXPECT_EQ(capture_.Take(), "Current Message: 30.MSG\n");
}

TEST_F(ConsoleLog, EveryLineEndPutsOutItsRowEvenWhenEmpty) {
  EndLine();
  WriteText("a  ");
  EndLine();
  EndLine();
  // Leaving the untouched row 4 adds nothing; the last newline belongs to the EndLine on row 10.
  MoveCursor(1, 10);
  EndLine();
  EXPECT_EQ(capture_.All(), "\na\n\n\n");
}

TEST_F(ConsoleLog, LeavingAnUntouchedOrBlankRowPutsOutNothing) {
  WriteText("logged");
  EndLine();
  MoveCursor(1, 1);  // back to the logged row, and away again unchanged
  MoveCursor(1, 5);
  WriteText("   ");  // touched, but blank
  MoveCursor(1, 6);
  ClearToEndOfLine();
  MoveCursor(1, 7);
  FinishConsole();
  EXPECT_EQ(capture_.All(), "logged\n");
}

TEST_F(ConsoleLog, ARowRevisitedAndChangedIsLoggedWholeWhenLeft) {
  WriteText(" Label:");
  EndLine();
  MoveCursor(21, 1);
  WriteText("VALUE");
  MoveCursor(30, 1);  // a move along the same row keeps it pending
  WriteText("!");
  EXPECT_EQ(capture_.Take(), " Label:\n");
  MoveCursor(1, 2);
  // The row is logged from its screen cells, not from the pieces written, so the untouched columns
  // 8 to 20 and 26 to 29 come out as blanks.
  EXPECT_EQ(capture_.Take(), " Label:             VALUE    !\n");
}

TEST_F(ConsoleLog, AClearFromColumn1LogsTheRowFirstAClearFurtherOnDoesNot) {
  MoveCursor(1, kStatusLine);
  WriteText("Current User: Ann");
  // The label fills columns 1 to 14, so this clear wipes just the name and the row stays pending.
  MoveCursor(15, kStatusLine);
  ClearToEndOfLine();
  WriteText("Bob");
  EXPECT_EQ(capture_.Take(), "");
  MoveCursor(1, kStatusLine);
  ClearToEndOfLine();
  EXPECT_EQ(capture_.Take(), "Current User: Bob\n");
  ClearToEndOfLine();  // the row is blank now and was just logged
  EXPECT_EQ(capture_.Take(), "");
}

TEST_F(ConsoleLog, AWrapLogsTheFullRowAndGoesOnWithTheRest) {
  // The 80th x completes row 1, which is logged at once; "tail" waits on row 2 for its line end.
  WriteText(std::string(80, 'x') + "tail");
  EXPECT_EQ(capture_.Take(), std::string(80, 'x') + "\n");
  EndLine();
  EXPECT_EQ(capture_.Take(), "tail\n");
}

TEST_F(ConsoleLog, ScrollingLogsRow25BeforeItMovesUp) {
  MoveCursor(1, 25);
  WriteText("bottom");
  EndLine();
  WriteText("after scroll");
  MoveCursor(78, 25);
  WriteText("abcd");  // wraps past row 25 again
  FinishConsole();
  // "after scroll" fills columns 1 to 12 of the new row 25 and 65 blanks reach column 77, so "abc"
  // ends in column 80. That wrap logs the row and scrolls, and "d" is left for FinishConsole.
  EXPECT_EQ(capture_.All(), "bottom\nafter scroll" + std::string(65, ' ') + "abc\nd\n");
}

TEST_F(ConsoleLog, ClearScreenLogsThePendingRowBeforeWipingIt) {
  WriteText("before the clear");
  ClearScreen();
  FinishConsole();
  EXPECT_EQ(capture_.All(), "before the clear\n");
}

TEST_F(ConsoleLog, ControlBytesInTextAppearAsTheirGlyphsAndNeverRaw) {
  // The length is passed because a NUL in the middle would end a plain C string. The NUL shows as
  // a blank, and 0xFE as the ■ of code page 437.
  WriteText(std::string("A\aB\x1b[31m\n\r\b\x7f\x00Z\xFE", 15));
  EndLine();
  std::string log = capture_.All();
  EXPECT_EQ(log, "A•B←[31m◙♪◘⌂ Z■\n");
  // Stops short of the last byte, the newline that the log itself adds.
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(log[i]);
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "raw control byte at " << i;
  }
}

TEST_F(ConsoleLog, TheBellGoesOutAtOnceAheadOfThePendingRow) {
  WriteText("abc");
  WriteBell();
  // The bell overtakes "abc", which was written first but stays pending until its row ends.
  EXPECT_EQ(capture_.Take(), "\a");
  EndLine();
  EXPECT_EQ(capture_.Take(), "abc\n");
}

TEST_F(ConsoleLog, TheEndOfTheRunLogsThePendingRowOnce) {
  struct Case {
    const char* name;
    void (*first)();
    void (*second)();
  };
  for (Case c : {Case{"finish twice", FinishConsole, FinishConsole},
                 Case{"emergency after finish", FinishConsole, ConsoleEmergencyFinish},
                 Case{"emergency twice", ConsoleEmergencyFinish, ConsoleEmergencyFinish}}) {
    SCOPED_TRACE(c.name);
    // Starts the console again on a file of its own, so no case sees the pending row or the output
    // of the one before.
    ConsoleCapture capture(ConsoleMode::kLog);
    MoveCursor(1, kStatusLine);
    WriteText("Current Message: 12.MSG   ");
    c.first();
    c.second();
    EXPECT_EQ(capture.All(), "Current Message: 12.MSG\n");
  }
}

TEST_F(ConsoleLog, WritingAfterTheEndOfTheRunIsLoggedByTheNextEnd) {
  WriteText("one");
  FinishConsole();
  // Row 1 was logged by FinishConsole and has not changed since, so leaving it does not log it
  // twice.
  MoveCursor(1, 2);
  WriteText("two");
  ConsoleEmergencyFinish();
  EXPECT_EQ(capture_.All(), "one\ntwo\n");
}

TEST(ConsoleSilent, PutsOutNothingAtAll) {
  ConsoleCapture capture(ConsoleMode::kSilent);
  ShowUsage();
  testing::PlayOneRequestRun();
  EXPECT_EQ(ScreenRowText(kStatusLine), "Current Message:");  // the model still follows
  // From column 18 of row 23 the text fills 63 cells there, 80 on row 24 and 57 on row 25, so it
  // crosses two wraps that a log would have put out.
  WriteText(std::string(200, 'x'));
  WriteBell();
  FinishConsole();
  ConsoleEmergencyFinish();
  EXPECT_EQ(capture.All(), "");
}

}  // namespace
}  // namespace tolvex
