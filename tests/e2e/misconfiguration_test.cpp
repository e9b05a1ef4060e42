// The mistakes of a first day, each of which used to look like a quiet run that found
// nothing: each now says on stderr what is wrong, while the screen, the files and the
// exit status stay what they always were.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

// Held as a std::string so that it can be joined with literals by +. Strings at namespace scope
// are built from top to bottom, so each one here must stay below those it is made of.
const std::string m(kLogMarker);

// The screens a run of the one request below shows.
const std::string kBanner = "Tolvex v2.21\n\n";
// Starts the screen whenever SETUP.FD was not opened, whether or not argument 3 then supplies a
// netmail folder.
const std::string kNoSetup = kBanner + m + "SETUP.FD not found ... using netmail path given\n";
const std::string kSetupRead = kBanner + m + "SETUP.FD read correctly\n";
// The steps that a sent and a refused request share, up to the file looked up; the two strings
// below add the area and the reply.
const std::string kAnswerSteps =
    "Current Message: 12.MSG\n" + m + "Request Message Parsed correctly\n" + m +
    "CONFIG.RA and FILES.RA read successfully\n"
    "Current User: Sam Caller\n" +
    m + "Password match for Sam Caller using Security 100\n\n Current File:\n Current File:      TETRIS.ZIP\n";
// The reply goes above the request, 13.MSG, where the scan meets it last.
const std::string kSent = kAnswerSteps + " Current File Area: Public Files\n" + m +
                          "Writing FileAttach Message to Sam Caller ... Done!\nCurrent Message: 13.MSG\n";
// Differs from kSent only in the reply written. The area's name is on screen even when its index
// or its folder turns out to be unusable.
const std::string kRefused = kAnswerSteps + " Current File Area: Public Files\n" + m +
                             "Writing Failure Message to Sam Caller ... Done!\nCurrent Message: 13.MSG\n";

// What a mistake may change, by reference: the files on disk, the options of the coming run and
// the outcome expected of it. It lives for one turn of the test's loop.
struct World {
  RequestWorld& world;
  RunOptions& options;
  Outcome& expected;
};

// One row of the table. The rows exist before any world does, so make and err are functions: host
// paths such as w.Drive("NOWHERE") are known only once a world has been built.
struct MistakeCase {
  const char* what;
  std::function<void(World&)> make;  // the mistake: spoils the world, sets the run
  std::function<std::string(const RequestWorld&)> err;  // stderr, every line
  std::string out;                                      // stdout, the report line aside
  // 0 is checked as a plain exit status; any other value must also come with a runtime error
  // report on stdout, which is cut off before out is compared.
  int code;                                             // the exit status
  // kStays leaves the netmail as it was, kSent puts an attach reply in the request's place and
  // counts a delivery, kRefused puts a failure reply there and counts none. Unqualified, kSent and
  // kRefused mean the screen strings above, so the enumerators need MistakeCase:: in the rows.
  enum { kStays, kSent, kRefused } request;             // what becomes of the request
};

// The current folder holds no messages, so the rows using this line expect an empty "Current
// Message:" and status 0, with the request still in the real netmail folder.
std::string SetupNotOpened(const std::string& why, const RequestWorld& w) {
  return "tolvex: SETUP.FD not opened (" + why + ") and no netmail folder given as argument 3: the current folder (" +
         w.Work() + ") is scanned as the netmail folder\n";
}

