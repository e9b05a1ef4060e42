// What a remote system cannot make the run do: answer more than a capped number of names,
// answer our own replies, write raw bytes of its text to stderr, or cut a reply short with
// a NUL.

#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

class RequestLimitsTest : public RequestRunTest {};

std::string CapText(int rest, int most) {
  return std::to_string(rest) + " names not answered: at most " + std::to_string(most) + " per request";
}

// 5,000 lines: the first 100 are answered one reply each, the other 4,900 in one reply in
// the failure reply's form, sent first: the cap belongs to the request, so that what a
// put-back keeps of it is always within the cap.
TEST_F(RequestLimitsTest, ARequestOfFiveThousandLinesGetsAHundredAnswersAndOneAboutTheRest) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  std::string body = "TETRIS.ZIP\r";
  std::vector<std::string> names;
  for (int i = 2; i <= 5000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.ZIP", i);
    names.push_back(name);
    body += std::string(name) + "\r";
  }
  board.messages.push_back(RequestMessage("12.MSG", request, body));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  AddFailureReply(expected, "13.MSG", request, CapText(4900, 100));  // above the request
  AddAttachReply(expected, "14.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, 1);
  for (int i = 0; i < 99; ++i) AddFailureReply(expected, std::to_string(15 + i) + ".MSG", request, names[i]);
  ExpectOutcome(world, expected);
}

// TOLVEX_MAX_NAMES counts units, not lines: "!open" with the line after it is one, and so
// is an empty line with the line after it.
TEST_F(RequestLimitsTest, TheCapCountsUnits) {
  struct Case {
    const char* max_names;
    int answered;  // units answered; the rest, if any, get the one reply
  };
  const Case cases[] = {{"3", 3}, {"4", 4}, {"5", 5}, {"6", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TOLVEX_MAX_NAMES=") + c.max_names);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(
        RequestMessage("12.MSG", request, "TETRIS.ZIP\rMEMBERS.ZIP\rNOSUCH.ZIP\r!open\rVAULT.ARJ\r\rEXTRA.ZIP\r"));
    RequestWorld world(board);
    RunOptions options;
    options.env["TOLVEX_MAX_NAMES"] = c.max_names;

    testing::ProgramResult result = world.Run(options);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.MSG");
    struct Answer {
      int area;  // 0: a failure reply
      std::size_t file;
      const char* name;
    };
    const Answer answers[] = {
        {3, 0, "TETRIS.ZIP"}, {2, 0, "MEMBERS.ZIP"}, {0, 0, "NOSUCH.ZIP"}, {3, 1, "VAULT.ARJ"}, {0, 0, "EXTRA.ZIP"}};
    int number = 13;  // above the request
    if (c.answered < 5) {  // the units past the cap are told first
      AddFailureReply(expected, std::to_string(number++) + ".MSG", request, CapText(5 - c.answered, std::atoi(c.max_names)));
    }
    for (int i = 0; i < c.answered; ++i, ++number) {
      const Answer& a = answers[i];
      std::string msg = std::to_string(number) + ".MSG";
      if (a.area == 0) {
        AddFailureReply(expected, msg, request, a.name);
      } else {
        AddAttachReply(expected, msg, request, a.area, a.name, a.file);
        CountDelivery(expected, a.area, a.file, 1);
      }
    }
    ExpectOutcome(world, expected);
  }
}

// A remote system that calls itself "Tolvex" gets its answers like anyone, addressed to
// "Tolvex"; the scan and the next run leave those replies alone, as every message whose
// sender is our replies' own name.
TEST_F(RequestLimitsTest, ARequestFromTolvexIsAnsweredOnceAndItsRepliesStay) {
  for (const char* sender : {"Tolvex", "TOLVEX", "tolvex", "ToLvEx"}) {
    SCOPED_TRACE(sender);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader(sender, "");
    board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rNOSUCH.ZIP\r"));
    RequestWorld world(board);

    testing::ProgramResult first = world.Run();

    EXPECT_EQ(first.exit_status, 0) << first.err;
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.MSG");
    AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
    CountDelivery(expected, 3, 0, -1);
    AddFailureReply(expected, "14.MSG", request, "NOSUCH.ZIP");
    ExpectOutcome(world, expected);
    std::map<std::string, std::string> after_one = Snapshot(world);

    testing::ProgramResult second = world.Run();

    EXPECT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(Snapshot(world), after_one);
  }
}

