// A board set up by its configuration file alone: the same run as with the environment,
// and a file at fault stops the run before anything is touched.

#include <gtest/gtest.h>

#include <fstream>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ConfigurationFileTest : public RequestRunTest {};

// The variables of the standard run, unset (empty reads as unset).
RunOptions WithoutTheVariables(std::vector<std::string> args) {
  RunOptions options;
  options.env = {{"FD", ""}, {"RA", ""}, {"TOLVEX_DRIVE_C", ""}};
  options.args = std::move(args);
  return options;
}

TEST_F(ConfigurationFileTest, TheFileAloneSetsTheBoardUp) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r\nVAULT.ARJ!wrong\r\n"));
  for (bool by_variable : {false, true}) {
    SCOPED_TRACE(by_variable ? "TOLVEX_CONFIG" : "--config");
    RequestWorld world(board);
    const std::string config = world.Work("../tolvex.toml");
    WriteText(config, "fd = \"C:\\\\FD\"\nra = 'C:\\RA'\n[drives]\nC = \"" + world.Drive("") + "\"\n");
    RunOptions options = WithoutTheVariables(by_variable ? std::vector<std::string>{"10", "N"}
                                                         : std::vector<std::string>{"--config", config, "10", "N"});
    if (by_variable) options.env["TOLVEX_CONFIG"] = config;

    testing::ProgramResult result = world.Run(options);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.MSG");
    AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
    CountDelivery(expected, 3, 0, 1);
    AddFailureReply(expected, "14.MSG", request, "VAULT.ARJ");
    ExpectOutcome(world, expected);
  }
}

// A variable that is set wins over the file: a wrong FD in the file changes nothing.
TEST_F(ConfigurationFileTest, TheEnvironmentWinsOverTheFile) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r\n"));
  RequestWorld world(board);
  const std::string config = world.Work("../tolvex.toml");
  WriteText(config, "fd = \"C:\\\\NOWHERE\"\n");
  RunOptions options;
  options.args = {"--config", config, "10", "N"};

  testing::ProgramResult result = world.Run(options);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, 1);
  ExpectOutcome(world, expected);
}

}  // namespace
}  // namespace tolvex::e2e