std::vector<MistakeCase> Cases() {
  return {
      {"FD unset",
       [](World& w) { w.options.env["FD"] = ""; },
       [](const RequestWorld& w) {
         // With FD empty the name becomes \SETUP.FD in the root, so this row relies on the host
         // having no /SETUP.FD.
         return SetupNotOpened("FD is unset: open \\SETUP.FD (/SETUP.FD): No such file or directory", w);
       },
       kNoSetup + "Current Message:\n", 0, MistakeCase::kStays},
      {"FD names a folder that does not exist",
       [](World& w) { w.options.env["FD"] = "C:\\NOWHERE"; },
       [](const RequestWorld& w) {
         // The host path stops at the part that is missing: the folder NOWHERE is named, not
         // SETUP.FD inside it.
         return SetupNotOpened("FD is C:\\NOWHERE: open C:\\NOWHERE\\SETUP.FD (" + w.Drive("NOWHERE") +
                                   "): No such file or directory",
                               w);
       },
       kNoSetup + "Current Message:\n", 0, MistakeCase::kStays},
      {"TOLVEX_DRIVE_C unset",
       [](World& w) { w.options.env["TOLVEX_DRIVE_C"] = ""; },
       [](const RequestWorld& w) {
         // Without a mapping there is no host path to show in brackets, so the message names the
         // variable to set instead.
         return SetupNotOpened(
             "FD is C:\\FD: open C:\\FD\\SETUP.FD: drive C: is not mapped (set TOLVEX_DRIVE_C to its host folder)", w);
       },
       kNoSetup + "Current Message:\n", 0, MistakeCase::kStays},
      {"TOLVEX_DRIVE_C unset, the netmail folder given as argument 3",
       [](World& w) {
         // SETUP.FD cannot be reached here either, but as argument 3 names a folder, stderr speaks
         // only of that folder; the failed setup shows on stdout alone.
         w.options.env["TOLVEX_DRIVE_C"] = "";
         w.options.args = {"10", "N", "C:\\FD\\MAIL"};
       },
       [](const RequestWorld&) {
         return std::string(
             "tolvex: netmail folder C:\\FD\\MAIL, from argument 3, not found: drive C: is not mapped "
             "(set TOLVEX_DRIVE_C to its host folder); no request can be seen\n");
       },
       kNoSetup + "Current Message:\n", 0, MistakeCase::kStays},
      {"SETUP.FD names a netmail folder that does not exist",
       [](World& w) {
         w.world.Replace(BoardLayout::kSetup, "");  // rewritten below with the board's value
         // The changed path goes into the expected board first and SETUP.FD is then generated from
         // that board, so the file on disk and the expectation hold the same bytes.
         w.expected.board.netmail_path = "C:\\FD\\NOMAIL\\";
         std::map<std::string, board::FileBytes> files = board::BoardFiles(w.expected.board);
         const board::FileBytes& setup = files.at(BoardLayout::kSetup);
         w.world.Replace(BoardLayout::kSetup, std::string(setup.begin(), setup.end()));
       },
       [](const RequestWorld& w) {
         // The message drops the trailing backslash stored in SETUP.FD. The host path has fd in
         // lower case, as it is on disk, and the missing part as SETUP.FD spells it.
         return "tolvex: netmail folder C:\\FD\\NOMAIL (" + w.Drive("fd/NOMAIL") +
                "), from SETUP.FD, not found: No such file or directory; no request can be seen\n";
       },
       kSetupRead + "Current Message:\n", 0, MistakeCase::kStays},
      {"SETUP.FD names a drive with no mapping",
       [](World& w) {
         // Only drive C is mapped, so SETUP.FD itself is read correctly and just the folder it
         // names fails.
         w.expected.board.netmail_path = "D:\\MAIL\\";
         std::map<std::string, board::FileBytes> files = board::BoardFiles(w.expected.board);
         const board::FileBytes& setup = files.at(BoardLayout::kSetup);
         w.world.Replace(BoardLayout::kSetup, std::string(setup.begin(), setup.end()));
       },
       [](const RequestWorld&) {
         return std::string(
             "tolvex: netmail folder D:\\MAIL, from SETUP.FD, not found: drive D: is not mapped "
             "(set TOLVEX_DRIVE_D to its host folder); no request can be seen\n");
       },
       kSetupRead + "Current Message:\n", 0, MistakeCase::kStays},
      {"SETUP.FD read-only, the netmail folder given as argument 3",
       [](World& w) {
         // Mode 0444 clears the owner-write bit that the message names. Argument 3 leads to the
         // same folder SETUP.FD would have given, so the request is still answered.
         testing::SetMode(w.world.Drive(BoardLayout::kSetup), 0444);
         w.options.args = {"10", "N", "C:\\FD\\MAIL"};
       },
       [](const RequestWorld& w) {
         return "tolvex: SETUP.FD is there but was not opened (FD is C:\\FD: open C:\\FD\\SETUP.FD (" +
                w.Drive(BoardLayout::kSetup) +
                "): read-only file (owner-write bit clear)): using the netmail folder of argument 3, C:\\FD\\MAIL\n";
       },
       kNoSetup + kSent, 0, MistakeCase::kSent},
      {"SETUP.FD read-only, no argument 3",
       [](World& w) { testing::SetMode(w.world.Drive(BoardLayout::kSetup), 0444); },
       [](const RequestWorld& w) {
         return SetupNotOpened("FD is C:\\FD: open C:\\FD\\SETUP.FD (" + w.Drive(BoardLayout::kSetup) +
                                   "): read-only file (owner-write bit clear)",
                               w);
       },
       kNoSetup + "Current Message:\n", 0, MistakeCase::kStays},
      {"RA unset",
       [](World& w) { w.options.env["RA"] = ""; },
       [](const RequestWorld&) {
         // The first line is a warning and the run goes on to find the request; the second is the
         // failed open that ends it with status 2, before anything is answered.
         return std::string(
             "tolvex: RA is unset: CONFIG.RA and FILES.RA are looked for in the root folder (\\FILES.RA "
             "(/FILES.RA)); set RA to the BBS's folder\n"
             "tolvex: open \\FILES.RA (/FILES.RA): No such file or directory\n");
       },
       kSetupRead + "Current Message: 12.MSG\n", 2, MistakeCase::kStays},
      {"a request that can be read but not updated",
       [](World& w) { testing::SetMode(w.world.Netmail("12.MSG"), 0444); },
       [](const RequestWorld& w) {
         // The header can still be read, which is how the line can name the sender and address.
         // Skipping one request is no failure of the run, hence status 0.
         return "tolvex: request 12.MSG from Sam Caller (2:280/5.3) skipped: it can be read but not opened for "
                "update: open C:\\FD\\MAIL\\12.MSG (" +
                w.Netmail("12.MSG") + "): read-only file (owner-write bit clear)\n";
       },
       kSetupRead + "Current Message: 12.MSG\n", 0, MistakeCase::kStays},
      {"an index that cannot be opened",
       [](World& w) { testing::SetMode(w.world.Drive(BoardLayout::Index(3)), 0444); },
       [](const RequestWorld& w) {
         // TETRIS.ZIP is listed in area 3 alone here, so passing over that area makes the search
         // fail and the caller gets a failure reply.
         return "tolvex: area 3 (Public Files) passed over: its index cannot be opened: open "
                "C:\\RA\\FDB\\IDX\\FDB3.IDX (" +
                w.Drive(BoardLayout::Index(3)) + "): read-only file (owner-write bit clear)\n";
       },
       kSetupRead + kRefused, 0, MistakeCase::kRefused},
      {"an area whose folder was removed",
       [](World& w) { std::filesystem::remove_all(w.world.Drive("FILES/PUBLIC")); },
       [](const RequestWorld& w) {
         // The DOS path names the file, but the host path ends at the removed folder, the first
         // part that is missing.
         return "tolvex: \"TETRIS.ZIP\" of area 3 (Public Files) is not on disk: C:\\FILES\\PUBLIC\\TETRIS.ZIP (" +
                w.Drive("FILES/PUBLIC") +
                "): No such file or directory; answered as not found\n";
       },
       kSetupRead + kRefused, 0, MistakeCase::kRefused},
      {"a request list that cannot be created",
       [](World& w) { w.options.faults = "create:TEMP0.$$$:1:EACCES"; },
       [](const RequestWorld& w) {
         // The injected EACCES is what stderr reports as "Permission denied". The run ends with
         // status 5 before it parses the request, which therefore stays.
         return "tolvex: create TEMP0.$$$ (" + w.Work("TEMP0.$$$") + "): Permission denied\n";
       },
       kSetupRead + "Current Message: 12.MSG\n", 5, MistakeCase::kStays},
  };
}

