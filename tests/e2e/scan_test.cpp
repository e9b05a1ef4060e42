#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/world.h"
#include "tools/board_writer.h"

namespace tolvex {
namespace {

using board::Board;
using board::BoardLayout;

// A board with one area holding README.TXT, one account, and the given messages.
class ScanEndToEndTest : public ::testing::Test {
 protected:
  void Lay(std::vector<board::BoardMessage> messages) {
    Board b;
    b.areas = {{"Utilities", "C:\\FILES\\UTILS", 0, {{"README.TXT", 4096, 0, 0, "", "Read me first.", true}}}};
    b.users = {{"Ann Smith", "secret", 100}};
    b.messages = std::move(messages);
    b.semaphore_path = "C:\\FD\\SEMA\\";  // used only by the commercial mailer
    std::string problem;
    ASSERT_TRUE(board::WriteBoard(b, dir_.Path("c"), &problem)) << problem;
    dir_.Write("c/FILES/UTILS/README.TXT", "Read me first.\r\n");  // the file a reply attaches
    dir_.MakeFolder("c/fd/sema");
    dir_.MakeFolder("work");
  }
  static board::BoardMessage Message(const std::string& name, const std::string& to,
                                     std::uint16_t attribute = 0) {
    return {name, testing::RequestHeader("Ann Smith", to, "secret", attribute), std::string("README.TXT\r\0", 12)};  // stored whole: its NUL ends it
  }
  std::string Mail(const std::string& name) const { return dir_.Path("c/") + BoardLayout::Message(name); }

  testing::ProgramRun Run(std::vector<std::string> args = {"10", "N"}) const {
    testing::ProgramRun run;
    run.program = TOLVEX_BIN;
    run.args = std::move(args);
    run.cwd = dir_.Path("work");
    run.env = {{"TOLVEX_DRIVE_C", dir_.Path("c")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}};
    run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LINUX_MAILER"};
    run.timeout = std::chrono::seconds(30);
    return run;
  }

  testing::TempDir dir_;
};

TEST_F(ScanEndToEndTest, AnswersOnlyMessagesThatAreRequests) {
  Lay({Message("1.MSG", "TOLVEX", kAttrReceived), Message("2.MSG", "TOLVEX "), Message("3.MSG", "TOLVEXX"),
       Message("4.MSG", "TOLVEX", kAttrInTransit), Message("5.MSG", "Tolvex"), Message("6.MSG", "tolvex"),
       Message("7.MSG", "TOLVEX")});
  std::map<std::string, std::string> before;
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG", "4.MSG"}) before[name] = testing::ReadFileBytes(Mail(name));
  testing::ProgramResult result = testing::RunProgram(Run());
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  for (const auto& [name, bytes] : before) EXPECT_EQ(testing::ReadFileBytes(Mail(name)), bytes) << name;
  // 5, 6 and 7 were answered: each deleted and answered with one attach reply under the
  // highest number present plus one, so 7's number is not taken again.
  std::vector<std::string> names = testing::ListFolder(dir_.Path("c/fd/mail"));
  EXPECT_EQ(names, (std::vector<std::string>{"1.MSG", "10.MSG", "2.MSG", "3.MSG", "4.MSG", "8.MSG", "9.MSG"}));
  for (const char* reply : {"8.MSG", "9.MSG", "10.MSG"}) {
    std::string bytes = testing::ReadFileBytes(Mail(reply));
    EXPECT_EQ(bytes.substr(72, 25), std::string("C:\\FILES\\UTILS\\README.TXT") ) << reply;
  }
}

// The request 2.MSG waits while FDRENUM is there, then is answered once it is removed. The
// commercial mailer's semaphore folder is the one its SETUP.FD names.
TEST_F(ScanEndToEndTest, WaitsWhileTheMailerRenumbers) {
  const struct {
    const char* semaphore;
    bool as_folder;
    const char* commercial;
  } cases[] = {
      {"c/fd/FDRENUM.ABC", false, "N"},
      {"c/fd/FDRENUM", true, "N"},
      {"c/fd/sema/FDRENUM.BSY", false, "Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.semaphore);
    Lay({Message("1.MSG", "Sysop"), Message("2.MSG", "TOLVEX")});
    std::string semaphore = dir_.Path(c.semaphore);
    if (c.as_folder) {
      std::filesystem::create_directory(semaphore);
    } else {
      dir_.Write(c.semaphore, "");
    }
    const std::string request = testing::ReadFileBytes(Mail("2.MSG"));
    auto start = std::chrono::steady_clock::now();
    bool held = false;
    testing::ProgramResult result = testing::RunProgram(Run({"10", c.commercial}), [&](int) {
      if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) return true;
      held = testing::ReadFileBytes(Mail("2.MSG")) == request;  // not yet read, so not answered
      std::filesystem::remove(semaphore);
      return false;
    });
    EXPECT_TRUE(held);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_FALSE(result.timed_out);
    EXPECT_FALSE(testing::FileExists(Mail("2.MSG")));  // answered above its number
    EXPECT_EQ(testing::ReadFileBytes(Mail("3.MSG")).substr(72, 25), "C:\\FILES\\UTILS\\README.TXT");
  }
}

// What a mailer event or cron sends to stop a run ends it like Ctrl-C, with nothing read.
TEST_F(ScanEndToEndTest, TermAndHangUpDuringTheWaitEndWith255) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    Lay({Message("1.MSG", "Sysop"), Message("2.MSG", "TOLVEX")});
    dir_.Write("c/fd/FDRENUM.ABC", "");
    const std::string request = testing::ReadFileBytes(Mail("2.MSG"));
    auto start = std::chrono::steady_clock::now();
    testing::ProgramResult result = testing::RunProgram(Run(), [&](int pid) {
      // Long enough for any machine to be in the wait, with the handlers in place.
      if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000)) return true;
      ::kill(pid, signal_number);
      return false;
    });
    EXPECT_EQ(result.exit_status, 255) << signal_number;
    EXPECT_EQ(testing::ReadFileBytes(Mail("2.MSG")), request) << signal_number;
    EXPECT_EQ(result.out.find("Runtime error"), std::string::npos);
    std::filesystem::remove(dir_.Path("c/fd/FDRENUM.ABC"));
  }
}

