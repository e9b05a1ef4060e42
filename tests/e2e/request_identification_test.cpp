// Who the requester is decides the level the request runs under: seen through what the
// level lets through, whose counters are raised, and the identification line in the log.

#include <gtest/gtest.h>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

// Area 1 opens at 100, area 2 only at 65535; the request asks for one file of each.
board::Board GatedBoard(std::vector<board::BoardUser> users) {
  board::Board board;
  board.seed = 5;
  board.users = std::move(users);
  // The two thresholds let the pair of answers reveal the level: 10 opens neither area, 100 opens
  // the first only, 65535 opens both. A level equal to the threshold is enough.
  board.areas = {
      {"Members", "C:\\FILES\\MEMBERS", 100, {{"GATED.ZIP", 5120, 3, 0, "", "Members only"}}},
      {"Top", "C:\\FILES\\TOP", 65535, {{"TOP.ZIP", 2048, 0, 0, "", "The very top"}}},
  };
  return board;
}

const std::string kGatedLines = "GATED.ZIP\rTOP.ZIP\r";

// One list of users and one request against it, with everything the run should show. A row with
// matched at -1 has both gets_ flags false, because the default level of 10 opens neither area.
struct IdentityCase {
  const char* what;
  std::vector<board::BoardUser> users;
  std::string from;
  std::string subject;
  std::string log_line;  // the identification result, after the step marker
  int matched;           // 0-based record that matched, -1 for none
  bool gets_gated;       // level 100 or more
  bool gets_top;         // level 65535
};

std::vector<IdentityCase> Cases() {
  board::BoardUser john{"John Doe", "secret", 100, 40, 500, 600};
  board::BoardUser john_top{"John Doe", "secret", 65535, 0, 0, 0};
  // Same name as john but another password and a higher level: picked by name alone, it would log
  // 65535 and send TOP.ZIP as well.
  board::BoardUser john_other{"John Doe", "other", 65535, 7, 7, 7};
  board::BoardUser john_blank{"John Doe", "", 100, 1, 1, 1};
  // Shares John's password and is listed before him, so a match on the password alone would log
  // Alice at 300 and raise the counts of record 0 instead of 1.
  board::BoardUser alice{"Alice", "secret", 300, 0, 0, 0};
  // The 10 in this text is the level the test passes to AtLevel; the two have to change together.
  const std::string no_match = "No User/Password Match - using default Security 10";
  return {
      {"name differing in case only", {john}, "JOHN DOE", "secret", no_match, -1, false, false},
      {"name with a trailing blank", {john}, "John Doe ", "secret", no_match, -1, false, false},
      {"subject in lower case", {john}, "John Doe", "secret", "Password match for John Doe using Security 100", 0, true, false},
      {"subject in mixed case", {john}, "John Doe", "SeCrEt", "Password match for John Doe using Security 100", 0, true, false},
      {"subject with a blank", {john}, "John Doe", "secret ", no_match, -1, false, false},
      {"empty subject, empty password", {john_blank}, "John Doe", "", "Password match for John Doe using Security 100", 0, true, false},
      {"empty subject, a password", {john}, "John Doe", "", no_match, -1, false, false},
      {"right password, other name", {alice, john}, "John Doe", "secret", "Password match for John Doe using Security 100", 1, true, false},
      {"same name twice, second matching", {john_other, john}, "John Doe", "secret", "Password match for John Doe using Security 100", 1, true, false},
      {"level 65535", {john_top}, "John Doe", "secret", "Password match for John Doe using Security 65535", 0, true, true},
      {"no users at all", {}, "John Doe", "secret", no_match, -1, false, false},
  };
}

class RequestIdentificationTest : public RequestRunTest {};