class MisconfigurationTest : public RequestRunTest {};

TEST_F(MisconfigurationTest, EachMistakeIsNamedOnStderrAndTheRunGoesAsBefore) {
  for (const MistakeCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r"));
    RequestWorld world(board);
    RunOptions options;
    // Taken before the mistake is made, so that make can adjust it where the mistake changes the
    // board itself.
    Outcome expected = Untouched(board);
    World w{world, options, expected};
    // Must come after the world is laid out and before the run, since it alters both the files and
    // the options.
    c.make(w);

    testing::ProgramResult result = world.Run(options);

    EXPECT_EQ(result.err, c.err(world));
    std::string out = result.out;
    if (c.code == 0) {
      EXPECT_EQ(result.exit_status, 0);
    } else {
      EXPECT_TRUE(EndedWithRuntimeError(result, c.code)) << result.out;
      // Cuts from the last "Runtime error" on. Were the report missing, rfind would give npos and
      // substr would keep the whole text, so nothing throws.
      out = out.substr(0, out.rfind("Runtime error"));
    }
    EXPECT_EQ(out, c.out);
    if (c.request != MistakeCase::kStays) {
      expected.netmail.erase("12.MSG");
      if (c.request == MistakeCase::kSent) {
        // TETRIS.ZIP is file 0 of area 3: the reply and the delivery count must name the same
        // entry.
        AddAttachReply(expected, "13.MSG", request, 3, "TETRIS.ZIP", 0);
        CountDelivery(expected, 3, 0, 1);
      } else {
        AddFailureReply(expected, "13.MSG", request, "TETRIS.ZIP");
      }
    }
    ExpectOutcome(world, expected);
  }
}

