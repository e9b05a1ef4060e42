/*
 * Follows the sample board from its in-memory tables, through the files written from them, to what
 * the built programs do with those files. The end-to-end tests write a board into a temporary
 * folder, parse the printed guide into a GuideRun, and start the program as a child through
 * RunProgram. They then compare the message folder, and in the fullest test the header and user
 * files too, with what one answered request should leave. Children get their variables through
 * ProgramRun, while library calls made in the test's own process need the drive mapping set around
 * them with ScopedEnv.
 */
#include "tools/sample_board.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/text_helpers.h"
#include "bbsfiles/header_entry.h"
#include "bbsfiles/user_record.h"
#include "platform/dos_path.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/msg_viewer.h"

namespace tolvex {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TempDir;

std::string UnquoteShell(std::string text) {
  // Only the single-quoted form the guide writes: 'a'\''b' is a'b.
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      // Quotes are dropped and only switch the state, so a backslash between them stays literal
      // and 'C:\FD' comes out as C:\FD.
      quoted = !quoted;
    } else if (!quoted && text[i] == '\\' && i + 1 < text.size()) {
      // Takes the escaped character at once, so it is not seen as a quote. In 'a'\''b' the second
      // quote closes, \' adds a quote here, the next one reopens, and the result is a'b.
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// The shell lines of the guide, taken as a sysop pasting them would run them.
struct GuideRun {
  std::map<std::string, std::string> env;
  std::string cwd;
  std::vector<std::string> args;
};

// Sorts the guide's lines by their first word and skips any other line. A repeated export or cd
// replaces the earlier value, but the words of several tolvex lines all pile up in args, so args
// is one command line only when the guide has one such line.
GuideRun ParseGuide(const std::string& guide) {
  GuideRun run;
  std::istringstream lines(guide);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("export ", 0) == 0) {
      std::string assignment = line.substr(7);
      std::size_t eq = assignment.find('=');
      run.env[assignment.substr(0, eq)] = UnquoteShell(assignment.substr(eq + 1));
    } else if (line.rfind("cd ", 0) == 0) {
      run.cwd = UnquoteShell(line.substr(3));
    } else if (line.rfind("tolvex ", 0) == 0) {
      std::istringstream words(line.substr(7));
      // Split at white space with quotes left in place, so this suits plain words such as 10 and N
      // but not a quoted path.
      for (std::string word; words >> word;) run.args.push_back(word);
    }
  }
  return run;
}

// A failed load is recorded without ending the test, so the caller still gets a message to
// compare, and the path and problem are in the output.
viewer::StoredMessage Load(const std::string& path) {
  viewer::StoredMessage message;
  std::string problem;
  EXPECT_TRUE(viewer::LoadMessage(path, &message, &problem)) << path << ": " << problem;
  return message;
}

// Resolves a DOS path in this process with C: mapped to the given host folder; the mapping ends on
// return. Gives an empty string when nothing there matches.
std::string HostOf(const std::string& drive, std::string_view dos_path) {
  testing::ScopedEnv mapping("TOLVEX_DRIVE_C", drive.c_str());
  platform::ResolvedPath resolved = platform::ResolveExisting(dos_path);
  return resolved.ok ? resolved.host : "";
}

TEST(SampleBoardTest, EveryAreaFileLiesInItsAreaFolderWithTheSizeTheDatabaseGives) {
  board::Board sample = board::SampleBoard();
  std::map<std::string, board::FileBytes> files = board::SampleAreaFiles();
  std::size_t counted = 0;
  for (const board::BoardArea& area : sample.areas) {
    // C:\FILES\MEMBERS becomes FILES/MEMBERS, the form the keys of the file map have.
    std::string folder = area.path.substr(3);  // below C:\, with / for \ on the host
    for (char& c : folder) c = c == '\\' ? '/' : c;
    for (const board::BoardFile& file : area.files) {
      auto found = files.find(folder + "/" + file.name);
      ASSERT_NE(found, files.end()) << area.path << "\\" << file.name;
      EXPECT_EQ(found->second.size(), static_cast<std::size_t>(file.size)) << file.name;
      ++counted;
    }
  }
  std::size_t folders = 0;
  // A key ending in a slash stands for a folder, which no area lists, so these are counted apart.
  // Every listed file was found above, so a surplus in the map is a file without an area.
  for (const auto& [path, bytes] : files) folders += path.back() == '/';
  EXPECT_EQ(counted + folders, files.size()) << "a file that no area lists";
}

