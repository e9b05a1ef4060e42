/*
 * Starts the built program in a World of its own for each test and compares its exit status,
 * stdout and stderr with the exact bytes or phrases expected. A test first changes what the start
 * depends on, namely the arguments, SETUP.FD or the environment, and then runs. The cases cover a
 * start refused, a normal start, and SETUP.FD missing, cut short or made unreadable by a fault
 * rule.
 */
#include <gtest/gtest.h>

#include "support/usage_screen.h"
#include "support/world.h"

namespace tolvex {
namespace {

using testing::World;

TEST(StartupEndToEndTest, TooFewArgumentsShowTheUsageScreenAndTouchNothing) {
  World world;
  // Planted before the runs, so that the check after the loop can tell whether a refused start
  // went on to its working files.
  world.dir().Write("work/TEMP0.$$$", "left over");
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{}, "tolvex: no arguments: the level and Y or N are needed (tolvex 10 N)\n"},
      {{"100"},
       "tolvex: one argument: Y or N (whether the mailer is FD's commercial edition) is needed after the level "
       "(tolvex 10 N)\n"},
  };
  for (const auto& c : cases) {
    testing::ProgramResult result = world.Run(c.args);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, testing::kUsageScreenBytes);
    EXPECT_EQ(result.err, c.err);  // the usage screen, and one line on what was wrong
  }
  EXPECT_TRUE(testing::FileExists(world.dir().Path("work/TEMP0.$$$")));
}

TEST(StartupEndToEndTest, TwoArgumentsShowTheBannerAndRun) {
  World world;
  testing::ProgramResult result = world.Run({"100", "N"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Tolvex v2.21\n"
            "\n"
            " \xE2\x96\xA0 SETUP.FD read correctly\n"
            "Current Message:\n");
}

TEST(StartupEndToEndTest, WithoutSetupTheThirdArgumentNamesTheNetmailFolder) {
  World world;
  // FD points at a folder without SETUP.FD, so the third argument has to supply the netmail path.
  testing::ProgramResult result = world.Run({"100", "N", "C:\\FD\\MAIL\\"}, {{"FD", "C:\\NOWHERE"}});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Tolvex v2.21\n"
            "\n"
            " \xE2\x96\xA0 SETUP.FD not found ... using netmail path given\n"
            "Current Message:\n");
}

// SETUP.FD is one record of 14699 bytes: a byte less is a part record, which ends the run.
TEST(StartupEndToEndTest, ASetupShortOfARecordEndsTheRunWith100) {
  World world;
  const std::string setup = world.C("fd/setup.fd");
  world.dir().Write("c/fd/setup.fd", testing::ReadFileBytes(setup).substr(0, 14698));
  testing::ProgramResult result = world.Run({"100", "N"});
  EXPECT_EQ(result.exit_status, 100) << result.out;
  // The address after "at" is left out of the match; only the number is checked.
  EXPECT_NE(result.out.find("Runtime error 100 at "), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("read C:\\FD\\SETUP.FD"), std::string::npos) << result.err;
}

// Only the test build of the program listens to fault rules; the shipped one has no hooks.
TEST(StartupEndToEndTest, TheShippedProgramIgnoresFaultRules) {
  World world;
  // Operation, file, which occurrence, error: the first open of setup.fd fails with EACCES.
  std::map<std::string, std::string> env = {{"TOLVEX_FAULTS", "open:setup.fd:1:EACCES"}};
  testing::ProgramResult shipped = world.Run({"100", "N"}, env);
  EXPECT_EQ(shipped.exit_status, 0);
  EXPECT_NE(shipped.out.find("SETUP.FD read correctly"), std::string::npos) << shipped.out;
  // The last argument picks the build with hooks. Status 0 is still right, since a SETUP.FD that
  // cannot be opened is tolerated.
  testing::ProgramResult hooked = world.Run({"100", "N"}, env, true);
  EXPECT_EQ(hooked.exit_status, 0);
  EXPECT_NE(hooked.out.find("SETUP.FD not found"), std::string::npos) << hooked.out;
}

}  // namespace
}  // namespace tolvex
