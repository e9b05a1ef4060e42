// The shipped examples that the quick start's round trip does not run: the systemd units,
// checked by systemd's own verifier, and the logrotate file, checked by logrotate and used
// for a real rotation of a request log.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/crashmail_system.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

std::string Example(const std::string& name) {
  return testing::ReadFileBytes(std::string(TOLVEX_SOURCE_DIR) + "/examples/" + name);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

testing::ProgramResult RunTool(const std::string& program, std::vector<std::string> args) {
  testing::ProgramRun run;
  run.program = program;
  run.args = std::move(args);
  run.timeout = std::chrono::seconds(30);
  return testing::RunProgram(run);
}

TEST(ExamplesTest, TheSystemdServiceAndTimerPassSystemdsVerifier) {
  const std::string verifier = "/usr/bin/systemd-analyze";
  if (::access(verifier.c_str(), X_OK) != 0) GTEST_SKIP() << "systemd-analyze is not installed";
  testing::TempDir dir;
  // The unit names the poll script where the quick start installs it; here it is the
  // shipped one, so that the verifier finds a program to run.
  const std::string poll = std::string(TOLVEX_SOURCE_DIR) + "/examples/tolvex-poll";
  const std::string service = dir.Write("tolvex.service", Replaced(Example("tolvex.service"), "/usr/local/bin/tolvex-poll", poll));
  const std::string timer = dir.Write("tolvex.timer", Example("tolvex.timer"));
  ASSERT_NE(testing::ReadFileBytes(service).find("ExecStart=" + poll + " "), std::string::npos);
  // --man=no: the manual page it names comes with the package, not with the build.
  testing::ProgramResult verified = RunTool(verifier, {"verify", "--man=no", service, timer});
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
  // An unknown or misspelt setting is only a warning to the verifier, and must fail here.
  EXPECT_EQ(verified.err, "");
}

TEST(ExamplesTest, TheLogrotateFileParsesAndRotatesTheRequestLog) {
  const std::string logrotate = "/usr/sbin/logrotate";
  ASSERT_EQ(::access(logrotate.c_str(), X_OK), 0) << "install the Debian package logrotate";
  testing::TempDir dir;
  const std::string logs = dir.MakeFolder("log/tolvex");
  const std::string config = dir.Write("logrotate.conf", Replaced(Example("logrotate.d/tolvex"), "/var/log/tolvex", logs));
  // logrotate refuses a configuration that others may write.
  testing::SetMode(config, 0644);
  const std::string old_lines = ": 23 Dec 26 10:00:00 [4711] end: 1 request, 1 reply, 1 file sent, 0 failures\n";
  dir.Write("log/tolvex/requests.log", old_lines);

  // The file rotates as ftn (its su line), the user Debian's binkd makes and runs as:
  // logrotate needs root to become it, and ftn must be able to reach the folder.
  struct passwd* ftn = ::getpwnam("ftn");
  if (::geteuid() != 0 || ftn == nullptr) GTEST_SKIP() << "logrotate's su ftn needs root and the user ftn";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (const std::string& path : {dir.Path("log"), logs, logs + "/requests.log"}) {
    ASSERT_EQ(::chown(path.c_str(), ftn->pw_uid, ftn->pw_gid), 0) << path;
  }
  testing::ProgramResult checked = RunTool(logrotate, {"-d", "-s", dir.Path("state"), config});
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.err.find("error:"), std::string::npos) << checked.err;

  testing::ProgramResult rotated = RunTool(logrotate, {"-f", "-s", dir.Path("state"), config});
  ASSERT_EQ(rotated.exit_status, 0) << rotated.out << rotated.err;
  EXPECT_EQ(testing::ListFolder(logs), (std::vector<std::string>{"requests.log", "requests.log.1"}));
  EXPECT_EQ(testing::ReadFileBytes(logs + "/requests.log.1"), old_lines);  // delaycompress: not yet
  EXPECT_EQ(testing::ReadFileBytes(logs + "/requests.log"), "");
  EXPECT_EQ(testing::ModeOf(logs + "/requests.log") & 0777, 0640u);
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

// tolvex-poll's own failures, each with what it still did: a usage error or a work folder it
// cannot enter runs nothing; a failed tolvex still lets CrashMail pack what was answered,
// and its status is the one returned; a failed CrashMail step is told and returned.
TEST(ExamplesTest, ThePollScriptTellsEachFailedStepAndReturnsTheStatusThatSaysMost) {
  ASSERT_EQ(testing::CrashMailSystem::MissingPrograms(), "") << "install the Debian package crashmail";
  testing::TempDir dir;
  const std::string netmail = dir.MakeFolder("netmail");
  testing::CrashMailOptions tossing;
  tossing.aka = "2:280/5";
  tossing.default_zone = 2;
  testing::CrashMailSystem tosser(dir.MakeFolder("crashmail"), netmail, tossing);
  const std::string prefs = tosser.Home("crashmail.prefs");
  const std::string work = dir.MakeFolder("work");
  dir.Write("good.toml", "fd = \"" + dir.Path("nofd") + "\"\nra = \"" + dir.Path("nora") + "\"\n");
  dir.Write("bad.toml", "fd = 3\n");
  const std::string poll = std::string(TOLVEX_SOURCE_DIR) + "/examples/tolvex-poll";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* stderr_has;
    bool tossed_and_scanned;  // CrashMail ran both steps
    bool tolvex_ran;
  };
  const Case cases[] = {
      {"an unknown option", {"-x"}, 64, "usage: tolvex-poll", false, false},
      {"an argument left over", {"-c", prefs, "extra"}, 64, "usage: tolvex-poll", false, false},
      {"a work folder that is not there", {"-w", dir.Path("gone")}, 73, "cannot enter the work folder", false, false},
      {"tolvex's configuration is wrong",
       {"-c", prefs, "-w", work, "-t", dir.Path("bad.toml")},
       78,
       "tolvex-poll: tolvex ended with status 78",
       true,
       true},
      {"CrashMail's settings are not there",
       {"-c", dir.Path("none.prefs"), "-w", work, "-t", dir.Path("good.toml")},
       10,
       "crashmail SETTINGS " ,
       false,
       true},
      {"every step passes", {"-c", prefs, "-w", work, "-t", dir.Path("good.toml"), "-l", "10"}, 0, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tosser.Home("crashmail.log"));
    testing::ProgramRun run;
    run.program = poll;
    run.args = c.args;
    run.env = {{"PATH", std::string(TOLVEX_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")}};
    run.unset = {"FD", "RA", "TASK", "TOLVEX_CONFIG", "TOLVEX_DRIVE_C", "TOLVEX_LOG", "TOLVEX_FAULTS"};
    run.timeout = std::chrono::seconds(60);
    testing::ProgramResult result = testing::RunProgram(run);
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    EXPECT_NE(result.err.find(c.stderr_has), std::string::npos) << result.err;
    const std::string log =
        testing::FileExists(tosser.Home("crashmail.log")) ? testing::ReadFileBytes(tosser.Home("crashmail.log")) : "";
    EXPECT_EQ(log.find("Tossing") != std::string::npos && log.find("Scanning all areas") != std::string::npos,
              c.tossed_and_scanned)
        << log;
    EXPECT_EQ(result.out.find("Tolvex v2.21") != std::string::npos || result.err.find("bad.toml:1:") != std::string::npos,
              c.tolvex_ran)
        << result.out << result.err;
  }
}

}  // namespace
}  // namespace tolvex
