// The mistakes of a board's first day, each a row: the world, the command, what stderr
// says, the exit status and the screen; and `tolvex --check` on the same world, which
// names the fault, ends with 1 and changes nothing (bytes and times).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "driver/configuration.h"
#include "e2e/request_fixture.h"
#include "platform/host_access.h"
#include "tools/sample_board.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

// The namespace-scope strings below are built in the order they are defined, and the later ones
// join m and kBanner, so these two must stay above them.
const std::string m(kLogMarker);
const std::string kBanner = "Tolvex v2.21\n\n";
// The two openings of a run's screen. The whole of stdout is compared with strings built from
// these, so every blank line and space counts.
const std::string kNoSetup = kBanner + m + "SETUP.FD not found ... using netmail path given\n";
const std::string kSetupRead = kBanner + m + "SETUP.FD read correctly\n";
// The screen of a run that answers request 12.MSG. `sent` changes only the words FileAttach or
// Failure: the file and its area are printed in both cases, since a file missing from disk is
// still found in the database.
std::string Answered(const std::string& level_line, bool sent) {
  return "Current Message: 12.MSG\n" + m + "Request Message Parsed correctly\n" + m +
         "CONFIG.RA and FILES.RA read successfully\nCurrent User: Sam Caller\n" + m + level_line +
         "\n\n Current File:\n Current File:      TETRIS.ZIP\n Current File Area: Public Files\n" + m +
         (sent ? "Writing FileAttach" : "Writing Failure") + " Message to Sam Caller ... Done!\nCurrent Message: 13.MSG\n";
}
// Sam is identified by his password and gets his own level, 100. That is why the same screen holds
// for the row with swapped arguments, where the level for unidentified callers falls to 0.
const std::string kSent = Answered("Password match for Sam Caller using Security 100", true);
const std::string kRefused = Answered("Password match for Sam Caller using Security 100", false);
// Quoted in full by the error for an unknown key, so a new top-level key has to be added here as
// well.
const std::string kKnownKeys =
    " (the top level knows drives, fd, log, mailer, max_names, ra, reuse, reuse_mb, srif, task, wait_notice_seconds)";

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the program under test reads it. Binary mode writes the text's bytes unchanged.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a row sets up: the world spoiled, and the command's options, arguments and
// environment (over the standard FD, RA and drive C:).
struct Command {
  // A reference, so a Command must not outlive its world. It is const, yet a row can still spoil
  // the board by changing files through the paths that the world returns.
  const RequestWorld& world;
  // Kept apart from args because the check puts --check between the two, as in --config FILE
  // --check 10 N.
  std::vector<std::string> options;
  std::vector<std::string> args = {"10", "N"};
  // A row sets a variable to the empty string to take it away; the expected messages then call it
  // unset.
  std::map<std::string, std::string> env;
  // Keeps the "../" in the returned path: the program's messages quote the path as it was given,
  // and the rows build their expected text from the same expression.
  std::string Config(const std::string& text) const {
    const std::string path = world.Work("../tolvex.toml");
    WriteText(path, text);
    return path;
  }
};

// One row of the table. The expected stderr is a function because its messages hold host paths
// that are known only once the row's world exists.
struct Mistake {
  const char* what;
  std::function<void(Command&)> make;
  std::function<std::string(const RequestWorld&)> err;  // every stderr line of the run
  // 0 and kExitConfigError are compared with the exit status itself; any other value is taken as
  // the number of a runtime error, such as 2 when FILES.RA cannot be opened.
  int status;
  std::string screen;       // stdout of the run, a runtime error's report line aside
  std::string check_fails;  // the item --check names with FAIL
};

// The message shared by the rows in which SETUP.FD cannot be opened; only the reason in brackets
// differs. It names the work folder because those rows give no argument 3.
std::string SetupNotOpened(const std::string& why, const RequestWorld& w) {
  return "tolvex: SETUP.FD not opened (" + why + ") and no netmail folder given as argument 3: the current folder (" +
         w.Work() + ") is scanned as the netmail folder\n";
}

