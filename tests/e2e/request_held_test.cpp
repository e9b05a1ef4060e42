// The request while it is held: what a run killed outright leaves for the next one, the
// mailer renumbering between the read and the hold, a request not yet fully written, and
// one request under two names.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

std::string Stored(const MsgHeader& header, std::string_view body) {
  board::FileBytes bytes = board::MessageFileBytes(header, body);
  return std::string(bytes.begin(), bytes.end());
}

// The answers to the request of KilledBoard, in the order the run gives them. The
// password of VAULT.ARJ carries on to EXTRA.ZIP, which has none, and to LOCKED.ZIP.
struct Answer {
  bool attach;
  int area;
  const char* name;
  std::size_t file;
};
constexpr Answer kAnswers[] = {{true, 3, "TETRIS.ZIP", 0}, {true, 3, "VAULT.ARJ", 1}, {false, 0, "EXTRA.ZIP", 0},
                               {true, 2, "LOCKED.ZIP", 2}, {false, 0, "NOSUCH.ZIP", 0}};

// Answers first..first+count-1 of kAnswers, stored from message `number` up, and counted.
void AddAnswers(Outcome& outcome, const MsgHeader& request, int number, std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i, ++number) {
    const Answer& a = kAnswers[i];
    std::string name = std::to_string(number) + ".MSG";
    if (a.attach) {
      AddAttachReply(outcome, name, request, a.area, a.name, a.file);
      CountDelivery(outcome, a.area, a.file, 1);
    } else {
      AddFailureReply(outcome, name, request, a.name);
    }
  }
}

class HeldRequestTest : public RequestRunTest {
 protected:
  static board::Board KilledBoard() {
    board::Board board = StandardBoard();
    board.areas[1].files.push_back({"EXTRA.ZIP", 9000, 4, 0, "", "One more"});
    board.areas[1].files.push_back({"LOCKED.ZIP", 3000, 0, 0, "open", "Locked too"});
    return board;
  }
  static std::string KilledBody() {
    return "\x01MSGID: 2:280/5.3 0badcafe\rTETRIS.ZIP\rVAULT.ARJ!open\rEXTRA.ZIP\r\rLOCKED.ZIP\rNOSUCH.ZIP\r";
  }
};

// A run killed outright can put nothing back: the request stays held with its journal, and
// the next run, before its scan, answers it from where the journal stops: every line once.
TEST_F(HeldRequestTest, ARequestHeldByAKilledRunIsAnsweredByTheNextRunFromWhereItStopped) {
  struct Case {
    const char* what;
    const char* faults;
    std::size_t answered_before;  // units answered by the killed run
  };
  // Area 2's index is opened once a unit: its first opening is in the first unit, its
  // fourth in the fourth, before LOCKED.ZIP is sent.
  const Case cases[] = {
      {"killed before its first reply", "open:fdb2.idx:1:signal=SIGKILL", 0},
      {"killed after three replies", "open:fdb2.idx:4:signal=SIGKILL", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = KilledBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, KilledBody()));
    RequestWorld world(board);
    const std::string original = Stored(request, KilledBody() + '\0');
    RunOptions killing;
    killing.faults = c.faults;

    testing::ProgramResult first = world.Run(killing);

    ASSERT_EQ(first.signal, SIGKILL) << first.exit_status << " " << first.err;
    EXPECT_TRUE(SameBytes(testing::ReadFileBytes(world.Netmail("12.MSG.held")), original));
    EXPECT_TRUE(testing::FileExists(world.Work("TEMP0.$$$")));

    testing::ProgramResult second = world.Run();

    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_NE(second.err.find("request held by an earlier run that did not finish (12.MSG.held) is answered "
                              "from where that run stopped"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(first.err.find("answered"), std::string::npos) << c.answered_before;
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.MSG");
    AddAnswers(expected, request, 13, 0, std::size(kAnswers));  // each once
    ExpectOutcome(world, expected);  // no held, journal or room file left, and the old request list gone
  }
}

// The mailer renumbers the folder between the read of a request and its hold: 12.MSG and
// 13.MSG change places. The run takes out neither, ends quietly with a line on stderr,
// and the next run answers the request under its new number, once.
TEST_F(HeldRequestTest, ARenumberingBetweenTheReadAndTheHoldTakesNothingOut) {
  struct Case {
    const char* what;
    const char* moment;  // op:name:nth of the swap
    const char* says;
  };
  const Case cases[] = {
      {"before the request is read for its lines", "create:TEMP0.$$$:1", "changed while it was read"},
      {"while the BBS files are opened", "open:files.ra:1", "was replaced while it was read"},
      {"right before the hold", "rename:12.MSG.held:1", "was replaced while it was read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    MsgHeader note = RequestHeader("Someone Else", "More news", "Sysop");
    board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r"));
    board.messages.push_back(RequestMessage("13.MSG", note, "Another note.\r"));
    RequestWorld world(board);
    const std::string twelve = world.Netmail("12.MSG"), thirteen = world.Netmail("13.MSG");
    const std::string aside = world.Netmail("swap.tmp");
    RunOptions swapping;
    for (const std::string& step : {twelve + ">" + aside, thirteen + ">" + twelve, aside + ">" + thirteen}) {
      swapping.faults += std::string(c.moment) + ":rename=" + step + ";";
    }

    testing::ProgramResult first = world.Run(swapping);

    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    EXPECT_NE(first.err.find(c.says), std::string::npos) << first.err;
    Outcome swapped = Untouched(board);
    std::swap(swapped.netmail["12.MSG"], swapped.netmail["13.MSG"]);
    ExpectOutcome(world, swapped);

    testing::ProgramResult second = world.Run();

    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    Outcome expected = swapped;
    expected.netmail.erase("13.MSG");
    AddAttachReply(expected, "14.MSG", request, 3, "TETRIS.ZIP", 0);  // above its new number
    CountDelivery(expected, 3, 0, 1);
    ExpectOutcome(world, expected);
  }
}

void SetModifiedTime(const std::string& host_path, std::time_t seconds_ago) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds_ago;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, host_path.c_str(), times, 0), 0) << host_path;
}

