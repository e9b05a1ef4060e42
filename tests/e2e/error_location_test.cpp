// A runtime error names the place that failed, not the record helper that every place
// shares, and scripts/locate-error maps the location back to that place.

#include <gtest/gtest.h>

#include <regex>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

std::string LocationOf(const testing::ProgramResult& result) {
  static const std::regex kReport("Runtime error 100 at ([0-9A-F]{4}:[0-9A-F]{4})\\.");
  std::smatch match;
  std::vector<std::string> lines = LogLines(result.out);
  if (lines.empty() || !std::regex_match(lines.back(), match, kReport)) return {};
  return match[1];
}

std::string Located(const std::string& location) {
  testing::ProgramRun run;
  run.program = std::string(TOLVEX_SOURCE_DIR) + "/scripts/locate-error";
  run.args = {location};
  return testing::RunProgram(run).out;
}

TEST(ErrorLocationTest, TwoFailingReadsOfTheUserFilePrintTwoLocations) {
  struct Case {
    const char* what;
    const char* fault;  // the nth read of USERS.BBS fails
    const char* site;   // the source file the location maps back to
  } cases[] = {
      // Sam Caller is the second record: identification reads two, the values before the
      // count (for the request's journal) a third.
      {"the scan of identification", "read:users.bbs:1:EIO", "src/request/requester_identification.cpp:"},
      {"the read of the values before the count", "read:users.bbs:3:EIO", "src/request/file_search.cpp:"},
  };
  std::vector<std::string> locations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), "TETRIS.ZIP\r"));
    RequestWorld world(board);
    RunOptions options;
    options.faults = c.fault;

    testing::ProgramResult result = world.Run(options);

    EXPECT_TRUE(EndedWithRuntimeError(result, 100)) << result.out << result.err;
    std::string location = LocationOf(result);
    ASSERT_FALSE(location.empty()) << result.out;
    EXPECT_EQ(Located(location).rfind(c.site, 0), 0u) << location << " -> " << Located(location);
    locations.push_back(location);
  }
  EXPECT_NE(locations[0], locations[1]);
}

TEST(ErrorLocationTest, TheScriptRefusesWhatIsNoLocation) {
  testing::ProgramRun run;
  run.program = std::string(TOLVEX_SOURCE_DIR) + "/scripts/locate-error";
  run.args = {"nowhere"};
  EXPECT_EQ(testing::RunProgram(run).exit_status, 2);
  run.args = {"0000:FFFF"};  // no source file is that long
  EXPECT_EQ(testing::RunProgram(run).exit_status, 1);
}

}  // namespace
}  // namespace tolvex::e2e