std::vector<Mistake> Mistakes() {
  return {
      {"FD unset", [](Command& c) { c.env["FD"] = ""; },
       [](const RequestWorld& w) {
         // An empty FD leaves the name \SETUP.FD with no drive letter, so the host path is the
         // root folder's /SETUP.FD and not one below the folder of drive C:.
         return SetupNotOpened("FD is unset: open \\SETUP.FD (/SETUP.FD): No such file or directory", w);
       },
       0, kNoSetup + "Current Message:\n", "SETUP.FD"},
      {"no drive mapping", [](Command& c) { c.env["TOLVEX_DRIVE_C"] = ""; },
       [](const RequestWorld& w) {
         // No host path follows the DOS path here, because without a mapping there is none to
         // show.
         return SetupNotOpened(
             "FD is C:\\FD: open C:\\FD\\SETUP.FD: drive C: is not mapped (set TOLVEX_DRIVE_C to its host folder)", w);
       },
       0, kNoSetup + "Current Message:\n", "drive C"},
      {"a mapping in the wrong letter case (.../C for .../c)",
       [](Command& c) {
         // Drive("") ends with a slash, so the last letter of the folder's name is at size() - 2:
         // .../c/ becomes .../C/.
         std::string drive = c.world.Drive("");
         drive[drive.size() - 2] = 'C';
         c.env["TOLVEX_DRIVE_C"] = drive;
       },
       [](const RequestWorld& w) {
         std::string drive = w.Drive("");
         drive[drive.size() - 2] = 'C';
         // The host path ends at the first name that is not found. The mapped folder itself is
         // missing here, so it stops at FD and never gets to SETUP.FD.
         return SetupNotOpened("FD is C:\\FD: open C:\\FD\\SETUP.FD (" + drive + "FD): No such file or directory", w);
       },
       0, kNoSetup + "Current Message:\n", "drive C"},
      {"SETUP.FD missing", [](Command& c) { std::filesystem::remove(c.world.Drive(BoardLayout::kSetup)); },
       [](const RequestWorld& w) {
         // The part of the path that exists has its spelling on disk (fd), while the missing name
         // keeps the case it was asked for in (SETUP.FD). The next row's fd/MAIL follows the same
         // pattern.
         return SetupNotOpened("FD is C:\\FD: open C:\\FD\\SETUP.FD (" + w.Drive("fd/SETUP.FD") +
                                   "): No such file or directory",
                               w);
       },
       0, kNoSetup + "Current Message:\n", "SETUP.FD"},
      {"the netmail folder missing",
       [](Command& c) { std::filesystem::rename(c.world.Netmail(), c.world.Drive("fd/mail.old")); },
       [](const RequestWorld& w) {
         return "tolvex: netmail folder C:\\FD\\MAIL (" + w.Drive("fd/MAIL") +
                "), from SETUP.FD, not found: No such file or directory; no request can be seen\n";
       },
       0, kSetupRead + "Current Message:\n", "netmail folder"},
      {"RA unset", [](Command& c) { c.env["RA"] = ""; },
       [](const RequestWorld&) {
         // The netmail folder is still found through SETUP.FD, so the screen gets as far as 12.MSG
         // before FILES.RA fails to open and the run ends with runtime error 2.
         return std::string(
             "tolvex: RA is unset: CONFIG.RA and FILES.RA are looked for in the root folder (\\FILES.RA "
             "(/FILES.RA)); set RA to the BBS's folder\n"
             "tolvex: open \\FILES.RA (/FILES.RA): No such file or directory\n");
       },
       2, kSetupRead + "Current Message: 12.MSG\n", "RA"},
      {"swapped arguments: tolvex N 60", [](Command& c) { c.args = {"N", "60"}; },
       [](const RequestWorld&) {
         return std::string(
             "tolvex: argument 1, \"N\", is not a number: callers who are not identified get level 0; the level "
             "comes first (tolvex 60 N)\n"
             "tolvex: argument 2, \"60\", is neither Y nor N: taken as N (the mailer is not FD's commercial "
             "edition)\n");
       },
       0, kSetupRead + kSent, "argument 1"},
      {"argument 3 given while SETUP.FD names the netmail folder",
       [](Command& c) { c.args = {"10", "N", "C:\\BBS\\NETMAIL"}; },
       [](const RequestWorld&) {
         return std::string(
             "tolvex: argument 3, C:\\BBS\\NETMAIL, is not used: SETUP.FD (C:\\FD\\SETUP.FD) names the netmail "
             "folder, C:\\FD\\MAIL\n");
       },
       0, kSetupRead + kSent, "argument 3"},
      {"a file in the database, gone from disk",
       [](Command& c) { std::filesystem::remove(c.world.Drive("FILES/PUBLIC/TETRIS.ZIP")); },
       [](const RequestWorld& w) {
         return "tolvex: \"TETRIS.ZIP\" of area 3 (Public Files) is not on disk: C:\\FILES\\PUBLIC\\TETRIS.ZIP (" +
                w.Drive("FILES/PUBLIC/TETRIS.ZIP") + "): No such file or directory; answered as not found\n";
       },
       0, kSetupRead + kRefused, "area 3 (Public Files)"},
      {"an unknown key in the configuration file",
       [](Command& c) { c.options = {"--config", c.Config("fd = \"C:\\\\FD\"\nnetmail = \"C:\\\\FD\\\\MAIL\"\n")}; },
       [](const RequestWorld& w) {
         return w.Work("../tolvex.toml") + ":2:1: unknown key \"netmail\"" + kKnownKeys + "\n";
       },
       78, "", "configuration"},
      {"a top-level key written below [drives]",
       [](Command& c) { c.options = {"--config", c.Config("[drives]\nC = \"/srv\"\n\nmax_names = \"20\"\n")}; },
       [](const RequestWorld& w) {
         return w.Work("../tolvex.toml") + ":4:13: \"drives.max_names\": not a drive letter (A to Z)\n";
       },
       78, "", "configuration"},
      {"a value of the wrong type at the top level",
       [](Command& c) { c.options = {"--config", c.Config("max_names = \"20\"\n")}; },
       [](const RequestWorld& w) {
         return w.Work("../tolvex.toml") + ":1:13: \"max_names\" must be an integer, not a string\n";
       },
       78, "", "configuration"},
      {"a configuration file missing", [](Command& c) { c.options = {"--config", c.world.Work("../none.toml")}; },
       [](const RequestWorld& w) {
         // A file that cannot be read has no position of its own, so 1:1 stands in to keep the
         // file:line:column form.
         return w.Work("../none.toml") + ":1:1: cannot be read (named by --config): No such file or directory\n";
       },
       78, "", "configuration"},
      {"TOLVEX_CONFIG naming a file that is not there", [](Command& c) { c.env["TOLVEX_CONFIG"] = "/nonexistent.toml"; },
       [](const RequestWorld&) {
         return std::string(
             "/nonexistent.toml:1:1: cannot be read (named by TOLVEX_CONFIG): No such file or directory\n");
       },
       78, "", "configuration"},
  };
}

