/*
 * Checks the netmail scan against a temporary folder that stands in for drive C. The fixture hands
 * the scan its paths and settings through process-wide setters and resets the console. Each scan
 * is then judged by what it leaves on the status line and on disk. The remaining tests ask the
 * scan's helpers directly: which headers count as a request, and which folder entries signal
 * renumbering.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "mailer/mailer_paths.h"
#include "driver/netmail_scan.h"
#include "mailer/renumber_semaphore.h"
#include "driver/startup.h"
#include "request/request_extraction.h"
#include "console/status_console.h"
#include "platform/fault_hooks.h"
#include "support/world.h"

namespace tolvex {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

// The name must match over its whole length, case aside: one blank before or after it, or one
// letter more, already makes it someone else's message.
TEST(IsRequestTest, NeedsBothBitsClearAndExactlyTolvexInAnyCase) {
  struct Case {
    const char* to;
    std::uint16_t attribute;
    bool request;
  } cases[] = {
      {"TOLVEX", 0, true},
      {"Tolvex", 0, true},
      {"tolvex", kAttrLocal | kAttrFileAttached | 0x0001, true},  // other bits do not matter
      {"TOLVEX", kAttrReceived, false},
      {"TOLVEX", kAttrInTransit, false},
      {"TOLVEX ", 0, false},
      {" TOLVEX", 0, false},
      {"TOLVEXX", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    MsgHeader header;
    header.ToUserName.Assign(c.to);
    header.Attribute = c.attribute;
    EXPECT_EQ(IsRequest(header), c.request) << "'" << c.to << "' " << c.attribute;
  }
}

class ScanTest : public ::testing::Test {
 protected:
  // All of this has to stand before ScanNetmail runs, since the scan takes no arguments. C:\NOSEMA
  // is never created, so no entry there can signal renumbering and hold a scan up.
  void SetUp() override {
    dir_.MakeFolder("c/mail");
    dir_.MakeFolder("work");
    cwd_.emplace(dir_.Path("work"));
    SetPathsForTest({Text255("C:\\FD"), Text255("C:\\MAIL"), Text255("C:\\NOSEMA")});
    SetSettingsForTest(RunSettings{});
    ResetConsoleForTest();
    SetForeground(7);  // as start-up leaves it
  }
  // A rule may hold references to a test's local variables, so it must not outlive the test.
  void TearDown() override { platform::ClearFaultRules(); }

  // The message is addressed to Sysop, so IsRequest refuses it and the scan has to leave the file
  // alone.
  void WriteOrdinary(const std::string& name) {
    dir_.Write("c/mail/" + name, testing::MessageBytes(testing::RequestHeader("Ann", "Sysop", "hi"), "text\r"));
  }

  TempDir dir_;
  // Declared after dir_ because its initialiser calls dir_.Path.
  ScopedEnv drive_{"TOLVEX_DRIVE_C", dir_.Path("c").c_str()};
  // Optional because the work folder exists only once SetUp has made it.
  std::optional<ScopedCwd> cwd_;
};

TEST_F(ScanTest, VisitsMessagesInAscendingOrderAndShowsEachNumber) {
  for (const char* name : {"5.MSG", "1.MSG", "2.msg", "NOTES.MSG"}) WriteOrdinary(name);
  std::vector<std::string> opened;
  platform::AddFaultRule({platform::FaultOp::kOpen, "*.MSG", 0, 0, false, [&] {
                            // The order of reads: the rule fires before every open of a message.
                            opened.push_back(ScreenRowText(kStatusLine));
                          }});
  ScanNetmail();
  // NOTES.MSG has no number for a name and is not opened; 2.msg is, despite its small letters.
  EXPECT_EQ(opened.size(), 3u);
  // Before each read the status line still shows the number before it.
  EXPECT_EQ(opened, (std::vector<std::string>{"Current Message:", "Current Message: 1.MSG",
                                               "Current Message: 2.MSG"}));
  EXPECT_EQ(ScreenRowText(kStatusLine), "Current Message: 5.MSG");
  EXPECT_EQ(ScreenAt(1, kStatusLine).colour, 7);
  // "Current Message:" fills columns 1 to 16 and column 17 is blank, so 5.MSG takes 18 to 22: both
  // ends of the name are checked for the highlight.
  EXPECT_EQ(ScreenAt(18, kStatusLine).colour, 14);
  EXPECT_EQ(ScreenAt(22, kStatusLine).colour, 14);
  EXPECT_EQ(testing::ListFolder(dir_.Path("c/mail")).size(), 4u);  // nothing touched
}

TEST_F(ScanTest, TheLeftOverRequestListGoesEvenWhenTheFolderIsEmptyOrMissing) {
  for (const char* folder : {"C:\\MAIL", "C:\\NONE"}) {
    dir_.Write("work/TEMP0.$$$", "left over");
    SetPathsForTest({Text255("C:\\FD"), Text255::Cut(folder), Text255("")});
    // Clears the last round's status line, so that the check below sees this scan's own.
    ResetConsoleForTest();
    ScanNetmail();
    EXPECT_FALSE(testing::FileExists(dir_.Path("work/TEMP0.$$$"))) << folder;
    EXPECT_EQ(ScreenRowText(kStatusLine), "Current Message:") << folder;
  }
}

TEST_F(ScanTest, TheTaskSuffixNamesTheRequestList) {
  RunSettings settings;
  settings.TaskSuffix = "12";
  SetSettingsForTest(settings);
  EXPECT_EQ(RequestListPath(settings.TaskSuffix).View(), "TEMP12.$$$");
  dir_.Write("work/TEMP12.$$$", "");
  // The list of suffix 0 must survive a scan that runs under suffix 12.
  dir_.Write("work/TEMP0.$$$", "");
  ScanNetmail();
  EXPECT_FALSE(testing::FileExists(dir_.Path("work/TEMP12.$$$")));
  EXPECT_TRUE(testing::FileExists(dir_.Path("work/TEMP0.$$$")));
}

TEST_F(ScanTest, RenumberingIsSignalledByAnyFdrenumEntry) {
  dir_.MakeFolder("c/sema");
  Text255 folder("C:\\SEMA");
  EXPECT_FALSE(RenumberInProgress(folder));
  EXPECT_FALSE(RenumberInProgress(Text255("C:\\MISSING")));
  struct Entry {
    const char* name;
    bool folder;
  } entries[] = {{"FDRENUM.ABC", false}, {"fdrenum", false}, {"FdRenum.$$$", false}, {"FDRENUM", true}};
  for (const Entry& e : entries) {
    std::string host = dir_.Path(std::string("c/sema/") + e.name);
    if (e.folder) {
      dir_.MakeFolder(std::string("c/sema/") + e.name);
    } else {
      dir_.Write(std::string("c/sema/") + e.name, "");
      testing::SetMode(host, 0444);  // read-only counts too
    }
    EXPECT_TRUE(RenumberInProgress(folder)) << e.name;
    // Each entry goes before the next is made, so every one has to signal by itself and none is
    // left for the last check.
    std::filesystem::remove(host);
  }
  // The name before the dot must be FDRENUM and no longer; a mere prefix does not count.
  dir_.Write("c/sema/FDRENUMX.ABC", "");
  EXPECT_FALSE(RenumberInProgress(folder));
}

}  // namespace
}  // namespace tolvex
