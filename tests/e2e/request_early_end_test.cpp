// Ends of a run that the fault sweep found wrong once: what stderr says of the counts
// when a write failed after storing them, a put-back that does not need the request list,
// a request list that cannot be removed, and a signal after the last file operation.

#include <gtest/gtest.h>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

class RequestEarlyEndTest : public RequestRunTest {};

TEST_F(RequestEarlyEndTest, StderrTellsWhatWasDoneAndTheRestIsPutBack) {
  enum Counted { kNothing, kHeaderOnly, kBoth };
  struct Case {
    const char* what;
    const char* faults;
    int status;
    Counted counted;         // TETRIS.ZIP's counts on disk
    const char* says;        // a line stderr must hold
    const char* never_says;  // one it must not
    bool put_back;           // NOSUCH.ZIP is back under the request's own name
    bool list_left;
  };
  const Case cases[] = {
      {"the header file's close fails once the count is written", "close:fdb3.hdr:1:EIO", 5, kHeaderOnly,
       "not raised: the download counters of USERS.BBS record 1", "the download count in", true, false},
      {"the header record written in part, its count in the part", "write:fdb3.hdr:1:short", 101, kHeaderOnly,
       "not raised: the download counters of USERS.BBS record 1", "the download count in", true, false},
      {"the caller's record written in part, its counters in the part", "write:users.bbs:1:short", 101, kBoth,
       "only 508 of 1016 bytes written", "not raised", true, false},
      // Every read of the list fails: the answer ends at once, and what is left is put back
      // all the same (from the list as extraction wrote it).
      {"the request list cannot be read back", "read:TEMP0.$$$:0:EIO", 100, kNothing,
       "put back as 12.MSG with 2 lines", "could not be put back", false, false},
      {"the answered request's list cannot be removed", "delete:TEMP0.$$$:1:EACCES", 0, kBoth,
       "the request list could not be removed", "put back", false, true},
      // The last operation reads the scan's last message: the signal comes after it.
      {"a signal after the last file operation", "close:14.MSG:2:signal=SIGTERM", 255, kBoth,
       "tolvex: ended by SIGTERM", "put back", false, false},
  };
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rNOSUCH.ZIP\r"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestWorld world(board);
    RunOptions options;
    options.faults = c.faults;

    testing::ProgramResult result = world.Run(options);

    if (c.status == 0 || c.status == 255) {
      EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    } else {
      EXPECT_TRUE(EndedWithRuntimeError(result, c.status)) << result.out << result.err;
    }
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(c.never_says), std::string::npos) << result.err;
    Outcome expected = Untouched(board);
    if (c.counted != kNothing) {
      expected.netmail.erase("12.MSG");
      AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
      CountDelivery(expected, 3, 0, c.counted == kBoth ? 1 : -1);
    }
    if (c.put_back) {
      board::FileBytes rest = board::MessageFileBytes(request, std::string("NOSUCH.ZIP\r\0", 12));
      expected.netmail["12.MSG"] = std::string(rest.begin(), rest.end());
    } else if (c.counted != kNothing) {
      AddFailureReply(expected, "14.MSG", request, "NOSUCH.ZIP");
    }
    if (c.list_left) expected.work["TEMP0.$$$"] = "TETRIS.ZIP\r\nNOSUCH.ZIP\r\n";
    ExpectOutcome(world, expected);
  }
}

}  // namespace
}  // namespace tolvex::e2e