// Every entry below the world's folders with its bytes (Snapshot) and its times.
std::map<std::string, std::string> Stamps(const RequestWorld& world) {
  // Starts from the contents and adds a second entry for each path, with " times" after its name
  // so that it does not replace the first.
  std::map<std::string, std::string> stamps = Snapshot(world);
  for (const std::string& root : {world.Drive(""), world.Work()}) {
    // Folders are entries too, so a file made and deleted again inside one shows in that folder's
    // times. The two roots themselves are not visited.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      struct stat st;
      // lstat describes a symbolic link itself, not its target. An entry that cannot be examined
      // gets no times entry.
      if (::lstat(entry.path().c_str(), &st) != 0) continue;
      // The change time also betrays a file whose modification time was set back. The access time
      // is left out, because merely reading a file may move it.
      stamps[entry.path().string() + " times"] =
          std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
          std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + " " +
          std::to_string(st.st_mode);
    }
  }
  return stamps;
}

// Only lines that begin with FAIL count; warn and ok lines, or the word further along a line, do
// not.
std::vector<std::string> FailLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : LogLines(out)) {
    if (line.rfind("FAIL ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class FirstDayTest : public RequestRunTest {};

TEST_F(FirstDayTest, EachMistakeIsSaidAndCheckNamesIt) {
  for (const Mistake& mistake : Mistakes()) {
    SCOPED_TRACE(mistake.what);
    // A new board and world for each row, since a row's damage and the run's replies stay on disk.
    board::Board board = StandardBoard();
    board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), "TETRIS.ZIP\r"));
    RequestWorld world(board);
    Command command{world, {}, {"10", "N"}, {}};
    mistake.make(command);

    // The check first, on the world as the mistake left it: it names the fault and ends
    // with 1, and every file stays as it was, to its times.
    RunOptions check;
    check.env = command.env;
    check.args = command.options;
    check.args.push_back("--check");
    check.args.insert(check.args.end(), command.args.begin(), command.args.end());
    // Taken after the mistake is made and before either run; it serves both the check and, for
    // configuration faults, the real run below.
    const std::map<std::string, std::string> before = Stamps(world);
    testing::ProgramResult checked = world.Run(check);
    EXPECT_EQ(checked.exit_status, 1) << checked.out;
    EXPECT_EQ(checked.err, "");
    std::vector<std::string> fails = FailLines(checked.out);
    // Other items may fail as well, because one mistake can have several effects; the row asks
    // only that its own item is among them.
    EXPECT_TRUE(std::any_of(fails.begin(), fails.end(), [&](const std::string& line) {
      return line.rfind("FAIL " + mistake.check_fails + ": ", 0) == 0;
    })) << checked.out;
    EXPECT_EQ(Stamps(world), before);

    RunOptions run;
    run.env = command.env;
    run.args = command.options;
    run.args.insert(run.args.end(), command.args.begin(), command.args.end());
    testing::ProgramResult result = world.Run(run);
    EXPECT_EQ(result.err, mistake.err(world));
    std::string out = result.out;
    if (mistake.status == 0 || mistake.status == kExitConfigError) {
      EXPECT_EQ(result.exit_status, mistake.status);
    } else {
      EXPECT_TRUE(EndedWithRuntimeError(result, mistake.status)) << result.out;
      // The report line ends with a location in the program, which changes with the source, so it
      // is cut off before the screens are compared.
      out = out.substr(0, out.rfind("Runtime error"));
    }
    EXPECT_EQ(out, mistake.screen);
    if (mistake.status == kExitConfigError) {
      EXPECT_EQ(Stamps(world), before) << "a configuration fault touches nothing";
    }
  }
}

