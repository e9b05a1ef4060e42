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

// A failure in the middle of a request keeps the replies already stored and the counts
// already made, and puts the request back with the units not yet answered (its kludge
// lines and the password in force included), so that a second run answers exactly those
// and both runs together leave what one clean run leaves.
struct LateFailureCase {
  const char* what;
  int code;
  void (*spoil)(const RequestWorld& world, Outcome& expected);
  std::string faults;          // TOLVEX_FAULTS of the first run; {semaphore} stands for FDRENUM.ABC
  std::string put_back_as;     // the message the rest of the request is put back as
  std::string put_back_lines;  // its list lines, each ended by CR
  int lines;                   // how many
  int replies_before;          // replies stored before the failure: 12.MSG, 13.MSG, ...
};

void CutHeaderFile(const RequestWorld& world, Outcome&) {
  std::string path = BoardLayout::Header(2);
  world.Replace(path, testing::ReadFileBytes(world.Drive(path)).substr(0, 194));
}

void RemoveDescriptionFile(const RequestWorld& world, Outcome&) {
  std::rename(world.Drive(BoardLayout::Description(2)).c_str(), world.Drive("saved-FDB2.TXT").c_str());
}

void LockHeaderFile(const RequestWorld& world, Outcome&) {
  testing::SetMode(world.Drive(BoardLayout::Header(2)), 0444);
}

void Unspoiled(const RequestWorld&, Outcome&) {}

// The board's files as they were, for the second run.
void Mend(const RequestWorld& world, const board::Board& board) {
  std::string saved = world.Drive("saved-FDB2.TXT");
  if (testing::FileExists(saved)) std::rename(saved.c_str(), world.Drive(BoardLayout::Description(2)).c_str());
  std::map<std::string, board::FileBytes> files = board::BoardFiles(board);
  std::string header = BoardLayout::Header(2);
  testing::SetMode(world.Drive(header), 0644);
  if (testing::ReadFileBytes(world.Drive(header)).size() == 194) {
    world.Replace(header, std::string(files[header].begin(), files[header].end()));
  }
  std::remove(world.Drive("fd/FDRENUM.ABC").c_str());
}

class RequestLateFailureTest : public RequestRunTest {
 protected:
  static board::Board LateBoard() {
    board::Board board = StandardBoard();
    board.areas[1].files.push_back({"EXTRA.ZIP", 9000, 4, 0, "", "One more"});
    board.areas[1].files.push_back({"LOCKED.ZIP", 3000, 0, 0, "open", "Locked too"});
    return board;
  }
  static constexpr const char* kKludge = "\x01MSGID: 2:280/5.3 0badcafe";
  static std::string LateBody() {
    return std::string(kKludge) + "\rTETRIS.ZIP\rVAULT.ARJ!open\rEXTRA.ZIP\r\rLOCKED.ZIP\rNOSUCH.ZIP\r";
  }
};