// A semaphore left behind holds the run, as it must; stderr says so when the wait begins
// and again after every interval (shortened here from ten minutes to a second).
TEST(RenumberWaitNoticeTest, AStaleSemaphoreIsNamedAndTheWaitTimed) {
  board::Board board = StandardBoard();
  RequestWorld world(board);
  std::string semaphore = world.Drive("fd/FDRENUM.X");
  // An empty file is enough, as its presence alone holds the run.
  world.Replace("fd/FDRENUM.X", "");
  std::string log = world.Work("../tolvex.log");
  testing::ProgramRun run;
  run.program = TOLVEX_BIN;
  run.args = {"10", "N"};
  run.cwd = world.Work();
  // The run is set up by hand here, so the drive mapping and both folders must be given. The log
  // is needed because the callback reads the notices while the program is still running.
  run.env = {{"TOLVEX_DRIVE_C", world.Drive("")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"},
             {"TOLVEX_WAIT_NOTICE_SECONDS", "1"}, {"TOLVEX_LOG", log}};
  run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LINUX_MAILER"};
  // The mailer is done once the log holds two notices of the wait going on.
  testing::ProgramResult result = testing::RunProgram(run, [&](int) {
    // The first polls can come before the program has created its log; that counts as no notices
    // yet.
    std::string logged = testing::FileExists(log) ? testing::ReadFileBytes(log) : "";
    std::size_t notices = 0;
    // Stepping one past each match keeps find from returning the same one again: after a match at
    // 60 the search resumes at 61.
    for (std::size_t at = 0; (at = logged.find("still waiting", at)) != std::string::npos; ++at) ++notices;
    if (notices < 2) return true;
    // Removing the semaphore lets the run go on; returning false then ends the polling, where true
    // asks for another call.
    std::remove(semaphore.c_str());
    return false;
  });

  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string what = "C:\\FD\\FDRENUM.X (" + semaphore + ") exists";
  std::vector<std::string> lines = LogLines(result.err);
  // At least three, not exactly: another notice may be written before the callback sees the
  // second. It is an ASSERT because the lines are indexed below.
  ASSERT_GE(lines.size(), 3u) << result.err;
  EXPECT_EQ(lines[0], "tolvex: waiting while the mailer renumbers its netmail folder: " + what);
  const std::string crashed = " (a mailer that crashed while renumbering leaves it behind)";
  EXPECT_EQ(lines[1], "tolvex: still waiting after 1 s: " + what + crashed);
  EXPECT_EQ(lines[2], "tolvex: still waiting after 2 s: " + what + crashed);
  // The board has no request, only 11.MSG, so the scan that follows the wait passes that message
  // and ends.
  EXPECT_EQ(result.out, kSetupRead + "Current Message: 11.MSG\n");
}

}  // namespace
}  // namespace tolvex::e2e
