// The run's memory against no memory at all: the same change made by another program at
// the same step of two runs (the test build's actions at the k-th open of a message, the
// k-th link of a reply, the k-th count write), one run with reuse and one with
// TOLVEX_NO_REUSE=1, must leave the same tree byte for byte. One row per kind of change
// that once left different trees, and per kind that never did; several k each.
//
// The requests ask for the same names again in later requests, so that a change made
// during one request shows in the next one's answers. A change to the file database made
// while a request is answered shows from the next request on, with reuse as without it,
// where the later names of that very request ask for other files (docs/reuse.md).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/request_fixture.h"
#include "support/host_layouts.h"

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

// Three requests from Sam Caller (level 100), each asking again for what the one before
// asked: a change during the first shows in the second and the third.
board::Board DifferentialBoard() {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\rMEMBERS.ZIP\rNOSUCH.ZIP\r"));
  board.messages.push_back(RequestMessage("13.MSG", request, "MEMBERS.ZIP\rTETRIS.ZIP\r"));
  board.messages.push_back(RequestMessage("14.MSG", request, "TETRIS.ZIP\rMEMBERS.ZIP\r"));
  return board;
}

// What a row lays beside the board before the runs (below the drive's folder), for its
// actions to move into place: the board's files as another program would rewrite them.
using Staging = std::map<std::string, std::string>;

// Area 3's index with TETRIS.ZIP (its record 0) named TETRIX.ZIP.
std::string RenamedIndexEntry() { return std::string(1, '\x0A') + "TETRIX.ZIP"; }

std::string BoardFile(const board::Board& board, const std::string& layout_path) {
  board::FileBytes bytes = board::BoardFiles(board).at(layout_path);
  return std::string(bytes.begin(), bytes.end());
}

board::Board WithTetrisRenamed() {
  board::Board board = DifferentialBoard();
  board.areas[2].files[0].name = "TETRIX.ZIP";
  return board;
}

board::Board WithPublicFilesForLevel200() {
  board::Board board = DifferentialBoard();
  board.areas[2].security = 200;
  return board;
}

struct Row {
  const char* kind;
  // Rules with {drive} for the drive's host folder and {k} for the step's number.
  std::string faults;
  std::vector<int> ks;
  Staging staging;
  std::map<std::string, std::string> env;  // {drive} replaced too
  bool drive_through_link = false;          // drive C: mapped through a symbolic link
};

Row MakeRow(const char* kind, std::string faults, std::vector<int> ks, Staging staging = {},
            std::map<std::string, std::string> env = {}, bool drive_through_link = false) {
  return Row{kind, std::move(faults), std::move(ks), std::move(staging), std::move(env), drive_through_link};
}

const std::string kIndex3 = "{drive}/" + BoardLayout::Index(3);
const std::string kUsersLevelOfSam = "{drive}/" + std::string(BoardLayout::kUsers) + "@" +
                                     std::to_string(testing::layout::users_bbs::kSize +
                                                    testing::layout::users_bbs::kSecurity);

