// Which body lines of a request become request lines: seen through the replies, since
// every line that names nothing on the board is answered by a failure reply naming it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

struct ExtractionCase {
  const char* what;
  std::string body;                // the stored body, as the mailer left it
  std::vector<std::string> names;  // the names the failure replies give, in order
};

std::string Repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// 300 characters with no "!": the cut at 255 falls inside a run of digits.
const std::string kLongLine = Repeat("0123456789", 30);

std::vector<ExtractionCase> Cases() {
  using namespace std::string_literals;
  return {
      {"kludges only", "\x01INTL 1:234/56 2:280/5\r\x01MSGID: 2:280/5.3 1a2b3c4d\r\x01PID: X 1\r"s, {}},
      {"CR LF lines", "ONE.ZIP\r\nTWO.ZIP\r\n", {"ONE.ZIP", "TWO.ZIP"}},
      {"LF alone is no line end", "ONE.ZIP\nTWO.ZIP\r", {"ONE.ZIPTWO.ZIP"}},
      {"0x01 mid-line keeps what came before", "ab\x01" "cd\ref\r", {"abef"}},
      {"0x01 mid-line then a normal line", "XY\x01kludge\r\rNEXT.ZIP\r", {"XY", "NEXT.ZIP"}},
      {"no CR at all", "NAME.ZIP\nOTHER.ZIP", {}},
      {"last line without CR", "FIRST.ZIP\rLAST.ZIP", {"FIRST.ZIP"}},
      {"tear line stops", "A.ZIP\r--- Tolvex 2.21\rB.ZIP\r", {"A.ZIP"}},
      {"bare tear line stops", "A.ZIP\r---\rB.ZIP\r", {"A.ZIP"}},
      {"row of dashes stops", "-------------\rB.ZIP\r", {}},
      {"two dashes do not stop", "A.ZIP\r--\rB.ZIP\r", {"A.ZIP", "--", "B.ZIP"}},
      {"dashes inside a line do not stop", "A---.ZIP\r", {"A---.ZIP"}},
      {"300 characters keep their first 255", kLongLine + "\r", {kLongLine.substr(0, 255)}},
      {"blanks and case kept", "  Mixed Case.zip  \r\tlower.txt\r", {"  Mixed Case.zip  ", "\tlower.txt"}},
      {"control bytes kept", "a\x00" "b\x8D" "c\x02" "d\x7F" "e\xE9\r"s, {"a\x00" "b\x8D" "c\x02" "d\x7F" "e\xE9"s}},
      // An empty line makes the line after it a whole name, not split at its "!"; were the
      // empty line lost, the name would be "A".
      {"empty line kept", "\rA!B\r", {"A!B"}},
      {"empty last line kept", "A.ZIP\r\r", {"A.ZIP", ""}},
  };
}

class RequestExtractionTest : public RequestRunTest {};

TEST_F(RequestExtractionTest, EveryLineThatCanNameAFileIsAnsweredInOrder) {
  for (const ExtractionCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, c.body));
    RequestWorld world(board);

    testing::ProgramResult result = world.Run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.MSG");
    int number = 13;  // above the request's number
    for (const std::string& name : c.names) {
      AddFailureReply(expected, std::to_string(number++) + ".MSG", request, name);
    }
    ExpectOutcome(world, expected);
  }
}

// A request of its header alone: a tosser writing in place writes the header first, so
// while it is new it is left like any request without its final NUL; once its writer's
// minute is over it is deleted unanswered.
TEST_F(RequestExtractionTest, ARequestWithNoBodyIsDeletedUnanswered) {
  struct Case {
    std::time_t age;  // seconds since the request was written
    bool left;
  };
  for (const Case& c : {Case{0, true}, Case{70, false}}) {
    SCOPED_TRACE(std::to_string(c.age) + " seconds old");
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(board::BoardMessage{"12.MSG", request, ""});
    RequestWorld world(board);
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= c.age;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, world.Netmail("12.MSG").c_str(), times, 0), 0);

    testing::ProgramResult result = world.Run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, c.left ? "tolvex: request 12.MSG from Sam Caller is still being written (its body has no "
                                   "final NUL): left for the next run\n"
                                 : "");
    Outcome expected = Untouched(board);
    if (!c.left) expected.netmail.erase("12.MSG");
    ExpectOutcome(world, expected);
  }
}

// The request is read and deleted under the name the reader found it by, whatever letter
// case the mailer gave it, and its reply takes the case of that name: the tosser that
// stored it in lower case is the one that exports the reply.
TEST_F(RequestExtractionTest, ARequestInLowerCaseIsReadAndDeleted) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.msg", request, "NOPE.ZIP\r"));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.msg");
  AddFailureReply(expected, "13.msg", request, "NOPE.ZIP");
  ExpectOutcome(world, expected);
}

// Without SETUP.FD and without a third argument the netmail folder is empty: messages are
// bare names in the current folder, and so is the request that is read and deleted.
TEST_F(RequestExtractionTest, WithAnEmptyNetmailFolderTheRequestIsTheOneInTheCurrentFolder) {
  board::Board board = StandardBoard();
  RequestWorld world(board);
  std::filesystem::create_directories(world.Drive("nosetup"));
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board::BoardMessage stored = RequestMessage("5.MSG", request, "TETRIS.ZIP\rNOPE.ZIP\r");
  board::FileBytes bytes = board::MessageFileBytes(stored.header, stored.body);
  {
    std::ofstream out(world.Work("5.MSG"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  RunOptions options;
  options.env["FD"] = "C:\\NOSETUP";
  // A folder joined with a backslash would name \5.MSG at the root; it must not be used.
  struct stat root_before {};
  bool root_had = ::stat("/5.MSG", &root_before) == 0;

  testing::ProgramResult result = world.Run(options);

  struct stat root_after {};
  bool root_has = ::stat("/5.MSG", &root_after) == 0;
  EXPECT_EQ(root_has, root_had);
  if (root_had && root_has) {
    EXPECT_EQ(root_after.st_size, root_before.st_size);
    EXPECT_EQ(root_after.st_mtim.tv_sec, root_before.st_mtim.tv_sec);
    EXPECT_EQ(root_after.st_mtim.tv_nsec, root_before.st_mtim.tv_nsec);
  }

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(HasLogLine(result, std::string(kLogMarker) + "SETUP.FD not found ... using netmail path given"))
      << result.out;
  Outcome expected = Untouched(board);  // the mailer's own folder is not looked at
  // The request was the only message here: the replies go above its number.
  AddAttachReply(expected, "6.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, 1);
  AddFailureReply(expected, "7.MSG", request, "NOPE.ZIP");
  expected.work = expected.netmail;
  expected.netmail = Untouched(board).netmail;
  expected.work.erase("11.MSG");
  ExpectOutcome(world, expected);
}

}  // namespace
}  // namespace tolvex::e2e