// A netmail folder this user may not list is "not found" for a reason, which stderr and
// the check give with the user. As root, whom mode bits do not bind, the runs are made as
// nobody.
TEST_F(FirstDayTest, ANetmailFolderThisUserMayNotListSaysForWhom) {
  board::Board board = StandardBoard();
  board.messages.push_back(RequestMessage("12.MSG", RequestHeader("Sam Caller", "letmein"), "TETRIS.ZIP\r"));
  RequestWorld world(board);
  const bool root = ::geteuid() == 0;
  // The uid must match the one given to setpriv below, because the messages quote it.
  const std::string user = root ? "nobody (uid 65534)" : platform::UserText(platform::ThisUser());
  ::chmod(std::filesystem::path(world.Work()).parent_path().c_str(), 0755);
  ::chmod(world.Work().c_str(), 0777);
  ::chmod(world.Drive(BoardLayout::kSetup).c_str(), 0666);
  const std::string mail = world.Drive("fd/mail");
  ::chmod(mail.c_str(), root ? 0700 : 0);
  // Starts the program directly instead of through world.Run, so that setpriv can be put in front
  // of it. --clear-groups drops root's supplementary groups, which could otherwise still grant
  // access.
  auto run = [&](std::vector<std::string> args) {
    testing::ProgramRun program;
    program.program = TOLVEX_BIN;
    if (root) program.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    program.args = std::move(args);
    program.cwd = world.Work();
    program.env = {{"TOLVEX_DRIVE_C", world.Drive("")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}};
    program.unset = {"TASK", "TOLVEX_LINUX_MAILER", "TOLVEX_LOG", "TOLVEX_FAULTS"};
    return testing::RunProgram(program);
  };

  // Both runs come before the folder's mode is restored, and the expectations after it, so the
  // last one can look for 12.MSG inside the folder.
  testing::ProgramResult result = run({"10", "N"});
  testing::ProgramResult checked = run({"--check", "10", "N"});
  ::chmod(mail.c_str(), 0755);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "tolvex: netmail folder C:\\FD\\MAIL (" + mail + "), from SETUP.FD, not found: permission denied for user " +
                            user + ": no read and search permission on " + mail + "; no request can be seen\n");
  EXPECT_EQ(result.out, kSetupRead + "Current Message:\n");
  EXPECT_EQ(checked.exit_status, 1);
  // The check also asks for write permission, while the run's own message names only the read and
  // search permission that listing needs.
  EXPECT_NE(checked.out.find("FAIL netmail folder: C:\\FD\\MAIL (" + mail + "): permission denied for user " + user +
                             ": no read, write and search permission on " + mail + "\n"),
            std::string::npos)
      << checked.out;
  EXPECT_TRUE(testing::FileExists(world.Netmail("12.MSG")));
}