TEST_F(RequestLateFailureTest, TheRestOfTheRequestIsPutBackAndTheNextRunAnswersIt) {
  const std::string rest_from_extra = "!open\rEXTRA.ZIP\r\rLOCKED.ZIP\rNOSUCH.ZIP\r";
  const std::string rest_from_locked = "!open\rLOCKED.ZIP\rNOSUCH.ZIP\r";
  const LateFailureCase cases[] = {
      // The replies go above the request's number, so its own name is free to go back to.
      {"header file shorter than its index", 100, CutHeaderFile, "", "12.MSG", rest_from_extra, 5, 2},
      {"header file read-only", 5, LockHeaderFile, "", "12.MSG", rest_from_extra, 5, 2},
      {"a reply that cannot be stored", 5, Unspoiled, "create:15.MSG:1:ENOSPC", "12.MSG", rest_from_extra, 5, 2},
      {"description file missing", 2, RemoveDescriptionFile, "", "12.MSG", rest_from_locked, 3, 3},
      // Area 2's index is opened once a unit: at its fourth opening, for LOCKED.ZIP, the
      // mailer starts renumbering, and SIGTERM comes as the run is about to wait.
      {"SIGTERM while the mailer renumbers", 255, Unspoiled,
       "open:fdb2.idx:4:touch={semaphore};open:fdb2.idx:4:signal=SIGTERM", "12.MSG", rest_from_locked, 3, 3},
  };
  for (const LateFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = LateBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, LateBody()));
    RequestWorld world(board);
    RequestWorld clean(board);
    Outcome expected = Untouched(board);
    c.spoil(world, expected);
    RunOptions options;
    options.faults = c.faults;
    std::size_t at = options.faults.find("{semaphore}");
    if (at != std::string::npos) options.faults.replace(at, 11, world.Drive("fd/FDRENUM.ABC"));

    testing::ProgramResult first = world.Run(options);

    if (c.code == 255) {
      EXPECT_EQ(first.exit_status, 255) << first.out << first.err;
    } else {
      EXPECT_TRUE(EndedWithRuntimeError(first, c.code)) << first.out << first.err;
    }
    EXPECT_FALSE(testing::FileExists(world.Drive(BoardLayout::Message("12.MSG")) + ".held"));
    std::map<std::string, std::string> netmail = FolderFiles(world.Netmail());
    ASSERT_EQ(netmail.size(), static_cast<std::size_t>(2 + c.replies_before)) << first.err;  // 11, replies, put back
    ASSERT_TRUE(netmail.count(c.put_back_as)) << first.err;
    board::FileBytes stored = board::MessageFileBytes(request, LateBody() + '\0');
    std::string original(stored.begin(), stored.end());
    std::string put_back = original.substr(0, 190) + kKludge + "\r" + c.put_back_lines + '\0';
    EXPECT_TRUE(SameBytes(netmail[c.put_back_as], put_back));
    EXPECT_NE(first.err.find("request from Sam Caller (2:280/5.3) put back as " + c.put_back_as + " with " +
                             std::to_string(c.lines) + " lines"),
              std::string::npos)
        << first.err;
    EXPECT_TRUE(FolderFiles(world.Work()).empty());  // the request list goes at every end

    Mend(world, board);
    testing::ProgramResult second = world.Run();
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    testing::ProgramResult clean_run = clean.Run();
    EXPECT_EQ(clean_run.exit_status, 0) << clean_run.out << clean_run.err;
    EXPECT_EQ(Snapshot(world), Snapshot(clean));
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
  options.faults = "create:14.MSG:1:ENOSPC";  // the second reply's number

  testing::ProgramResult result = world.Run(options);

  EXPECT_TRUE(EndedWithRuntimeError(result, 5)) << result.out;
  expected.netmail.erase("12.MSG");
  AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, 1);  // the first file only
  // The line not answered comes back as a request of its own, under the request's own
  // number, which the replies above it left free.
  board::FileBytes rest = board::MessageFileBytes(request, std::string("EXTRA.ZIP\r\0", 11));
  expected.netmail["12.MSG"] = std::string(rest.begin(), rest.end());
  ExpectOutcome(world, expected);
  std::vector<std::string> lines = LogLines(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], std::string(kLogMarker) + "Writing FileAttach Message to Sam Caller ...");
  EXPECT_NE(result.err.find("Sam Caller"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("C:\\FD\\MAIL\\14.MSG"), std::string::npos) << result.err;
}

// When another program has taken the request's own number meanwhile, what is left goes back
// under the next free number, in the letter case of the request's own name (as its replies).
TEST_F(RequestLateFailureTest, PutBackUnderANewNumberKeepsTheCaseOfItsName) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.msg", request, "TETRIS.ZIP\rNOPE.ZIP\r"));
  RequestWorld world(board);
  RunOptions options;
  options.faults = "create:14.msg:1:touch=" + world.Netmail("12.MSG") + ";create:14.msg:1:ENOSPC";

  testing::ProgramResult result = world.Run(options);

  EXPECT_TRUE(EndedWithRuntimeError(result, 5)) << result.out << result.err;
  EXPECT_NE(result.err.find("put back as 14.msg with 1 lines"), std::string::npos) << result.err;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.msg");
  expected.netmail["12.MSG"] = "";  // the other program's
  AddAttachReply(expected, "13.msg", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, 1);
  board::FileBytes rest = board::MessageFileBytes(request, std::string("NOPE.ZIP\r\0", 10));
  expected.netmail["14.msg"] = std::string(rest.begin(), rest.end());
  ExpectOutcome(world, expected);
}

// A failure between a stored reply and its counts: stderr names the reply and the counts
// not raised, and the rest of the request is put back from the next line on.
TEST_F(RequestLateFailureTest, AFailureBetweenAReplyAndItsCountsIsNamed) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rMEMBERS.ZIP\r"));
  RequestWorld world(board);
  RunOptions options;
  options.faults = "write:fdb3.hdr:1:EIO";

  testing::ProgramResult result = world.Run(options);

  EXPECT_TRUE(EndedWithRuntimeError(result, 101)) << result.out << result.err;
  EXPECT_NE(result.err.find("reply 13 sending \"TETRIS.ZIP\" to Sam Caller was made; not raised: the download "
                            "count in C:\\RA\\FDB\\HDR\\FDB3.HDR record 0, the download counters of USERS.BBS "
                            "record 1"),
            std::string::npos)
      << result.err;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
  board::FileBytes rest = board::MessageFileBytes(request, std::string("MEMBERS.ZIP\r\0", 13));
  expected.netmail["12.MSG"] = std::string(rest.begin(), rest.end());
  ExpectOutcome(world, expected);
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
  // The list is opened before the request leaves the folder: the request waits for the
  // next run, and the list with the caller's passwords goes.
  ExpectOutcome(world, Untouched(board));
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
  AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, -1);
  AddFailureReply(expected, "14.MSG", request, "MEMBERS.ZIP");
  ExpectOutcome(world, expected);
}

}  // namespace
}  // namespace tolvex::e2e
