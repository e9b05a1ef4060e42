// What the run keeps of what it read (the netmail folder's numbers, an index, FILES.RA,
// USERS.BBS's accounts) is trusted only while the file provably has not changed: a change
// another program makes during the run, right after the program's own read or its own
// count, is seen at the next step that looks again (the file database's: the next request). Every case runs with reuse on and with it switched off, and both must
// come out the same.

#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// The subject of every message of the netmail folder that is a reply.
std::vector<std::string> ReplySubjects(const RequestWorld& world) {
  std::vector<std::string> subjects;
  for (const auto& [name, bytes] : FolderFiles(world.Netmail())) {
    if (bytes.size() < 190 || bytes.compare(0, 11, "Tolvex 2.21") != 0) continue;
    subjects.push_back(bytes.substr(72, bytes.find('\0', 72) - 72));
  }
  return subjects;
}

struct ReuseCase {
  const char* what;
  void (*lay)(board::Board& board);
  // The rules that make another program's change at its moment; {drive} stands for the
  // host folder of drive C:.
  std::string faults;
  std::vector<std::string> subjects;  // of the replies, in name order
};

void TwoRequests(board::Board& board) {
  board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), "TETRIS.ZIP\r"));
  board.messages.push_back(RequestMessage("13.MSG", RequestHeader("Sam Caller", "letmein"), "PRIVATE.ZIP\r"));
}

void TwoRequestsForTheRenamedEntry(board::Board& board) {
  board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), "TETRIS.ZIP\r"));
  board.messages.push_back(RequestMessage("13.MSG", RequestHeader("Sam Caller", "letmein"), "NEWNAME.ZIP\r"));
}

void OneRequest(board::Board& board) {
  board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), "TETRIS.ZIP\r"));
}

std::vector<ReuseCase> Cases() {
  // Record 1 of area 3's index renamed in place (same size) and its header's password
  // taken off, right after the first request's search read them: the next request sees it
  // (the file database is proved once in each request, docs/reuse.md).
  std::string renamed = std::string(1, '\x0B') + "NEWNAME.ZIP";
  std::string index_rewrite = "open:fdb3.hdr:1:poke={drive}/" + BoardLayout::Index(3) + "@41=" + Hex(renamed) +
                              ";open:fdb3.hdr:1:poke={drive}/" + BoardLayout::Header(3) + "@" +
                              std::to_string(194 + 72) + "=00";
  // Sam Caller's level raised to 200 (area 1's) between the two requests.
  std::string users_change = "open:13.MSG:1:poke={drive}/" + std::string(BoardLayout::kUsers) + "@" +
                             std::to_string(1016 + 450) + "=C800";
  // The same, right after the first request's count was written to that very record.
  std::string users_change_after_count = "close:users.bbs:1:poke={drive}/" + std::string(BoardLayout::kUsers) +
                                         "@" + std::to_string(1016 + 450) + "=C800";
  // A request stored by the tosser while the scan reads 12.MSG.
  std::string stored = "open:12.MSG:1:rename={drive}/late.msg>{drive}/" + BoardLayout::Message("20.MSG");
  return {
      {"an index rewritten with its size kept", TwoRequestsForTheRenamedEntry, index_rewrite,
       {"C:\\FILES\\PUBLIC\\TETRIS.ZIP", "C:\\FILES\\PUBLIC\\NEWNAME.ZIP"}},
      {"a user's record changed between two requests", TwoRequests, users_change,
       {"C:\\FILES\\PUBLIC\\TETRIS.ZIP", "C:\\FILES\\SYSOP\\PRIVATE.ZIP"}},
      {"a user's record changed right after the program counted a delivery in it", TwoRequests,
       users_change_after_count, {"C:\\FILES\\PUBLIC\\TETRIS.ZIP", "C:\\FILES\\SYSOP\\PRIVATE.ZIP"}},
      {"a message stored during the scan", OneRequest, stored,
       {"C:\\FILES\\PUBLIC\\TETRIS.ZIP", "C:\\FILES\\MEMBERS\\MEMBERS.ZIP"}},
  };
}

class ReuseTest : public RequestRunTest {};

TEST_F(ReuseTest, AChangeRightAfterTheProgramsReadIsSeen) {
  for (const ReuseCase& c : Cases()) {
    for (const char* reuse_off : {"0", "1"}) {
      SCOPED_TRACE(std::string(c.what) + (reuse_off[0] == '1' ? ", reuse off" : ", reuse on"));
      board::Board board = StandardBoard();
      c.lay(board);
      RequestWorld world(board);
      board::FileBytes late = board::MessageFileBytes(RequestHeader("Sam Caller", "letmein"),
                                                      std::string("MEMBERS.ZIP\r\0", 13));
      world.Replace("late.msg", std::string(late.begin(), late.end()));
      world.Replace("FILES/PUBLIC/NEWNAME.ZIP", "");  // the file the renamed record names, as a rename leaves it
      RunOptions options;
      options.faults = c.faults;
      for (std::size_t at; (at = options.faults.find("{drive}")) != std::string::npos;) {
        options.faults.replace(at, 7, world.Drive("").substr(0, world.Drive("").size() - 1));
      }
      options.env["TOLVEX_NO_REUSE"] = reuse_off;

      testing::ProgramResult result = world.Run(options);

      EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
      EXPECT_EQ(ReplySubjects(world), c.subjects) << result.err;
    }
  }
}

}  // namespace
}  // namespace tolvex::e2e