std::vector<Row> Rows() {
  const std::string rename_tetris = "@0=" + Hex(RenamedIndexEntry());
  const std::string level_20 = "=1400";  // 20, little-endian: below the Members area's 100
  const std::string late = "rename={drive}/stage/late.msg>{drive}/" + BoardLayout::Message("30.MSG");
  board::FileBytes late_bytes = board::MessageFileBytes(RequestHeader("Sam Caller", "letmein"),
                                                        std::string("MEMBERS.ZIP\r\0", 13));
  const Staging late_message = {{"stage/late.msg", std::string(late_bytes.begin(), late_bytes.end())}};
  const Staging renamed_index = {{"stage/fdb3.idx", BoardFile(WithTetrisRenamed(), BoardLayout::Index(3))}};
  const Staging level_200_areas = {
      {"stage/FILES.RA", BoardFile(WithPublicFilesForLevel200(), BoardLayout::kAreas)}};
  return {
      // The kinds that once left different trees.
      MakeRow("A: an index entry renamed through a one-off shared mapping, at a message's open",
       "open:*.MSG:{k}:mpoke=" + kIndex3 + rename_tetris, {1, 2, 3, 4}),
      MakeRow("A: the same at a reply's link", "link:*.MSG:{k}:mpoke=" + kIndex3 + rename_tetris, {1, 3, 4}),
      MakeRow("A: the same at a count write", "write:FDB*.HDR:{k}:mpoke=" + kIndex3 + rename_tetris, {1, 2}),
      MakeRow("C: an exact-case spelling of the BBS folder made beside it",
       "open:*.MSG:{k}:mkdir={drive}/RA;open:*.MSG:{k}:rename={drive}/stage/FILES.RA>{drive}/RA/FILES.RA",
       {1, 2, 3},
       level_200_areas),
      MakeRow("C: the same at a reply's link",
       "link:*.MSG:{k}:mkdir={drive}/RA;link:*.MSG:{k}:rename={drive}/stage/FILES.RA>{drive}/RA/FILES.RA",
       {1, 3},
       level_200_areas),
      MakeRow("D: a second spelling of the netmail folder made during the run", "open:*.MSG:{k}:mkdir={drive}/fd/MAIL",
       {2, 3}),
      MakeRow("D: the same at a reply's link", "link:*.MSG:{k}:mkdir={drive}/fd/MAIL", {1, 2, 4}),
      MakeRow("E: a reply removed right after its link, at the count write that follows it",
       "write:FDB*.HDR:{k}:remove-newest={drive}/" + std::string(BoardLayout::kNetmail), {1, 2, 3}),
      MakeRow("F: a message stored while a reply is written, the drive reached through a link",
       "link:*.MSG:{k}:" + late, {1, 2, 5}, late_message, {}, true),
      MakeRow("G: USERS.BBS's level lowered right after the run's own count write, at the next header's open",
       "open:FDB*.HDR:{k}:poke=" + kUsersLevelOfSam + level_20, {2, 3, 4}),
      MakeRow("G: the same between the header's count and the user's", "write:FDB*.HDR:{k}:poke=" + kUsersLevelOfSam + level_20, {2, 3}),
      // Moments of the run's own that are no step of the DOS program's (an append to the
      // held request's journal) are seen where another program acts at them; a link made
      // where the netmail folder's path now names another folder is not taken into the
      // copy of the one held.
      MakeRow("D: a second spelling of the netmail folder made at a journal append",
       "write:*.journal:{k}:mkdir={drive}/fd/MAIL", {2, 3, 5}),
      MakeRow("the netmail folder's parent renamed and the folder made again with a message, at a reply's link",
       "link:*.MSG:{k}:rename={drive}/fd>{drive}/fd.old;link:*.MSG:{k}:mkdir={drive}/fd;"
       "link:*.MSG:{k}:mkdir={drive}/fd/mail;link:*.MSG:{k}:" + late,
       {1, 2}, late_message),
      // The kinds that never did.
      MakeRow("a same-size rewrite of an index", "open:*.MSG:{k}:poke=" + kIndex3 + rename_tetris, {2, 3}),
      MakeRow("a same-size rewrite with its times put back", "link:*.MSG:{k}:pokekeep=" + kIndex3 + rename_tetris,
       {1, 3}),
      MakeRow("an index renamed over", "open:*.MSG:{k}:rename={drive}/stage/fdb3.idx>" + kIndex3, {2, 3}, renamed_index),
      MakeRow("the index folder renamed and made again",
       "open:*.MSG:{k}:rename={drive}/ra/fdb/idx>{drive}/ra/fdb/old;open:*.MSG:{k}:mkdir={drive}/ra/fdb/idx;"
       "open:*.MSG:{k}:rename={drive}/stage/fdb3.idx>" +
           kIndex3,
       {2, 3}, renamed_index),
      MakeRow("an index renamed into another letter case",
       "open:*.MSG:{k}:rename=" + kIndex3 + ">{drive}/ra/fdb/idx/FDB3.IDX", {2, 3}),
      MakeRow("an index removed", "link:*.MSG:{k}:remove=" + kIndex3, {1, 3}),
      MakeRow("a message added to the netmail folder", "open:*.MSG:{k}:" + late, {1, 2}, late_message),
      MakeRow("a budget of 0 MB", "open:*.MSG:{k}:mpoke=" + kIndex3 + rename_tetris, {2}, {}, {{"TOLVEX_REUSE_MB", "0"}}),
      MakeRow("a budget of 1 MB", "open:*.MSG:{k}:mpoke=" + kIndex3 + rename_tetris, {2}, {}, {{"TOLVEX_REUSE_MB", "1"}}),
  };
}

std::string Filled(std::string text, const std::string& drive, int k) {
  for (std::size_t at; (at = text.find("{drive}")) != std::string::npos;) text.replace(at, 7, drive);
  for (std::size_t at; (at = text.find("{k}")) != std::string::npos;) text.replace(at, 3, std::to_string(k));
  return text;
}

struct RunTree {
  testing::ProgramResult result;
  std::map<std::string, std::string> tree;
};

RunTree RunOnce(const Row& row, int k, bool reuse) {
  RequestWorld world(DifferentialBoard());
  for (const auto& [path, bytes] : row.staging) world.Replace(path, bytes);
  std::string drive = world.Drive("");
  drive.pop_back();  // no trailing separator
  RunOptions options;
  options.faults = Filled(row.faults, drive, k);
  options.env["TOLVEX_NO_REUSE"] = reuse ? "0" : "1";
  for (const auto& [name, value] : row.env) options.env[name] = Filled(value, drive, k);
  std::string link;
  if (row.drive_through_link) {
    link = drive + ".link";
    std::filesystem::create_symlink(drive, link);
    options.env["TOLVEX_DRIVE_C"] = link;
  }
  RunTree run;
  run.result = world.Run(options);
  run.tree = Snapshot(world);
  run.tree.erase("/stage");
  if (!link.empty()) std::filesystem::remove(link);
  return run;
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.kind; }

class DifferentialTest : public RequestRunTest, public ::testing::WithParamInterface<Row> {};

TEST_P(DifferentialTest, ReuseLeavesTheTreeThatNoReuseLeaves) {
  const Row& row = GetParam();
  for (int k : row.ks) {
    SCOPED_TRACE(std::string(row.kind) + ", k = " + std::to_string(k));
    RunTree with = RunOnce(row, k, true);
    RunTree without = RunOnce(row, k, false);
    EXPECT_EQ(with.result.exit_status, without.result.exit_status) << with.result.err << without.result.err;
    ASSERT_EQ(with.tree.size(), without.tree.size());
    for (const auto& [path, bytes] : without.tree) {
      auto found = with.tree.find(path);
      ASSERT_NE(found, with.tree.end()) << path << " only without reuse";
      EXPECT_TRUE(SameBytes(found->second, bytes)) << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DifferentialTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name = "Row" + std::to_string(info.index);
                           return name;
                         });

}  // namespace
}  // namespace tolvex::e2e