// Ctrl-C while the run waits: status 255, and on a terminal the colours are reset and the
// cursor left below what was written.
TEST_F(ScanEndToEndTest, InterruptDuringTheWaitEndsWith255AndRestoresTheTerminal) {
  Lay({Message("2.MSG", "TOLVEX")});
  dir_.Write("c/fd/FDRENUM.ABC", "");
  int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  std::string terminal_name = ::ptsname(controller);
  testing::ProgramRun run = Run();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int terminal = ::open(terminal_name.c_str(), O_RDWR);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ::ioctl(terminal, TIOCSWINSZ, &size);
    termios modes;
    ::tcgetattr(terminal, &modes);
    modes.c_oflag &= ~OPOST;  // the program's own bytes, without the terminal's CR before LF
    ::tcsetattr(terminal, TCSANOW, &modes);
    ::dup2(terminal, 1);
    ::dup2(terminal, 2);
    if (::chdir(run.cwd.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("TERM", "xterm", 1);  // a terminal that can address its cursor
    ::execl(TOLVEX_BIN, TOLVEX_BIN, "10", "N", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  auto read_for = [&](std::chrono::milliseconds how_long) {
    auto until = std::chrono::steady_clock::now() + how_long;
    ::fcntl(controller, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < until) {
      char buffer[4096];
      ssize_t n = ::read(controller, buffer, sizeof buffer);
      if (n > 0) screen.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  // The status line is drawn once the scan has begun, so the wait is under way.
  for (int i = 0; i < 100 && screen.find("Current Message: ") == std::string::npos; ++i) {
    read_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(screen.find("Current Message: "), std::string::npos) << screen;
  read_for(std::chrono::milliseconds(300));
  ::kill(pid, SIGINT);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 250 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) read_for(std::chrono::milliseconds(20));
  }
  if (!ended) {  // never leave a waiting run behind
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  read_for(std::chrono::milliseconds(100));
  ::close(controller);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  // The last bytes of the screen put the cursor on the row after the status line, then
  // reset colours; the warning about the wait, held while the screen was live, and the
  // line that says why the run ended come after them.
  const std::string tail = "\033[23;1H\r\n\033[0m";
  const std::string lines = "tolvex: waiting while the mailer renumbers its netmail folder: C:\\FD\\FDRENUM.ABC (" +
                            dir_.Path("c/fd/FDRENUM.ABC") + ") exists\ntolvex: ended by SIGINT\n";
  ASSERT_GE(screen.size(), tail.size() + lines.size());
  EXPECT_EQ(screen.substr(screen.size() - tail.size() - lines.size()), tail + lines);
  EXPECT_EQ(screen.find("tolvex: "), screen.size() - lines.size()) << "a line inside the screen";
  EXPECT_TRUE(testing::FileExists(Mail("2.MSG")));  // never read
}

}  // namespace
}  // namespace tolvex
