// Runs that end early: what they report, and what they leave for the next run.

#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

// The detail line names the file as the program spelled it.
bool MentionsFile(const std::string& text, std::string_view dos_path) {
  return text.find(dos_path) != std::string::npos;
}

// The BBS files are opened while the request is still in the folder: when one fails the
// request stays for the next run, its list goes, and nothing is answered.
struct OpenFailureCase {
  const char* what;
  std::vector<std::string> missing;    // layout paths
  std::vector<std::string> read_only;  // layout paths
  std::size_t config_size;             // CONFIG.RA cut to this size; 0 leaves it whole
  int code;
  const char* named;  // the DOS path the detail line names
};

std::vector<OpenFailureCase> OpenFailureCases() {
  const std::string areas = BoardLayout::kAreas, config = BoardLayout::kConfig, users = BoardLayout::kUsers;
  return {
      {"FILES.RA missing", {areas}, {}, 0, 2, "C:\\RA\\FILES.RA"},
      {"FILES.RA read-only", {}, {areas}, 0, 5, "C:\\RA\\FILES.RA"},
      {"CONFIG.RA missing", {config}, {}, 0, 2, "C:\\RA\\CONFIG.RA"},
      {"CONFIG.RA read-only", {}, {config}, 0, 5, "C:\\RA\\CONFIG.RA"},
      {"CONFIG.RA short of a record", {}, {}, 6330, 100, "C:\\RA\\CONFIG.RA"},
      {"USERS.BBS missing", {users}, {}, 0, 2, "C:\\RA\\USERS.BBS"},
      {"USERS.BBS read-only", {}, {users}, 0, 5, "C:\\RA\\USERS.BBS"},
      {"FILES.RA is opened first", {areas, config, users}, {}, 0, 2, "C:\\RA\\FILES.RA"},
      {"CONFIG.RA before USERS.BBS", {config, users}, {}, 0, 2, "C:\\RA\\CONFIG.RA"},
  };
}

TEST(RequestOpenFailureTest, TheRequestStaysAndTheRunEndsWithTheError) {
  for (const OpenFailureCase& c : OpenFailureCases()) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r"));
    RequestWorld world(board);
    Outcome expected = Untouched(board);
    for (const std::string& path : c.missing) {
      std::remove(world.Drive(path).c_str());
      expected.removed.push_back(path);
    }
    for (const std::string& path : c.read_only) testing::SetMode(world.Drive(path), 0444);
    if (c.config_size != 0) {
      std::string cut = testing::ReadFileBytes(world.Drive(BoardLayout::kConfig)).substr(0, c.config_size);
      world.Replace(BoardLayout::kConfig, cut);
      expected.replaced[BoardLayout::kConfig] = cut;
    }

    testing::ProgramResult result = world.Run();

    EXPECT_TRUE(EndedWithRuntimeError(result, c.code)) << result.out;
    EXPECT_TRUE(MentionsFile(result.err, c.named)) << result.err;
    ExpectOutcome(world, expected);
  }
}

// The request is gone by the time its lines are answered: a failure then keeps the replies
// already stored and the counts already made, and leaves the request list, readable by
// its owner only, as the one trace of the lines not answered.
struct LateFailureCase {
  const char* what;
  int code;
  void (*spoil)(const RequestWorld& world, Outcome& expected);
};

void CutHeaderFile(const RequestWorld& world, Outcome& expected) {
  std::string path = BoardLayout::Header(2);
  std::string cut = testing::ReadFileBytes(world.Drive(path)).substr(0, 194);
  world.Replace(path, cut);
  expected.replaced[path] = cut;
}

void RemoveHeaderFile(const RequestWorld& world, Outcome& expected) {
  std::remove(world.Drive(BoardLayout::Header(2)).c_str());
  expected.removed.push_back(BoardLayout::Header(2));
}

void LockHeaderFile(const RequestWorld& world, Outcome&) {
  testing::SetMode(world.Drive(BoardLayout::Header(2)), 0444);
}

void LockDescriptionFile(const RequestWorld& world, Outcome&) {
  testing::SetMode(world.Drive(BoardLayout::Description(2)), 0444);
}

class RequestLateFailureTest : public RequestRunTest {};

