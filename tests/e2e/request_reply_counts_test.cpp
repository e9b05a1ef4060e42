// A reply and its counts: a signal at any step of a delivery leaves both or neither, and
// the counts are raised on the records as the BBS left them at that moment.

#include <gtest/gtest.h>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

class ReplyCountsTest : public RequestRunTest {};

// SIGTERM at one step of answering "TETRIS.ZIP" (an attach reply and its counts) and then
// "NOSUCH.ZIP" (a failure reply). Until the attach reply is about to be named the run
// ends with nothing of it; from then on it ends only once the counts are written. Either
// way no temporary file and no request list is left, and what was not answered is back
// in the folder, so that a second run leaves what one clean run leaves.
TEST_F(ReplyCountsTest, ASignalAtAnyStepOfAReplyLeavesTheReplyWithItsCountsOrNeither) {
  struct Case {
    const char* moment;  // op:name:nth at which the signal comes
    int replies;         // replies stored when the run ends
  };
  const Case cases[] = {
      {"close:12.MSG:1", 0},      // the request has been read
      {"create:TEMP0.$$$:1", 0},  // the request list is being made
      {"open:files.ra:1", 0},     // the BBS files are being opened
      {"rename:12.MSG.held:1", 0},
      {"open:fdb3.hdr:1", 0},  // the header record checked
      // The last file operation before the delivery: the signal is seen only once the
      // reply and its counts are done.
      {"read:fdb3.hdr:1", 1},
      {"open:fdb3.txt:1", 1},  // the reply's description
      {"create:13.MSG:1", 1},  // the reply's name (above the request's) checked
      {"write:13.MSG:1", 1},   // its temporary file written, synced, closed
      {"close:13.MSG:1", 1},
      {"link:13.MSG:1", 1},    // given its name
      {"read:fdb3.hdr:2", 1},  // the header record read afresh, raised
      {"write:fdb3.hdr:1", 1},
      {"close:fdb3.hdr:1", 1},
      {"read:users.bbs:3", 1},  // the caller's counts before the reply, for the journal
      {"read:users.bbs:4", 1},  // the caller's record read afresh under its lock
      {"write:users.bbs:1", 1},
      {"create:14.MSG:1", 2},  // the failure reply
      {"write:14.MSG:1", 2},
      {"link:14.MSG:1", 2},
  };
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  const std::string body = "TETRIS.ZIP\rNOSUCH.ZIP\r";
  board.messages.push_back(RequestMessage("12.MSG", request, body));
  RequestWorld clean(board);
  ASSERT_EQ(clean.Run().exit_status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    RequestWorld world(board);
    RunOptions options;
    options.faults = std::string(c.moment) + ":signal=SIGTERM";

    testing::ProgramResult first = world.Run(options);

    EXPECT_EQ(first.exit_status, 255) << first.out << first.err;
    EXPECT_NE(first.err.find("tolvex: ended by SIGTERM"), std::string::npos) << first.err;
    Outcome expected = Untouched(board);  // the request back whole
    if (c.replies >= 1) {
      expected.netmail.erase("12.MSG");
      AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
      CountDelivery(expected, 3, 0, 1);
      // What is left goes back under the request's own name, below its replies.
      board::FileBytes rest = board::MessageFileBytes(request, std::string("NOSUCH.ZIP\r\0", 12));
      expected.netmail["12.MSG"] = std::string(rest.begin(), rest.end());
    }
    if (c.replies == 2) {
      expected.netmail.erase("12.MSG");  // answered whole: nothing goes back
      AddFailureReply(expected, "14.MSG", request, "NOSUCH.ZIP");
    }
    ExpectOutcome(world, expected);  // also: no .tolvex-*.tmp, no TEMP0.$$$

    testing::ProgramResult second = world.Run();

    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_EQ(Snapshot(world), Snapshot(clean));
  }
}

// The BBS changes the file's header record (a download of its own, the file marked
// unavailable, a new password) or the caller's record while the reply is being stored:
// the change stays, and the delivery is still counted on top of it. The delivery itself
// was decided on the record as first read.
TEST_F(ReplyCountsTest, ABbsChangeBetweenTheCheckAndTheRaiseSurvives) {
  struct Case {
    const char* what;
    const char* file;     // layout path poked
    std::size_t offset;
    std::string bytes;
  };
  constexpr std::size_t kVaultRecord = 194;  // VAULT.ARJ is the second record of area 3
  constexpr std::size_t kSamRecord = 1016;   // Sam Caller is the second user
  const std::string header = BoardLayout::Header(3);
  const Case cases[] = {
      {"a download on the BBS", header.c_str(), kVaultRecord + 69, std::string("\xF4\x01", 2)},
      {"the file marked unavailable", header.c_str(), kVaultRecord + 71, "\x01"},
      {"a new password", header.c_str(), kVaultRecord + 72, "\x03NEW"},
      {"the caller's downloads on the BBS", BoardLayout::kUsers, kSamRecord + 464,
       std::string("\xE8\x03\x00\x00", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, "VAULT.ARJ!open\r"));
    RequestWorld world(board);
    std::string hex;
    for (unsigned char byte : c.bytes) {
      static const char kHex[] = "0123456789ABCDEF";
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    RunOptions options;
    options.faults = "create:13.MSG:1:poke=" + world.Drive(c.file) + "@" + std::to_string(c.offset) + "=" + hex;

    testing::ProgramResult result = world.Run(options);

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.MSG");
    AddAttachReply(expected, "13.MSG", request, 3, "VAULT.ARJ", 1);  // above the request
    if (c.file == header) {
      // The record as the BBS left it, with the one download raised on top.
      board::FileBytes laid = board::HeaderFileBytes(board, 3);
      std::string bytes(laid.begin(), laid.end());
      bytes.replace(c.offset, c.bytes.size(), c.bytes);
      auto times = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[kVaultRecord + 69]) |
                                              static_cast<unsigned char>(bytes[kVaultRecord + 70]) << 8);
      ++times;
      bytes[kVaultRecord + 69] = static_cast<char>(times & 0xFF);
      bytes[kVaultRecord + 70] = static_cast<char>(times >> 8);
      expected.replaced[header] = bytes;
      CountDelivery(expected, 3, 1, 1);  // the caller's counters
    } else {
      expected.board.users[1].download_count = 1000;
      CountDelivery(expected, 3, 1, 1);
    }
    ExpectOutcome(world, expected);
  }
}

}  // namespace
}  // namespace tolvex::e2e