// A request whose body has no final NUL may still be being written by a tosser: while its
// modification time is less than a minute older than the request list's, it is left for
// the next run, which answers it once it is whole. An older one is answered as it stands
// (the last line, without its CR, is not a line). The scan goes on past either.
TEST_F(HeldRequestTest, ARequestStillBeingWrittenIsLeftUntilItIsWhole) {
  struct Case {
    std::time_t age;  // seconds since the request was last written
    bool left;
  };
  const Case cases[] = {{0, true}, {50, true}, {70, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.age) + " seconds old");
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    MsgHeader other = RequestHeader("Tom Other", "tom");
    board.messages.push_back({"12.MSG", request, "TETRIS.ZIP\rNOSU"});  // the first half
    board.messages.push_back(RequestMessage("13.MSG", other, "TETRIS.ZIP\r"));
    RequestWorld world(board);
    SetModifiedTime(world.Netmail("12.MSG"), c.age);

    testing::ProgramResult first = world.Run();

    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    const std::string says =
        "request 12.MSG from Sam Caller is still being written (its body has no final NUL): left for the next run";
    Outcome expected = Untouched(board);
    expected.netmail.erase("13.MSG");
    if (!c.left) {
      EXPECT_EQ(first.err.find(says), std::string::npos) << first.err;
      expected.netmail.erase("12.MSG");
      AddAttachReply(expected, "14.MSG", request, 3, "TETRIS.ZIP", 0);  // 13 was still there
      CountDelivery(expected, 3, 0, 1);
      AddAttachReply(expected, "15.MSG", other, 3, "TETRIS.ZIP", 0);
      CountDelivery(expected, 3, 0, 2);
      ExpectOutcome(world, expected);
      continue;
    }
    AddAttachReply(expected, "14.MSG", other, 3, "TETRIS.ZIP", 0);  // above its request, 13
    CountDelivery(expected, 3, 0, 2);
    EXPECT_NE(first.err.find(says), std::string::npos) << first.err;
    ExpectOutcome(world, expected);

    // The tosser writes the second half.
    world.Replace(BoardLayout::Message("12.MSG"), Stored(request, std::string("TETRIS.ZIP\rNOSUCH.ZIP\r\0", 23)));
    testing::ProgramResult second = world.Run();

    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_EQ(second.err, "");
    expected.netmail.erase("12.MSG");
    AddAttachReply(expected, "15.MSG", request, 3, "TETRIS.ZIP", 0);
    CountDelivery(expected, 3, 0, 1);
    AddFailureReply(expected, "16.MSG", request, "NOSUCH.ZIP");
    ExpectOutcome(world, expected);
  }
}

