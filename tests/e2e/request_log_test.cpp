// The request log of whole runs: who asked, as whom the request ran, and one line per
// reply with what was sent or why a name failed.

#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <regex>
#include <thread>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

const std::regex kLogLine(R"(([:+\-!? ]) (\d\d [A-Z][a-z][a-z] \d\d \d\d:\d\d:\d\d) \[(\d+)\] (.*))");

struct LoggedLine {
  char flag;
  std::string time;
  std::string pid;
  std::string text;
};

// Every line of the log, each checked to be whole.
std::vector<LoggedLine> ReadLog(const std::string& path) {
  std::vector<LoggedLine> lines;
  std::string bytes = testing::ReadFileBytes(path);
  EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << "a line without its end";
  for (const std::string& line : LogLines(bytes)) {
    std::smatch match;
    if (!std::regex_match(line, match, kLogLine)) {
      ADD_FAILURE() << "not a whole log line: " << line;
      continue;
    }
    lines.push_back({match[1].str()[0], match[2], match[3], match[4]});
  }
  return lines;
}

// A found file, a level too low, a missing name, a file counted without an attach, one
// not available and a wrong password: one line each, with its reason and reply.
class RequestLogRunTest : public RequestRunTest {};

TEST_F(RequestLogRunTest, TheLogTellsTheRequestAndEveryReply) {
  board::Board board = StandardBoard();
  board.areas[2].files.push_back({"FREE.ZIP", 3000, 0, 0x20, "", "Counted only"});
  board.areas[2].files.push_back({"LOCKED.ZIP", 2000, 0, 0x08, "", "Withdrawn"});
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage(
      "12.MSG", request, "TETRIS.ZIP\rPRIVATE.ZIP\rNOSUCH.ZIP\rFREE.ZIP\rLOCKED.ZIP\rVAULT.ARJ!wrong\r"));
  RequestWorld world(board);
  RunOptions options;
  std::string log = world.Work("../tolvex.log");
  options.env["TOLVEX_LOG"] = log;

  testing::ProgramResult result = world.Run(options);

  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string sam = "Sam Caller (2:280/5.3)";
  const std::vector<std::pair<char, std::string>> expected = {
      {':', "start: tolvex 10 N (Tolvex v2.21)"},
      {' ', "request 12.MSG from " + sam},
      {' ', sam + ": user Sam Caller (record 2 of USERS.BBS), level 100"},
      {'+', "sent \"TETRIS.ZIP\" to " + sam + ": area 3 (Public Files), 50000 bytes, reply 13.MSG"},
      {'-', "failed \"PRIVATE.ZIP\" for " + sam + ": not found in any area open to level 100; reply 14.MSG"},
      {'-', "failed \"NOSUCH.ZIP\" for " + sam + ": not found in any area open to level 100; reply 15.MSG"},
      {'+', "counted \"FREE.ZIP\" to " + sam + ": area 3 (Public Files), 3000 bytes, no file-attach reply (flag 0x20)"},
      {'-', "failed \"LOCKED.ZIP\" for " + sam + ": found, but not available (flags 0x08); reply 16.MSG"},
      {'-', "failed \"VAULT.ARJ\" for " + sam + ": found, but the password did not match; reply 17.MSG"},
      {':', "end: 1 request, 5 replies, 2 files sent, 4 failures"},
  };
  std::vector<LoggedLine> lines = ReadLog(log);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].flag, expected[i].first) << expected[i].second;
    EXPECT_EQ(lines[i].text, expected[i].second);
    EXPECT_EQ(lines[i].time, "23 Dec 26 10:00:00");  // the local time of the frozen clock
    EXPECT_EQ(lines[i].pid, lines[0].pid);
  }
  // The replies named are the ones stored.
  EXPECT_TRUE(testing::FileExists(world.Netmail("17.MSG")));  // 13 to 17, above the request
  EXPECT_FALSE(testing::FileExists(world.Netmail("18.MSG")));
  // Passwords never reach the log: the caller's (the subject) nor the file's.
  std::string bytes = testing::ReadFileBytes(log);
  EXPECT_EQ(bytes.find("letmein"), std::string::npos);
  EXPECT_EQ(bytes.find("wrong"), std::string::npos);
}

