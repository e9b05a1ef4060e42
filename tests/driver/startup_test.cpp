/*
 * Checks how the command line and the TASK variable become the run's settings, and what the usage
 * screen shows. The settings are worked out from a table, one call for each row; the screen is
 * read back from the console after a reset.
 */
#include <gtest/gtest.h>

#include "driver/startup.h"
#include "console/status_console.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

struct SettingsCase {
  std::vector<std::string> args;
  const char* task;  // nullptr: TASK unset
  std::int32_t security;
  bool commercial;
  const char* suffix;
};

// The level is a signed 32-bit number, with $ for hexadecimal: $20 gives 32. Text that does not
// convert whole, such as 100x, or a value one past the largest, gives 0 and not a part or wrapped
// number.
TEST(SettleRunSettingsTest, ReadsLevelMailerEditionAndTask) {
  const SettingsCase cases[] = {
      {{"100", "N"}, "7", 100, false, "0"},          // TASK counts only for the commercial edition
      {{"100", "Y"}, nullptr, 100, true, "0"},
      {{"100", "Y"}, "", 100, true, "0"},
      {{"100", "y"}, "12", 100, true, "12"},
      {{"100", "Y"}, " b ", 100, true, " b "},       // taken as it stands
      {{"100", "Yes"}, "12", 100, false, "0"},
      {{"+25", "N"}, nullptr, 25, false, "0"},
      {{"-5", "N"}, nullptr, -5, false, "0"},
      {{"$20", "N"}, nullptr, 32, false, "0"},
      {{"2147483647", "N"}, nullptr, 2147483647, false, "0"},
      {{"-2147483648", "N"}, nullptr, INT32_MIN, false, "0"},
      {{"2147483648", "N"}, nullptr, 0, false, "0"},
      {{"100x", "N"}, nullptr, 0, false, "0"},
      {{"", "N", "C:\\MAIL", "ignored"}, nullptr, 0, false, "0"},
  };
  for (const SettingsCase& c : cases) {
    // Must be set before SettleRunSettings, which reads TASK.
    testing::ScopedEnv task("TASK", c.task);
    RunSettings settings = SettleRunSettings(c.args);
    std::string label = c.args[0] + " " + c.args[1];
    EXPECT_EQ(settings.DefaultSecurity, c.security) << label;
    EXPECT_EQ(settings.CommercialMailer, c.commercial) << label;
    EXPECT_EQ(settings.TaskSuffix.View(), c.suffix) << label;
  }
  // The path keeps its closing backslash, and the argument after it changes nothing.
  EXPECT_EQ(SettleRunSettings({"1", "N", "C:\\MAIL\\", "x"}).NetmailArgument.View(), "C:\\MAIL\\");
}

TEST(ShowUsageTest, WritesTheUsageLinesInTheStartingColours) {
  // Rows and the cursor are checked by absolute position, so the screen must start empty.
  ResetConsoleForTest();
  ShowUsage();
  EXPECT_EQ(ScreenRowText(1), "");
  EXPECT_EQ(ScreenRowText(2), "RemoteAccess FDB F'Req Interface");
  // As many stars as the title above has characters.
  EXPECT_EQ(ScreenRowText(3), std::string(32, '*'));
  EXPECT_EQ(ScreenRowText(7), "     TOLVEX <user access level to use> <Y> | <N> <path to netmail if non FD>");
  EXPECT_EQ(ScreenRowText(11), "      Y | N denotes FD Commercial.");
  EXPECT_EQ(ScreenAt(1, 2).colour, kTerminalColour);
  EXPECT_EQ(CursorRow(), 13);
}

}  // namespace
}  // namespace tolvex
