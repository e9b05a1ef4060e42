// The shipped examples that the quick start's round trip does not run: the systemd units,
// checked by systemd's own verifier, and the logrotate file, checked by logrotate and used
// for a real rotation of a request log.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