// A file the database lists but the disk has lost is answered as not found: a failure
// reply, nothing counted, "-" in the log and a warning with its path; the other names of
// the request go as ever.
TEST_F(RequestLogRunTest, AFileNotOnDiskIsAnsweredAsNotFound) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "MEMBERS.ZIP\rTETRIS.ZIP\rNOSUCH.ZIP\r"));
  RequestWorld world(board);
  const std::string gone = world.Drive("FILES/PUBLIC/TETRIS.ZIP");
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  RunOptions options;
  std::string log = world.Work("../tolvex.log");
  options.env["TOLVEX_LOG"] = log;

  testing::ProgramResult result = world.Run(options);

  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "tolvex: \"TETRIS.ZIP\" of area 3 (Public Files) is not on disk: C:\\FILES\\PUBLIC\\TETRIS.ZIP (" +
                            gone + "): No such file or directory; answered as not found\n");
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  expected.removed.push_back("FILES/PUBLIC/TETRIS.ZIP");
  AddAttachReply(expected, "13.MSG", request, 2, "MEMBERS.ZIP", 0);
  CountDelivery(expected, 2, 0, 1);
  AddFailureReply(expected, "14.MSG", request, "TETRIS.ZIP");
  AddFailureReply(expected, "15.MSG", request, "NOSUCH.ZIP");
  ExpectOutcome(world, expected);
  const std::string sam = "Sam Caller (2:280/5.3)";
  std::vector<LoggedLine> lines = ReadLog(log);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3].flag, '+');
  EXPECT_EQ(lines[4].flag, '?');  // the warning
  EXPECT_EQ(lines[5].flag, '-');
  EXPECT_EQ(lines[5].text, "failed \"TETRIS.ZIP\" for " + sam + ": not on disk; reply 14.MSG");
  EXPECT_EQ(lines[7].text, "end: 1 request, 3 replies, 1 file sent, 2 failures");
}

TEST(RequestLogEndToEndTest, AnUnidentifiedSenderRunsAtTheDefaultLevel) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Stranger \x1B[2J", "guess");  // a name that would drive a terminal
  board.messages.push_back(RequestMessage("12.MSG", request, "MEMBERS.ZIP\r"));
  RequestWorld world(board);
  RunOptions options = AtLevel("10");
  std::string log = world.Work("../tolvex.log");
  options.env["TOLVEX_LOG"] = log;

  ASSERT_EQ(world.Run(options).exit_status, 0);

  std::vector<LoggedLine> lines = ReadLog(log);
  ASSERT_EQ(lines.size(), 5u);
  const std::string stranger = "Stranger \\x1B[2J (2:280/5.3)";
  EXPECT_EQ(lines[2].text, stranger + ": no user/password match, default level 10");
  EXPECT_EQ(lines[3].text, "failed \"MEMBERS.ZIP\" for " + stranger + ": not found in any area open to level 10; reply 13.MSG");
}

// The names beyond the most a request may have answered get one reply, and one line.
TEST(RequestLogEndToEndTest, NamesBeyondTheCapAreOneLine) {
  board::Board board = StandardBoard();
  board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"),
                                          "NOSUCH.ZIP\rNOSUCH.ZIP\rA.ZIP\rB.ZIP\rC.ZIP\r"));
  RequestWorld world(board);
  RunOptions options;
  std::string log = world.Work("../tolvex.log");
  options.env = {{"TOLVEX_LOG", log}, {"TOLVEX_MAX_NAMES", "2"}};

  ASSERT_EQ(world.Run(options).exit_status, 0);

  std::vector<LoggedLine> lines = ReadLog(log);
  ASSERT_EQ(lines.size(), 7u);
  // The names past the cap are told first, before the first name is answered.
  EXPECT_EQ(lines[3].flag, '-');
  EXPECT_EQ(lines[3].text, "not answered: 3 names for Sam Caller (2:280/5.3): at most 2 per request; reply 13.MSG");
  EXPECT_TRUE(testing::FileExists(world.Netmail("13.MSG")));
  EXPECT_EQ(lines[6].text, "end: 1 request, 3 replies, 0 files sent, 3 failures");
}

