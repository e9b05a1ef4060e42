#include <gtest/gtest.h>

#include <optional>

#include "mailer/mailer_paths.h"
#include "driver/netmail_scan.h"
#include "driver/startup.h"
#include "console/status_console.h"
#include "support/temp_dir.h"
#include "support/world.h"
#include "tools/board_writer.h"

namespace tolvex {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

// Two requests answered in one scan, as the status screen shows them: rows 5 to 9 belong to
// the request being answered and are not cleared in between, and a long name on row 8 runs
// on into row 9.
class RequestScreenTest : public ::testing::Test {
 protected:
  void Run(std::int32_t default_security, const std::vector<std::string>& bodies) {
    board::Board b;
    b.areas = {{"Utilities", "C:\\FILES", 0, {{"README.TXT", 100, 0, 0, "", "Read me", true}}}};
    b.users = {{"Ann Smith", "secret", 100}};
    b.messages.push_back({"1.MSG", testing::RequestHeader("Ann Smith", "Sysop", "x"), "hello\r"});
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      b.messages.push_back({std::to_string(i + 2) + ".MSG", testing::RequestHeader("Bob", "TOLVEX", "pw"), bodies[i] + '\0'});
    }
    std::string problem;
    ASSERT_TRUE(board::WriteBoard(b, dir_.Path("c"), &problem)) << problem;
    dir_.MakeFolder("work");
    cwd_.emplace(dir_.Path("work"));
    SetPathsForTest({Text255("C:\\FD"), Text255("C:\\FD\\MAIL"), Text255("C:\\FD")});
    RunSettings settings;
    settings.DefaultSecurity = default_security;
    SetSettingsForTest(settings);
    ResetConsoleForTest();
    SetForeground(7);
    ScanNetmail();
  }

  TempDir dir_;
  ScopedEnv drive_{"TOLVEX_DRIVE_C", dir_.Path("c").c_str()};
  ScopedEnv ra_{"RA", "C:\\RA"};
  std::optional<ScopedCwd> cwd_;
};

TEST_F(RequestScreenTest, ALongNameRunsOnAndTheRowsKeepWhatTheLastRequestLeft) {
  const std::string long_name = std::string(60, 'a') + std::string(40, 'b');
  // Level -1 searches no area, so nothing overwrites the run-on part of the first name.
  Run(-1, {long_name + "\r", "short.zip\r"});
  EXPECT_EQ(ScreenRowText(5), " \xFE Request Message Parsed correctly");
  EXPECT_EQ(ScreenRowText(6), " \xFE CONFIG.RA and FILES.RA read successfully");
  EXPECT_EQ(ScreenRowText(7), "");
  EXPECT_EQ(ScreenRowText(8), " Current File:      SHORT.ZIP");  // in capitals
  EXPECT_EQ(ScreenRowText(9), std::string(40, 'B'));             // left by the first request
  EXPECT_EQ(ScreenRowText(10), "");
  EXPECT_EQ(ScreenAt(21, 8).colour, 14);
  EXPECT_EQ(ScreenAt(2, 8).colour, 7);
}

TEST_F(RequestScreenTest, TheAreaLineOverwritesTheRunOnPartFromColumnTwo) {
  Run(0, {std::string(61, 'x') + "\r"});
  EXPECT_EQ(ScreenRowText(9), "XCurrent File Area: Utilities");
  EXPECT_EQ(ScreenAt(2, 9).colour, 7);
  EXPECT_EQ(ScreenAt(21, 9).colour, 14);
  // The reply went above the request's number, so the scan reached it and passed it over.
  EXPECT_EQ(ScreenRowText(kStatusLine), "Current Message: 3.MSG");
}

}  // namespace
}  // namespace tolvex