TEST(SampleBoardTest, WritingRefusesABoardThatIsAlreadyThereAndReportsAWriteFailure) {
  TempDir dir;
  std::string problem;
  ASSERT_TRUE(board::WriteSampleBoard(dir.path(), &problem)) << problem;
  EXPECT_TRUE(testing::FileExists(dir.Path("work")));
  EXPECT_FALSE(board::WriteSampleBoard(dir.path(), &problem));
  EXPECT_NE(problem.find(dir.Path("c") + " already holds files"), std::string::npos) << problem;

  // A plain file given as the board's root: no folder c can be made below it, whatever rights the
  // tests run with.
  std::string blocker = dir.Write("plain-file", "x");
  problem.clear();
  EXPECT_FALSE(board::WriteSampleBoard(blocker, &problem));
  EXPECT_NE(problem.find("cannot write " + blocker + "/c/"), std::string::npos) << problem;
}

// What the demo promises: the request of the sample board, run as its guide says, gets
// two file attaches and one failure notice, and the deliveries are counted.
TEST(SampleBoardTest, RunningTolvexAsTheGuideSaysAnswersTheRequestAndRaisesTheCounts) {
  TempDir dir;
  std::string problem;
  ASSERT_TRUE(board::WriteSampleBoard(dir.path(), &problem)) << problem;
  std::string drive = dir.Path("c");
  // Read before the run, to show afterwards that the message which is no request was left
  // untouched.
  std::string ordinary_before = testing::ReadFileBytes(dir.Path("c/fd/mail/1.MSG"));

  GuideRun guide = ParseGuide(board::SampleBoardGuide(dir.path()));
  EXPECT_EQ(guide.env, (std::map<std::string, std::string>{
                           {"TOLVEX_DRIVE_C", drive}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}}));
  EXPECT_EQ(guide.cwd, dir.Path("work"));
  EXPECT_EQ(guide.args, (std::vector<std::string>{"10", "N"}));

  ProgramRun run;
  run.program = TOLVEX_BIN;
  run.args = guide.args;
  run.cwd = guide.cwd;
  run.env = guide.env;
  // Removed so that settings of the shell running the tests cannot change the outcome.
  run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LINUX_MAILER"};
  ProgramResult result = RunProgram(run);
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Password match for Kees Bakker using Security 60"), std::string::npos)
      << result.out;

  // The request, 2.MSG, is gone, and the replies are numbered from 3 up.
  EXPECT_EQ(testing::ListFolder(dir.Path("c/fd/mail")),
            (std::vector<std::string>{"1.MSG", "3.MSG", "4.MSG", "5.MSG"}));
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("c/fd/mail/1.MSG")), ordinary_before);

  // The first two attributes differ from the third by 0x0010 alone, the mark of a file attach.
  struct Reply {
    const char* file;
    std::uint16_t attribute;
    const char* subject;
  } replies[] = {
      {"3.MSG", 0x0310, "C:\\FILES\\MEMBERS\\FIDOFAQ.TXT"},
      {"4.MSG", 0x0310, "C:\\FILES\\MEMBERS\\MEMBERS.TXT"},
      {"5.MSG", 0x0300, "File Request Failed"},
  };
  for (const Reply& reply : replies) {
    viewer::StoredMessage message = Load(dir.Path("c/fd/mail/") + reply.file);
    EXPECT_EQ(message.header.Attribute, reply.attribute) << reply.file;
    EXPECT_EQ(message.header.Subject, reply.subject) << reply.file;
    EXPECT_EQ(message.header.ToUserName, "Kees Bakker") << reply.file;
    EXPECT_EQ(viewer::AddressText(message.header.DestZone, message.header.DestNet,
                                  message.header.DestNode, message.header.DestPoint),
              "2:280/12.3");
    if (reply.attribute & kAttrFileAttached) {
      // The mailer will find the file the subject names.
      EXPECT_NE(HostOf(drive, reply.subject), "") << reply.subject;
    }
  }
  // The carriage returns on both sides make the name match only as a line of its own.
  EXPECT_NE(Load(dir.Path("c/fd/mail/5.MSG")).body.find("\rNOSUCH.ZIP\r"), std::string::npos);

  // Only the two delivered files' download counts and the caller's three counters move;
  // every other byte of the header and user files stays as written.
  board::Board expected = board::SampleBoard();
  board::BoardArea& members = expected.areas[1];
  board::BoardUser& caller = expected.users[1];
  // The indexes above depend on the sample's order; if that changes, the test stops here instead
  // of raising the counts of the wrong records.
  ASSERT_EQ(members.files[0].name, "FIDOFAQ.TXT");
  ASSERT_EQ(members.files[1].name, "MEMBERS.TXT");
  ASSERT_EQ(caller.name, "Kees Bakker");
  std::uint32_t kilobytes = 0;
  for (board::BoardFile& file : members.files) {
    ++file.times_downloaded;
    // Divided per file, before adding: files of 1536 and 2560 bytes would give 1 + 2 = 3, though
    // together they hold 4 KB.
    kilobytes += static_cast<std::uint32_t>(file.size / 1024);
  }
  EXPECT_EQ(kilobytes, 3u) << "the sample's files should show kilobytes being counted";
  caller.download_count += 2;
  caller.download_kb_a += kilobytes;
  caller.download_kb_b += kilobytes;
  auto as_text = [](const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  // Area numbers start at 1 here, unlike the index into areas above. All three files are compared
  // whole, so a stray write to an area that delivered nothing shows as well.
  for (int area = 1; area <= 3; ++area) {
    EXPECT_EQ(testing::ReadFileBytes(drive + "/" + board::BoardLayout::Header(area)),
              as_text(board::HeaderFileBytes(expected, area)))
        << "area " << area;
  }
  EXPECT_EQ(testing::ReadFileBytes(drive + "/" + board::BoardLayout::kUsers),
            as_text(board::UserFileBytes(expected)));

  // The counts report reads the raised values back.
  std::string counts;
  {
    testing::ScopedEnv mapping("TOLVEX_DRIVE_C", drive.c_str());
    ASSERT_TRUE(board::BoardCountsText("C:\\RA", &counts, &problem)) << problem;
  }
  // 13 is the 12 of a freshly written board plus this delivery.
  EXPECT_NE(counts.find("    FIDOFAQ.TXT   13\n    MEMBERS.TXT   4\n"), std::string::npos) << counts;
  // The totals already include the 2 files and 3 kilobytes added above.
  EXPECT_NE(counts.find("  Kees Bakker      level 60   files 9   KB 8 / 121\n"), std::string::npos)
      << counts;
}