TEST_F(RequestLateFailureTest, RepliesMadeBeforeStayAndTheListIsLeftPrivate) {
  const LateFailureCase cases[] = {
      {"header file shorter than its index", 100, CutHeaderFile},
      {"header file missing", 2, RemoveHeaderFile},
      {"header file read-only", 5, LockHeaderFile},
      {"description file read-only", 5, LockDescriptionFile},
  };
  for (const LateFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    board.areas[1].files.push_back({"EXTRA.ZIP", 9000, 4, 0, "", "One more"});
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rEXTRA.ZIP\rVAULT.ARJ!open\r"));
    RequestWorld world(board);
    Outcome expected = Untouched(board);
    c.spoil(world, expected);
    RunOptions options;
    options.umask = 0;  // the list's mode must not depend on it

    testing::ProgramResult result = world.Run(options);

    EXPECT_TRUE(EndedWithRuntimeError(result, c.code)) << result.out;
    expected.netmail.erase("12.MSG");
    AddAttachReply(expected, "12.MSG", request, 3, "TETRIS.ZIP", 0);
    CountDelivery(expected, 3, 0, 1);
    expected.work["TEMP0.$$$"] = "TETRIS.ZIP\r\nEXTRA.ZIP\r\nVAULT.ARJ!open\r\n";
    ExpectOutcome(world, expected);
    if (testing::FileExists(world.Work("TEMP0.$$$"))) {
      EXPECT_EQ(testing::ModeOf(world.Work("TEMP0.$$$")) & 07777, 0600u);
    }
  }
}

TEST_F(RequestLateFailureTest, AReplyCutShortByItsDescriptionIsNotShownAsDone) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rMEMBERS.ZIP\r"));
  RequestWorld world(board);
  testing::SetMode(world.Drive(BoardLayout::Description(2)), 0444);

  testing::ProgramResult result = world.Run();

  EXPECT_TRUE(EndedWithRuntimeError(result, 5)) << result.out;
  std::vector<std::string> lines = LogLines(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(HasLogLine(result, std::string(kLogMarker) + "Writing FileAttach Message to Sam Caller ... Done!"));
  EXPECT_EQ(lines[lines.size() - 2], std::string(kLogMarker) + "Writing FileAttach Message to Sam Caller ...");
  EXPECT_TRUE(MentionsFile(result.err, "C:\\RA\\FDB\\TXT\\FDB2.TXT")) << result.err;
}

// A reply whose message file cannot be created is not reported as sent: the run ends before
// "Done!" and before the file or the caller is counted for it.
TEST_F(RequestLateFailureTest, AReplyThatCannotBeStoredEndsTheRunUncounted) {
  board::Board board = StandardBoard();
  board.areas[1].files.push_back({"EXTRA.ZIP", 9000, 4, 0, "", "One more"});
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rEXTRA.ZIP\r"));
  RequestWorld world(board);
  Outcome expected = Untouched(board);
  RunOptions options;
  options.faults = "create:13.MSG:1:ENOSPC";  // the second reply's number

  testing::ProgramResult result = world.Run(options);

  EXPECT_TRUE(EndedWithRuntimeError(result, 5)) << result.out;
  expected.netmail.erase("12.MSG");
  AddAttachReply(expected, "12.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, 1);  // the first file only
  expected.work["TEMP0.$$$"] = "TETRIS.ZIP\r\nEXTRA.ZIP\r\n";
  ExpectOutcome(world, expected);
  std::vector<std::string> lines = LogLines(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], std::string(kLogMarker) + "Writing FileAttach Message to Sam Caller ...");
  EXPECT_NE(result.err.find("Sam Caller"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("C:\\FD\\MAIL\\13.MSG"), std::string::npos) << result.err;
}

// A request list that cannot be opened for reading ends the run at once, normally and
// silently: the request is gone unanswered and the messages after it wait for the next run.
TEST(RequestListFailureTest, AnUnreadableListEndsTheRunWithStatusZero) {
  board::Board board = StandardBoard();
  MsgHeader first = RequestHeader("Sam Caller", "letmein");
  MsgHeader second = RequestHeader("Tom Other", "tom");
  board.messages.push_back(RequestMessage("12.MSG", first, "TETRIS.ZIP\r"));
  board.messages.push_back(RequestMessage("13.MSG", second, "TETRIS.ZIP\r"));
  RequestWorld world(board);
  RunOptions options;
  options.faults = "open:TEMP0.$$$:1:EACCES";

  testing::ProgramResult result = world.Run(options);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.find("Runtime error"), std::string::npos) << result.out;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  expected.work["TEMP0.$$$"] = "TETRIS.ZIP\r\n";
  ExpectOutcome(world, expected);
}

// An index file the program cannot open for writing is as good as absent: the area is
// passed over and the next one searched.
TEST_F(RequestLateFailureTest, AReadOnlyIndexPassesItsAreaOver) {
  board::Board board = StandardBoard();
  board.areas[1].security = 0;
  board.areas[1].files.push_back({"TETRIS.ZIP", 100, 0, 0, "", "The wrong one"});
  MsgHeader request = RequestHeader("Stranger", "");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rMEMBERS.ZIP\r"));
  RequestWorld world(board);
  testing::SetMode(world.Drive(BoardLayout::Index(2)), 0444);

  testing::ProgramResult result = world.Run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  AddAttachReply(expected, "12.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, -1);
  AddFailureReply(expected, "13.MSG", request, "MEMBERS.ZIP");
  ExpectOutcome(world, expected);
}

}  // namespace
}  // namespace tolvex::e2e