TEST_F(RequestLimitsTest, AMessageFromOurRepliesOwnNameIsNoRequest) {
  for (const char* sender : {"Tolvex 2.21", "TOLVEX 2.21", "tolvex 2.21"}) {
    SCOPED_TRACE(sender);
    board::Board board = StandardBoard();
    board.messages.push_back(RequestMessage("12.MSG", RequestHeader(sender, ""), "TETRIS.ZIP\r"));
    RequestWorld world(board);

    testing::ProgramResult result = world.Run();

    EXPECT_EQ(result.exit_status, 0) << result.err;
    ExpectOutcome(world, Untouched(board));
  }
}

// Every byte of stderr is printable UTF-8 text or a line end.
::testing::AssertionResult OnlyEscapedText(const std::string& err) {
  for (std::size_t i = 0; i < err.size(); ++i) {
    auto byte = static_cast<unsigned char>(err[i]);
    bool control = (byte < 0x20 && byte != '\n') || byte == 0x7F;
    // A byte from 0x80 up is only ever part of a two- or three-byte UTF-8 sequence.
    std::size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 0;
    bool broken = length == 0 || i + length > err.size();
    for (std::size_t k = 1; !broken && k < length; ++k) broken = (static_cast<unsigned char>(err[i + k]) & 0xC0) != 0x80;
    if (control || broken) {
      return ::testing::AssertionFailure() << "raw byte " << static_cast<int>(byte) << " at " << i << " of: " << err;
    }
    i += length - 1;
  }
  return ::testing::AssertionSuccess();
}

// A sender's name with an escape sequence, a bell, a code page 437 letter and a backslash
// reaches stderr only escaped, in every line that names the requester: the put-back, a
// reply that cannot be stored, counts that could not be raised, a request that could not
// be put back (with its unanswered lines), a request still being written.
TEST_F(RequestLimitsTest, ASendersNameReachesStderrOnlyEscaped) {
  const std::string name = "Eve\x1B[31m\x9A\\\x07x";
  const std::string escaped = "Eve\\x1B[31m\xC3\x9C\\\\\\x07x";  // Ü is 0x9A in code page 437
  struct Case {
    const char* what;
    const char* faults;
    bool whole;  // the request's body ends with its NUL
    int code;
    std::vector<std::string> lines;  // stderr holds each
  };
  // The replies go above the request (13, 14), so it goes back under its own name.
  const std::string put_back = "request from " + escaped + " (2:280/5.3) put back as 12.MSG with 1 lines";
  const Case cases[] = {
      {"a reply that cannot be stored", "create:14.MSG:1:ENOSPC", true, 5,
       {"cannot store reply \"File Request Failed\" to " + escaped, put_back}},
      {"counts not raised", "write:fdb3.hdr:1:EIO", true, 101,
       {"reply 13 sending \"TETRIS.ZIP\" to " + escaped + " was made; not raised:", put_back}},
      {"a request that cannot be put back", "create:14.MSG:1:ENOSPC;rename:*.MSG:0:EIO", true, 5,
       {"request from " + escaped + " (2:280/5.3) could not be put back", "  not answered: NO\\x1BSUCH.ZIP"}},
      {"a request still being written", "", false, 0,
       {"request 12.MSG from " + escaped + " is still being written"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader(name, "");
    std::string body = "TETRIS.ZIP\rNO\x1BSUCH.ZIP\r";
    if (c.whole) {
      board.messages.push_back(RequestMessage("12.MSG", request, body));
    } else {
      board.messages.push_back({"12.MSG", request, body});
    }
    RequestWorld world(board);
    RunOptions options;
    options.faults = c.faults;

    testing::ProgramResult result = world.Run(options);

    if (c.code == 0) {
      EXPECT_EQ(result.exit_status, 0) << result.err;
    } else {
      EXPECT_TRUE(EndedWithRuntimeError(result, c.code)) << result.out << result.err;
    }
    EXPECT_TRUE(OnlyEscapedText(result.err));
    for (const std::string& line : c.lines) EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
  }
}

// A folder from the BBS's files with control bytes in it is escaped too where a failure
// names it (its backslashes stay single: it is a DOS path).
TEST_F(RequestLimitsTest, APathFromTheBbsFilesReachesStderrOnlyEscaped) {
  board::Board board = StandardBoard();
  board.user_file_folder = "C:\\RA\\\x1B[2J\x9A";
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r"));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  EXPECT_TRUE(EndedWithRuntimeError(result, 3)) << result.out << result.err;
  EXPECT_TRUE(OnlyEscapedText(result.err));
  EXPECT_NE(result.err.find("C:\\RA\\\\x1B[2J\xC3\x9C\\USERS.BBS"), std::string::npos) << result.err;
  ExpectOutcome(world, Untouched(board));
}

// A NUL inside a request line is not quoted into the failure reply: the reply's only NUL
// after its header is the one that ends it.
TEST_F(RequestLimitsTest, ANulInARequestLineIsNotQuotedInTheReply) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, std::string("NO\0SUCH.ZIP\r", 12)));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string reply = testing::ReadFileBytes(world.Netmail("13.MSG"));
  ASSERT_GT(reply.size(), kMsgHeaderSize);
  EXPECT_EQ(reply.find('\0', kMsgHeaderSize), reply.size() - 1);
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  AddFailureReply(expected, "13.MSG", request, "NOSUCH.ZIP");
  ExpectOutcome(world, expected);
}

}  // namespace
}  // namespace tolvex::e2e