// The Linux board: its messages in lower case, a configuration file with mailer = "binkd",
// and a guide whose run needs no variable at all; the replies name the files' host paths.
TEST(SampleBoardTest, TheLinuxBoardRunsFromItsConfigurationFileAlone) {
  TempDir dir;
  ProgramRun write;
  write.program = std::string(TOLVEX_BIN_DIR) + "/tolvex-sample";
  write.args = {"--mailer", "binkd", dir.Path("board")};
  ProgramResult written = RunProgram(write);
  ASSERT_EQ(written.exit_status, 0) << written.err;
  EXPECT_EQ(testing::ListFolder(dir.Path("board/c/fd/mail")), (std::vector<std::string>{"1.msg", "2.msg"}));
  EXPECT_NE(testing::ReadFileBytes(dir.Path("board/tolvex.toml")).find("mailer = \"binkd\"\n"), std::string::npos);

  // The guide: no variable to export, the check, then the run.
  GuideRun guide = ParseGuide(written.out);
  EXPECT_EQ(guide.env, (std::map<std::string, std::string>{}));
  const std::string config = "'" + dir.Path("board/tolvex.toml") + "'";
  EXPECT_NE(written.out.find("\ntolvex --config " + config + " --check\ntolvex --config " + config + " 10 N\n"),
            std::string::npos)
      << written.out;
  ProgramRun run;
  run.program = TOLVEX_BIN;
  // Spelled out rather than taken from guide.args, which here holds the words of both the check
  // and the run, with the path still in quotes.
  run.args = {"--config", dir.Path("board/tolvex.toml"), "10", "N"};
  run.cwd = guide.cwd;
  // FD, RA and the drive mapping are removed too, so a value inherited from the shell cannot stand
  // in for one the configuration file fails to give.
  run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LINUX_MAILER", "FD", "RA", "TOLVEX_DRIVE_C", "TOLVEX_LOG"};
  ProgramResult result = RunProgram(run);
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(testing::ListFolder(dir.Path("board/c/fd/mail")),
            (std::vector<std::string>{"1.msg", "3.msg", "4.msg", "5.msg"}));
  EXPECT_EQ(Load(dir.Path("board/c/fd/mail/3.msg")).header.Subject, dir.Path("board/c/FILES/MEMBERS/FIDOFAQ.TXT"));

  // One letter off a known mailer name, which must be refused, not taken for a default.
  write.args = {"--mailer", "binkp", dir.Path("other")};
  EXPECT_EQ(RunProgram(write).exit_status, 2);
}

