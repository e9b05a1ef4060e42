// The everyday request: a caller with an account asks for a plain file and a protected
// one with the wrong password.

#include <gtest/gtest.h>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

class TypicalRequestTest : public RequestRunTest {};

TEST_F(TypicalRequestTest, AnswersEachLineAndCountsTheDelivery) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r\nVAULT.ARJ!wrong\r\n"));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  // The request was the highest message; its number stays behind it, since a tosser that
  // has scanned up to a number never exports a message stored under it.
  AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
  CountDelivery(expected, 3, 0, 1);
  AddFailureReply(expected, "14.MSG", request, "VAULT.ARJ");
  ExpectOutcome(world, expected);
  EXPECT_EQ(expected.board.users[1].download_count, 13u);
  EXPECT_EQ(expected.board.users[1].download_kb_a, 3448u);
  EXPECT_EQ(expected.board.areas[2].files[0].times_downloaded, 8);
}

// The screen as a log: the BBS files are opened before the request is deleted, yet the
// steps show as they always have.
TEST_F(TypicalRequestTest, TheLogShowsEveryStep) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r\nVAULT.ARJ!wrong\r\n"));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  const std::string m(kLogMarker);
  EXPECT_EQ(result.out,
            "Tolvex v2.21\n"
            "\n" +
                m + "SETUP.FD read correctly\n"
                "Current Message: 12.MSG\n" +
                m + "Request Message Parsed correctly\n" +
                m + "CONFIG.RA and FILES.RA read successfully\n"
                "Current User: Sam Caller\n" +
                m + "Password match for Sam Caller using Security 100\n"
                "\n"
                " Current File:\n"
                " Current File:      TETRIS.ZIP\n"
                " Current File Area: Public Files\n" +
                m + "Writing FileAttach Message to Sam Caller ... Done!\n"
                " Current File:      VAULT.ARJ\n"
                " Current File Area: Public Files\n" +
                m + "Writing Failure Message to Sam Caller ... Done!\n"
                "Current Message: 14.MSG\n");  // the last reply, passed over
}

}  // namespace
}  // namespace tolvex::e2e