namespace tolvex::e2e {
namespace {

// The cap after a put-back: a request of 150 names whose run is ended after k replies by
// SIGTERM, then a clean run. The units past the cap were told before any was answered, so
// the put-back holds only what is left within the cap: 100 names are sent in all, and the
// 50 past the cap are told once.
TEST_F(RequestLimitsTest, TheCapHoldsAcrossAPutBack) {
  struct Case {
    int replies_before_the_end;  // links of replies made before the signal is taken
  };
  const Case cases[] = {{1}, {2}, {50}, {100}, {101}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ended after " + std::to_string(c.replies_before_the_end) + " replies");
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    std::string body;
    for (int i = 0; i < 150; ++i) body += "TETRIS.ZIP\r";
    board.messages.push_back(RequestMessage("12.MSG", request, body));
    RequestWorld world(board);
    RunOptions ended;
    ended.faults = "link:*.MSG:" + std::to_string(c.replies_before_the_end) + ":signal=SIGTERM";
    testing::ProgramResult first = world.Run(ended);
    testing::ProgramResult second = world.Run();
    EXPECT_EQ(second.exit_status, 0) << second.err;

    int sent = 0, told = 0, other = 0;
    for (const auto& [name, bytes] : FolderFiles(world.Netmail())) {
      if (name == "11.MSG") continue;
      if (bytes.find("TETRIS.ZIP") != std::string::npos && bytes.find("Tolvex 2.21") == 0) {
        ++sent;
      } else if (bytes.find("50 names not answered: at most 100 per request") != std::string::npos) {
        ++told;
      } else {
        ++other;
      }
    }
    EXPECT_EQ(sent, 100) << first.err << second.err;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(other, 0);
    Outcome counted = Untouched(board);
    for (int i = 0; i < 100; ++i) CountDelivery(counted, 3, 0, 1);
    std::string header = testing::ReadFileBytes(world.Drive(board::BoardLayout::Header(3)));
    EXPECT_EQ(static_cast<std::uint8_t>(header[69]) | static_cast<std::uint8_t>(header[70]) << 8,
              counted.board.areas[2].files[0].times_downloaded);
  }
}

}  // namespace
}  // namespace tolvex::e2e