TEST(SampleProgramsTest, ExitStatusesOfTheSampleProgramAndTheViewer) {
  TempDir dir;
  // Runs in the temporary folder, so the relative names below lie in it. Without a drive mapping,
  // the programs have only their arguments to find the board by.
  auto run = [&](const char* program, std::vector<std::string> args) {
    ProgramRun p;
    p.program = std::string(TOLVEX_BIN_DIR) + "/" + program;
    p.args = std::move(args);
    p.cwd = dir.path();
    p.unset = {"TOLVEX_DRIVE_C"};
    return RunProgram(p);
  };

  ProgramResult written = run("tolvex-sample", {"board"});  // relative: printed absolute
  EXPECT_EQ(written.exit_status, 0) << written.err;
  EXPECT_NE(written.out.find("export TOLVEX_DRIVE_C='" + dir.Path("board/c") + "'\n"), std::string::npos)
      << written.out;
  EXPECT_TRUE(testing::FileExists(dir.Path("board/c/fd/mail/2.MSG")));

  // The same command again: the board from the first call must still be there for this refusal and
  // for the counts and listing below.
  ProgramResult again = run("tolvex-sample", {"board"});
  EXPECT_EQ(again.exit_status, 2);
  EXPECT_NE(again.err.find("already holds files"), std::string::npos) << again.err;

  dir.Write("file", "x");
  ProgramResult blocked = run("tolvex-sample", {"file"});
  EXPECT_EQ(blocked.exit_status, 2);
  EXPECT_NE(blocked.err.find("tolvex-sample: cannot write "), std::string::npos) << blocked.err;
  // No guide may be printed for a board that was not written.
  EXPECT_EQ(blocked.out, "");

  ProgramResult counts = run("tolvex-sample", {"--counts", "board"});
  EXPECT_EQ(counts.exit_status, 0) << counts.err;
  // Still 12, as no request has been answered on this board.
  EXPECT_NE(counts.out.find("FIDOFAQ.TXT   12\n"), std::string::npos) << counts.out;
  EXPECT_EQ(run("tolvex-sample", {"--counts", "nowhere"}).exit_status, 2);
  EXPECT_EQ(run("tolvex-sample", {}).exit_status, 2);

  ProgramResult listed = run("tolvex-msg", {"board/c/fd/mail"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  // Position 0 means the output begins with this line, not merely that it contains it.
  EXPECT_EQ(listed.out.find("Folder board/c/fd/mail: 2 messages\n"), 0u) << listed.out;
  ProgramResult usage = run("tolvex-msg", {});
  EXPECT_EQ(usage.exit_status, 2);
  EXPECT_NE(usage.err.find("usage: tolvex-msg"), std::string::npos);
  // A message that cannot be loaded gives 1, apart from the 2 of a wrong call.
  EXPECT_EQ(run("tolvex-msg", {"board/c/fd/mail/9.MSG"}).exit_status, 1);
}

}  // namespace
}  // namespace tolvex
