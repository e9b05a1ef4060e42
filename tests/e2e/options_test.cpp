// Options that never start a run: the leading options are looked at up to the first
// argument that is none, and nothing is touched. A usage error adds its one stderr line.

#include <gtest/gtest.h>

#include "support/usage_screen.h"
#include "support/world.h"

namespace tolvex {
namespace {

using testing::World;

const std::string kUnknownBogus =
    "tolvex: unknown option --bogus (the options are --config FILE, --check, --srif FILE, --help and --version)\n";
const std::string kOneArgument =
    "tolvex: one argument: Y or N (whether the mailer is FD's commercial edition) is needed after the level "
    "(tolvex 10 N)\n";

// --help adds the options after the usage screen; a usage error shows the screen alone.
const std::string kHelpBytes = std::string(testing::kUsageScreenBytes) +
                               "Options, given before the arguments above:\n"
                               "  --config FILE  read the settings from FILE (else $TOLVEX_CONFIG); every key is in\n";

TEST(OptionsEndToEndTest, HelpVersionAndUnknownOptionsAnswerWithoutARun) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err = "";
  } cases[] = {
      {{"--help"}, 0, kHelpBytes},
      {{"-h"}, 0, kHelpBytes},
      {{"--help", "--version"}, 0, kHelpBytes},
      {{"-h", "N"}, 0, kHelpBytes},
      {{"--version"}, 0, "Tolvex v2.21\n"},
      {{"--version", "N"}, 0, "Tolvex v2.21\n"},
      {{"--config", "x.toml", "--help"}, 0, kHelpBytes},
      {{"--bogus"}, 1, std::string(testing::kUsageScreenBytes), kUnknownBogus},
      {{"--bogus", "N"}, 1, std::string(testing::kUsageScreenBytes), kUnknownBogus},
      {{"--check", "--bogus"}, 1, std::string(testing::kUsageScreenBytes), kUnknownBogus},
      {{"--config"}, 1, std::string(testing::kUsageScreenBytes),
       "tolvex: --config needs the configuration file's name after it\n"},
      {{"--", "N"}, 1, std::string(testing::kUsageScreenBytes), kOneArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    World world;
    world.dir().Write("work/TEMP0.$$$", "left over");
    world.WriteMessage("2.MSG", testing::RequestHeader("Ann", "TOLVEX", "pw"), std::string("X.ZIP\r\0", 7));
    std::string request = testing::ReadFileBytes(world.Netmail() + "/2.MSG");
    std::string log = world.dir().Path("tolvex.log");

    testing::ProgramResult result = world.Run(c.args, {{"TOLVEX_LOG", log}});

    EXPECT_EQ(result.exit_status, c.status);
    if (c.out == kHelpBytes) {
      EXPECT_TRUE(result.out.starts_with(kHelpBytes)) << result.out;
      EXPECT_NE(result.out.find("--check"), std::string::npos);
      EXPECT_NE(result.out.find("mailer = \"binkd\""), std::string::npos);
      EXPECT_TRUE(result.out.ends_with("See man tolvex.\n"));
    } else {
      EXPECT_EQ(result.out, c.out);
    }
    EXPECT_EQ(result.err, c.err);
    // No run: the old request list stays, the request is not read, no log is begun.
    EXPECT_EQ(testing::ReadFileBytes(world.dir().Path("work/TEMP0.$$$")), "left over");
    EXPECT_EQ(world.NetmailNames(), std::vector<std::string>{"2.MSG"});
    EXPECT_EQ(testing::ReadFileBytes(world.Netmail() + "/2.MSG"), request);
    EXPECT_FALSE(testing::FileExists(log));
  }
}

// A level that looks like a short option is still a level.
TEST(OptionsEndToEndTest, ANegativeLevelStillRuns) {
  World world;
  testing::ProgramResult result = world.Run({"-5", "N"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, 13), "Tolvex v2.21\n");
  EXPECT_NE(result.out.find("SETUP.FD read correctly"), std::string::npos);
}

}  // namespace
}  // namespace tolvex