// One request under two names in the folder (a hard link, a symbolic link either way
// round) is answered once, and no name of it is left behind, not even a dangling link.
TEST_F(HeldRequestTest, ARequestUnderTwoNamesIsAnsweredOnceAndBothNamesGo) {
  struct Case {
    const char* what;
    const char* file;  // the request as stored
    const char* link;  // its second name
    bool symbolic;
    bool absolute;  // the symbolic link names its target by its host path
  };
  const Case cases[] = {
      {"hard link", "12.MSG", "14.MSG", false, false},
      {"symbolic link above the request", "12.MSG", "14.MSG", true, false},
      {"symbolic link above the request, absolute", "12.MSG", "14.MSG", true, true},
      {"symbolic link below the request", "14.MSG", "12.MSG", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage(c.file, request, "TETRIS.ZIP\r"));
    RequestWorld world(board);
    const std::string link = world.Netmail(c.link);
    if (c.symbolic) {
      std::string target = c.absolute ? world.Netmail(c.file) : std::string(c.file);
      ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    } else {
      ASSERT_EQ(::link(world.Netmail(c.file).c_str(), link.c_str()), 0);
    }

    testing::ProgramResult result = world.Run();

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    // The scan meets the request as 12.MSG either way; its reply goes above that.
    EXPECT_EQ(testing::ListFolder(world.Netmail()), (std::vector<std::string>{"11.MSG", "13.MSG"}));
    Outcome expected = Untouched(board);
    expected.netmail.erase(c.file);
    AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
    CountDelivery(expected, 3, 0, 1);
    ExpectOutcome(world, expected);
  }
}

}  // namespace
}  // namespace tolvex::e2e

namespace tolvex::e2e {
namespace {

// Every number taken: the held request's own number is never given to a reply, so a reply
// that finds no other number fails as in a full folder, and what is left of the request
// goes back under its own name. With one number free, the first reply takes it and the
// request goes back with the line not answered.
TEST_F(RequestRunTest, WithEveryNumberTakenTheRequestKeepsItsOwnNumber) {
  struct Case {
    const char* what;
    std::vector<int> free;  // numbers left free besides the request's own
    int replies;            // stored before the folder is full
    const char* put_back_lines;
  };
  const Case cases[] = {
      {"no number free", {}, 0, "TETRIS.ZIP\rNOSUCH.ZIP\r"},
      {"one number free", {13}, 1, "NOSUCH.ZIP\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rNOSUCH.ZIP\r"));
    RequestWorld world(board);
    // One file under every other name: the numbers are taken, and the scan reads one
    // message that is no request.
    const std::string filler = world.Netmail("11.MSG");
    for (int number = 2; number <= 32767; ++number) {
      if (number == 11 || number == 12 || std::count(c.free.begin(), c.free.end(), number)) continue;
      ASSERT_EQ(::link(filler.c_str(), world.Netmail(std::to_string(number) + ".MSG").c_str()), 0) << number;
    }

    testing::ProgramResult result = world.Run();

    EXPECT_TRUE(EndedWithRuntimeError(result, 5)) << result.out << result.err;
    EXPECT_NE(result.err.find("no free message number"), std::string::npos) << result.err;
    const std::string left = c.put_back_lines;
    std::string lines = std::to_string(std::count(left.begin(), left.end(), '\r'));
    EXPECT_NE(result.err.find("put back as 12.MSG with " + lines + " lines"), std::string::npos) << result.err;
    std::string put_back = testing::ReadFileBytes(world.Netmail("12.MSG"));
    EXPECT_EQ(put_back.substr(kMsgHeaderSize), std::string(c.put_back_lines) + '\0');
    EXPECT_FALSE(testing::FileExists(world.Netmail("12.MSG.held")));
    if (c.replies == 1) {
      std::string reply = testing::ReadFileBytes(world.Netmail("13.MSG"));
      EXPECT_TRUE(SameBytes(reply, AttachReplyBytes(request, "C:\\FILES\\PUBLIC\\TETRIS.ZIP", "Tetris clone\rfor DOS")));
    }
  }
}

}  // namespace
}  // namespace tolvex::e2e