// Two runs that share one log, started together: every line whole, every line there.
TEST(RequestLogEndToEndTest, TwoRunsTogetherWriteWholeLinesOnly) {
  constexpr int kNames = 400;
  std::string body;
  for (int i = 0; i < kNames; ++i) body += "FREE.ZIP\r";
  std::vector<std::unique_ptr<RequestWorld>> worlds;
  for (int k = 0; k < 2; ++k) {
    board::Board board = StandardBoard();
    board.areas[2].name = "An area with a long name, to fill lines";
    board.areas[2].files.push_back({"FREE.ZIP", 3000, 0, 0x20, "", "Counted only"});
    board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), body));
    worlds.push_back(std::make_unique<RequestWorld>(board));
  }
  testing::TempDir shared;
  std::string log = shared.Path("tolvex.log");
  RunOptions options;
  options.env["TOLVEX_LOG"] = log;
  options.env["TOLVEX_MAX_NAMES"] = std::to_string(kNames);  // every name answered
  std::vector<testing::ProgramResult> results(2);
  {
    std::thread first([&] { results[0] = worlds[0]->Run(options); });
    std::thread second([&] { results[1] = worlds[1]->Run(options); });
    first.join();
    second.join();
  }
  for (const testing::ProgramResult& result : results) EXPECT_EQ(result.exit_status, 0) << result.err;

  const std::string counted =
      "counted \"FREE.ZIP\" to Sam Caller (2:280/5.3): area 3 (An area with a long name, to fill lines), "
      "3000 bytes, no file-attach reply (flag 0x20)";
  std::map<std::string, int> per_run;
  for (const LoggedLine& line : ReadLog(log)) {
    ++per_run[line.pid];
    if (line.flag == '+') {
      EXPECT_EQ(line.text, counted);
    }
  }
  ASSERT_EQ(per_run.size(), 2u);
  for (const auto& [pid, count] : per_run) EXPECT_EQ(count, kNames + 4) << "run " << pid;
}

// A run that a signal ends logs the warning and how it ended, with what it had done.
TEST(RequestLogEndToEndTest, ARunEndedByASignalSaysSoAtItsEnd) {
  board::Board board = StandardBoard();
  RequestWorld world(board);
  world.Replace("fd/FDRENUM.ABC", "");  // the run waits before its first message
  std::string log = world.Work("../tolvex.log");
  testing::ProgramRun run;
  run.program = TOLVEX_BIN;
  run.args = {"10", "N"};
  run.cwd = world.Work();
  run.env = {{"TOLVEX_DRIVE_C", world.Drive("")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}, {"TOLVEX_LOG", log}};
  run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LINUX_MAILER"};
  testing::ProgramResult result = testing::RunProgram(run, [&](int pid) {
    if (!testing::FileExists(log) || testing::ReadFileBytes(log).find("waiting") == std::string::npos) return true;
    ::kill(pid, SIGTERM);
    return false;
  });

  EXPECT_EQ(result.exit_status, 255);
  std::vector<LoggedLine> lines = ReadLog(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].flag, '?');
  EXPECT_EQ(lines[2].flag, '?');
  EXPECT_EQ(lines[2].text, "ended by SIGTERM");
  EXPECT_EQ(lines[3].flag, ':');
  EXPECT_EQ(lines[3].text, "end (ended by SIGTERM): 0 requests, 0 replies, 0 files sent, 0 failures");
}

}  // namespace
}  // namespace tolvex::e2e