// What the check says beyond the faults: where each setting comes from (a variable that
// overrides the file is a warning), a renumbering semaphore left behind, a mapping no
// path uses, the request log.
TEST_F(FirstDayTest, TheCheckSaysWhereEachSettingComesFrom) {
  board::Board board = StandardBoard();
  RequestWorld world(board);
  world.Replace("fd/FDRENUM.X", "");
  const std::string semaphore = world.Drive("fd/FDRENUM.X");
  // Two hours before the frozen clock of the run, 2026-12-23 10:00:00 UTC.
  const struct utimbuf two_hours_before = {1798020000 - 7200, 1798020000 - 7200};
  // 7200 seconds before the frozen clock gives the 120 minutes that the semaphore's warning
  // states.
  ASSERT_EQ(::utime(semaphore.c_str(), &two_hours_before), 0);
  const std::string config = world.Work("../tolvex.toml");
  WriteText(config, "fd = \"C:\\\\FD\"\nra = \"C:\\\\ELSEWHERE\"\nlog = \"" + world.Work("../requests.log") +
                        "\"\n[drives]\nD = \"" + world.Work() + "\"\n");
  RunOptions check;
  check.env = {{"FD", ""}};  // from the file; RA and drive C: from the environment
  check.args = {"--config", config, "--check", "10", "N"};

  testing::ProgramResult result = world.Run(check);

  // Warnings alone leave the status at 0.
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(result.err, "");
  for (const std::string& line : {
           "ok   configuration: " + config + " (named by --config), 4 settings read",
           "ok   setting FD: C:\\FD, from " + config + ":1 (fd)",
           std::string("warn setting RA: C:\\RA, from the environment; the environment wins over the configuration file's ra ") +
           "(C:\\ELSEWHERE): unset RA to use the file's",
           "ok   setting TOLVEX_DRIVE_C: " + world.Drive("") + ", from the environment",
           "warn renumbering semaphore: C:\\FD\\FDRENUM.X (" + semaphore +
               ") is there (120 minutes old): a run waits while it is there; FD does not renumber that long: if FD "
               "is not running, delete it",
           "ok   request log: " + world.Work("../requests.log") + " can be made",
           "ok   drive D: " + world.Work() + ", not used by any path checked",
       }) {
    // The added line breaks make each expected text match a whole line, the first line of the
    // output included.
    EXPECT_NE(("\n" + result.out).find("\n" + line + "\n"), std::string::npos) << line << "\n" << result.out;
  }
  // The check says that the log can be made, but must not make it.
  EXPECT_FALSE(testing::FileExists(world.Work("../requests.log")));
}

// The sample boards, as tolvex-sample writes them and their guides run them, pass the
// check: no FAIL, status 0, and nothing on stderr.
TEST(FirstDayCheckTest, TheSampleBoardsPass) {
  for (board::SampleMailer mailer : {board::SampleMailer::kFd, board::SampleMailer::kBinkd}) {
    const bool binkd = mailer == board::SampleMailer::kBinkd;
    SCOPED_TRACE(binkd ? "--mailer binkd" : "the DOS board");
    testing::TempDir dir;
    // binkd's user must read the areas' files from outside the test's own folder.
    ::chmod(dir.path().c_str(), 0755);
    std::string problem;
    ASSERT_TRUE(board::WriteSampleBoard(dir.path(), &problem, mailer)) << problem;
    testing::ProgramRun run;
    run.program = TOLVEX_BIN;
    run.cwd = dir.Path("work");
    if (binkd) {
      run.args = {"--config", dir.Path("tolvex.toml"), "--check", "10", "N"};
      // Variables win over the configuration file, so any set in the tester's own environment
      // would hide what the sample's tolvex.toml says.
      run.unset = {"FD", "RA", "TOLVEX_DRIVE_C", "TOLVEX_LINUX_MAILER", "TASK", "TOLVEX_LOG"};
    } else {
      run.args = {"--check", "10", "N"};
      run.env = {{"TOLVEX_DRIVE_C", dir.Path("c")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}};
      run.unset = {"TOLVEX_LINUX_MAILER", "TASK", "TOLVEX_LOG"};
    }

    testing::ProgramResult result = testing::RunProgram(run);

    EXPECT_EQ(result.exit_status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(FailLines(result.out), std::vector<std::string>{}) << result.out;
    EXPECT_NE(result.out.find("ok   netmail folder: C:\\FD\\MAIL (" + dir.Path("c/fd/mail") +
                              ") can be listed and written\n"),
              std::string::npos)
        << result.out;
    // The DOS board is told that its attach subjects are DOS paths; the Linux one is not.
    EXPECT_EQ(result.out.find("warn mailer: fd: attach subjects are DOS paths") != std::string::npos, !binkd)
        << result.out;
    EXPECT_NE(result.out.find("\ntolvex --check: "), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvex::e2e