namespace tolvex::e2e {
namespace {

// Temporary files in the netmail folder: those of a run that is gone are removed before
// the scan, those of a living process and names not of our form are left alone; and a run
// killed outright while it writes a reply leaves none (the reply is written into a file
// with no name until its link), and the next run answers the request.
TEST_F(RequestRunTest, TemporariesOfRunsThatAreGoneAreRemovedFirst) {
  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".tolvex-" + std::to_string(gone) + "-0.tmp", true},
      {".tolvex-" + std::to_string(::getpid()) + "-3.tmp", false},  // a living process
      {".tolvex-x1-0.tmp", false},                                  // not a PID
      {".tolvex-" + std::to_string(gone) + "-0.tmp.keep", false},   // not a temporary
  };
  board::Board board = StandardBoard();
  RequestWorld world(board);
  for (const Case& c : cases) world.Replace(std::string(board::BoardLayout::kNetmail) + "/" + c.name, "partial");
  testing::ProgramResult result = world.Run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const Case& c : cases) EXPECT_EQ(testing::FileExists(world.Netmail(c.name)), !c.removed) << c.name;

  // A run killed outright (SIGKILL) in the middle of storing its first reply.
  board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), "TETRIS.ZIP\r"));
  RequestWorld killed(board);
  RunOptions options;
  options.faults = "link:13.MSG:1:signal=SIGKILL";
  testing::ProgramResult first = killed.Run(options);
  EXPECT_EQ(first.signal, SIGKILL);
  auto temporaries = [&] {
    int count = 0;
    for (const std::string& name : testing::ListFolder(killed.Netmail())) count += name.starts_with(".tolvex-");
    return count;
  };
  // The reply was written into a file with no name, which went with the process.
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(killed.Run().exit_status, 0);
  EXPECT_EQ(temporaries(), 0);
}

}  // namespace
}  // namespace tolvex::e2e

namespace tolvex::e2e {
namespace {

// Case twins: 5.MSG and 5.msg are two messages (a Linux tosser working from a stale listing
// makes such pairs). The scan reads every spelling of a number, in byte order, so a request
// beside its twin is answered whichever spelling it has; no reply is stored under a number
// any spelling of which exists, and the twin that is no request is left as it was.
TEST_F(RequestRunTest, ARequestBesideItsCaseTwinIsAnswered) {
  struct Case {
    const char* request_name;
    const char* other_name;
  };
  const Case cases[] = {{"5.msg", "5.MSG"}, {"5.MSG", "5.msg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("request ") + c.request_name + " beside " + c.other_name);
    board::Board board = StandardBoard();
    board.messages.clear();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    MsgHeader note = RequestHeader("Someone Else", "Hello", "Sysop");
    board.messages.push_back(RequestMessage(c.request_name, request, "TETRIS.ZIP\rNOSUCH.ZIP\r"));
    board.messages.push_back(RequestMessage(c.other_name, note, "Just saying hello.\r"));
    board.messages.push_back(RequestMessage("6.MSG", note, "And again.\r"));
    RequestWorld world(board);

    testing::ProgramResult result = world.Run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    Outcome expected = Untouched(board);
    expected.netmail.erase(c.request_name);
    // Replies above the highest number: the replies take the request's spelling's case.
    const bool lower = std::string(c.request_name).ends_with(".msg");
    AddAttachReply(expected, lower ? "7.msg" : "7.MSG", request, 3, "TETRIS.ZIP", 0);
    CountDelivery(expected, 3, 0, 1);
    AddFailureReply(expected, lower ? "8.msg" : "8.MSG", request, "NOSUCH.ZIP");
    ExpectOutcome(world, expected);
    // Once answered, a second run finds nothing more to do.
    testing::ProgramResult again = world.Run();
    EXPECT_EQ(again.exit_status, 0);
    ExpectOutcome(world, expected);
  }
}

}  // namespace
}  // namespace tolvex::e2e