TEST_F(RequestIdentificationTest, TheMatchedAccountSetsTheLevelAndTakesTheCounts) {
  for (const IdentityCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    board::Board board = GatedBoard(c.users);
    MsgHeader request = RequestHeader(c.from, c.subject);
    board.messages = {RequestMessage("1.MSG", request, kGatedLines)};
    RequestWorld world(board);

    testing::ProgramResult result = world.Run(AtLevel("10"));

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(HasLogLine(result, std::string(kLogMarker) + c.log_line)) << result.out;
    // The expectation starts as the board before the run and receives only the changes due. With
    // no match CountDelivery is not called, so the listed users must keep their counts.
    Outcome expected = Untouched(board);
    expected.netmail.erase("1.MSG");
    // The request was the only message: the replies go above its number.
    if (c.gets_gated) {
      AddAttachReply(expected, "2.MSG", request, 1, "GATED.ZIP", 0);
      // Areas are numbered from 1, while files and user records count from 0: this is the first
      // file of the first area.
      CountDelivery(expected, 1, 0, c.matched);
    } else {
      // A failure takes the same number an attach would have taken, so the answer about TOP.ZIP is
      // 3.MSG either way.
      AddFailureReply(expected, "2.MSG", request, "GATED.ZIP");
    }
    if (c.gets_top) {
      AddAttachReply(expected, "3.MSG", request, 2, "TOP.ZIP", 0);
      CountDelivery(expected, 2, 0, c.matched);
    } else {
      AddFailureReply(expected, "3.MSG", request, "TOP.ZIP");
    }
    ExpectOutcome(world, expected);
  }
}

// Each request settles its own level: the known sender's 100 does not carry over to the
// stranger who asks next.
TEST_F(RequestIdentificationTest, AKnownAndAnUnknownSenderInOneRun) {
  board::Board board = GatedBoard({{"John Doe", "secret", 100, 0, 0, 0}});
  MsgHeader known = RequestHeader("John Doe", "secret");
  // The subject is John's password, so only the name keeps this sender from matching his record.
  MsgHeader stranger = RequestHeader("Stranger", "secret");
  stranger.OrigNode = 77;
  // Replies are numbered above the highest message present, 4, so the first is 5.MSG even though
  // it answers 3.MSG.
  board.messages = {RequestMessage("3.MSG", known, "GATED.ZIP\r"),
                    RequestMessage("4.MSG", stranger, "GATED.ZIP\r")};
  RequestWorld world(board);

  testing::ProgramResult result = world.Run(AtLevel("10"));

  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> results;
  for (const std::string& line : LogLines(result.out)) {
    // The search is case-sensitive and the two results spell the word differently: "Password
    // match" and "No User/Password Match".
    if (line.find("Match") != std::string::npos || line.find("match") != std::string::npos) {
      results.push_back(line);
    }
  }
  // Comparing the whole list also catches a missing, repeated or swapped result, which a search
  // for single lines would miss.
  EXPECT_EQ(results, (std::vector<std::string>{
                         std::string(kLogMarker) + "Password match for John Doe using Security 100",
                         std::string(kLogMarker) + "No User/Password Match - using default Security 10"}));
  Outcome expected = Untouched(board);
  expected.netmail.erase("3.MSG");
  expected.netmail.erase("4.MSG");
  AddAttachReply(expected, "5.MSG", known, 1, "GATED.ZIP", 0);
  CountDelivery(expected, 1, 0, 0);
  // The stranger runs at 10, below the 100 that area 1 needs, so no counts are raised for this
  // request.
  AddFailureReply(expected, "6.MSG", stranger, "GATED.ZIP");
  ExpectOutcome(world, expected);
}

TEST_F(RequestIdentificationTest, TheDefaultLevelIsShownAsGivenEvenWhenNegative) {
  board::Board board = GatedBoard({});
  MsgHeader request = RequestHeader("Stranger", "");
  // The name is in neither area, and the test looks only at the exit status and the logged level,
  // not at the reply.
  board.messages = {RequestMessage("1.MSG", request, "NOTHING.ZIP\r")};
  RequestWorld world(board);

  testing::ProgramResult result = world.Run(AtLevel("-7"));

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(HasLogLine(result, std::string(kLogMarker) +
                                     "No User/Password Match - using default Security -7"))
      << result.out;
}

}  // namespace
}  // namespace tolvex::e2e
