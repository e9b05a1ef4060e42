// The README's quick starts, run as it gives them, each example used as written with the
// machine's folders (/srv/bbs, /var/..., /etc/...) moved below the test's folder.
// - A board whose FD runs in DOS: the sample board, fd-in-dos.toml, a check, a run by hand
//   and the cron entry's.
// - A Linux board: the sample board in its Linux form, crashmail.prefs, binkd.cfg with the
//   exec line of binkd.conf.snippet, tolvex-poll, and a remote node that sends a request
//   with crashwrite and collects the answers with its next poll. Our binkd, listening on
//   127.0.0.1 only, runs tolvex-poll itself when the request arrives.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/binkd_mailer.h"
#include "e2e/crashmail_system.h"
#include "e2e/quick_start.h"
#include "support/background_program.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/board_writer.h"
#include "tools/sample_board.h"

namespace tolvex {
namespace {

using testing::BinkdMailer;
using testing::CrashMailSystem;

std::string Example(const std::string& name) {
  return testing::ReadFileBytes(std::string(TOLVEX_SOURCE_DIR) + "/examples/" + name);
}

// Every occurrence of each `from`, in order, replaced by its `to`.
std::string Moved(std::string text, const std::vector<std::pair<std::string, std::string>>& moves) {
  for (const auto& [from, to] : moves) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file and folder below a folder but those skipped, with what changes when it is
// written: size, modification time and inode (a folder's time moves when a name in it is
// made or goes).
std::map<std::string, std::string> Stamps(const std::string& folder, const std::vector<std::string>& skipped) {
  std::map<std::string, std::string> stamps;
  for (auto entry = std::filesystem::recursive_directory_iterator(folder);
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    const std::string path = entry->path().string();
    if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) {
      entry.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    stamps[path] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino);
  }
  return stamps;
}

// The board's variables, each of which would win over the configuration file.
const std::vector<std::string> kBoardVariables = {
    "FD", "RA", "TASK", "TOLVEX_CONFIG", "TOLVEX_DRIVE_C", "TOLVEX_LINUX_MAILER", "TOLVEX_LOG", "TOLVEX_MAX_NAMES",
    "TOLVEX_NO_REUSE", "TOLVEX_REUSE_MB", "TOLVEX_WAIT_NOTICE_SECONDS", "TOLVEX_FAULTS"};

testing::ProgramResult Shell(const std::string& script, const std::string& cwd, const std::string& path) {
  testing::ProgramRun run;
  run.program = "/bin/sh";
  run.args = {"-e", "-x", "-c", script};
  run.cwd = cwd;
  run.env = {{"PATH", path}};
  run.unset = kBoardVariables;
  run.timeout = std::chrono::seconds(60);
  return testing::RunProgram(run);
}

class QuickStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = testing::FreeLoopbackPort();
    ASSERT_GT(port_, 0);
    // As root, everything of ours runs as ftn, as on a Debian board; the machine's root
    // folder (the test's) is searchable, as / is, and the programs are where ftn can run
    // them. Otherwise everything runs as this user, and the commands' user switches go.
    struct passwd* ftn = ::getpwnam("ftn");
    as_ftn_ = ::geteuid() == 0 && ftn != nullptr;
    if (as_ftn_) {
      ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    } else {
      moves_ = {{"install -d -o ftn -g ftn ", "install -d "},
                {"chown -R ftn:ftn /srv/bbs", "true"},
                {"runuser -u ftn -- ", ""}};
    }
    const std::string bin = dir_.MakeFolder("usr/bin");
    for (const char* program : {"tolvex", "tolvex-sample", "tolvex-msg"}) {
      std::filesystem::copy_file(std::string(TOLVEX_BIN_DIR) + "/" + program, bin + "/" + program);
      testing::SetMode(bin + "/" + program, 0755);
    }
    path_ = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    // The machine's folders, below the test's.
    moves_.insert(moves_.end(), {{"/usr/share/doc/tolvex/examples", std::string(TOLVEX_SOURCE_DIR) + "/examples"},
                                 {"/usr/local/bin/", dir_.Path("usr/local/bin/")},
                                 {"/etc/", dir_.Path("etc/")},
                                 {"/srv/bbs", dir_.Path("srv/bbs")},
                                 {"/var/", dir_.Path("var/")},
                                 {"iport 24554", "listen 127.0.0.1:" + std::to_string(port_)}});
  }

  std::string Board(const std::string& relative) const { return dir_.Path("srv/bbs/" + relative); }

  // The installed copies of the examples, their folders moved as the machine's are.
  void MoveInside(const std::vector<std::string>& machine_paths) const {
    for (const std::string& machine_path : machine_paths) {
      const std::string path = Moved(machine_path, moves_);
      const unsigned mode = testing::ModeOf(path);
      dir_.Write(std::filesystem::relative(path, dir_.path()).string(), Moved(testing::ReadFileBytes(path), moves_));
      testing::SetMode(path, mode & 07777);
    }
  }

  testing::TempDir dir_;
  bool as_ftn_ = false;
  std::string path_;
  int port_ = 0;
  std::vector<std::pair<std::string, std::string>> moves_;
};

TEST_F(QuickStartTest, ABoardWhoseFdRunsInDosAnswersFromItsConfigurationByHandAndFromCron) {
  // The board's user is whoever runs the test.
  moves_.insert(moves_.begin(), {"bbs:bbs", std::to_string(::getuid()) + ":" + std::to_string(::getgid())});
  testing::ProgramResult setup = Shell(Moved(quick_start::kDosSetup, moves_), dir_.path(), path_);
  ASSERT_EQ(setup.exit_status, 0) << setup.out << setup.err;
  MoveInside({"/etc/tolvex/tolvex.toml"});
  testing::ProgramResult checked = Shell(Moved(quick_start::kDosCheck, moves_), dir_.path(), path_);
  ASSERT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out.find("\nFAIL"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("\nwarn mailer: fd: attach subjects are DOS paths"), std::string::npos) << checked.out;

  // The sample's request, answered with the DOS paths FD opens, and logged.
  testing::ProgramResult run = Shell(Moved(quick_start::kDosRun, moves_), dir_.path(), path_);
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  for (const char* reply : {"[FileAttached Local Hold]  C:\\FILES\\MEMBERS\\FIDOFAQ.TXT\n",
                            "[FileAttached Local Hold]  C:\\FILES\\MEMBERS\\MEMBERS.TXT\n",
                            "[Local Hold]  File Request Failed\n"}) {
    EXPECT_NE(run.out.find(reply), std::string::npos) << reply << "\n" << run.out;
  }
  const std::string request_log = Moved("/var/log/tolvex/requests.log", moves_);
  EXPECT_NE(testing::ReadFileBytes(request_log).find("end: 1 request, 3 replies, 2 files sent, 1 failure"),
            std::string::npos)
      << testing::ReadFileBytes(request_log);

  // The cron entry's command (after the five time fields and the user): a pass that finds
  // nothing new, its screen log appended where logrotate looks.
  std::string entry;
  for (const std::string& line : Lines(Example("cron.d/tolvex"))) {
    if (!line.empty() && line[0] != '#') entry = line;
  }
  std::istringstream fields(entry);
  std::string field;
  for (int k = 0; k < 6; ++k) fields >> field;
  std::string command;
  std::getline(fields, command);
  ASSERT_NE(command.find("tolvex --config /etc/tolvex/tolvex.toml"), std::string::npos) << entry;
  const std::vector<std::string> answered = testing::ListFolder(Board("c/fd/mail"));
  testing::ProgramResult cron = Shell(Moved(command, moves_), "/", path_);
  ASSERT_EQ(cron.exit_status, 0) << cron.out << cron.err;
  EXPECT_EQ(testing::ListFolder(Board("c/fd/mail")), answered);
  EXPECT_NE(testing::ReadFileBytes(Moved("/var/log/tolvex/screen.log", moves_)).find("Tolvex v2.21"), std::string::npos);
}

TEST_F(QuickStartTest, ARequestSentFromAnotherNodeIsAnsweredThroughBinkdsExecLine) {
  // Missing peers fail the test: CI installs them, and a skip would hide that it did not.
  ASSERT_EQ(CrashMailSystem::MissingPrograms(), "") << "install the Debian package crashmail";
  ASSERT_EQ(BinkdMailer::MissingProgram(), "") << "install the Debian package binkd";
  // Our board: the sample board, the folders the quick start makes, the examples.
  testing::ProgramResult sample = Shell(Moved(quick_start::kBoardSetup, moves_), dir_.path(), path_);
  ASSERT_EQ(sample.exit_status, 0) << sample.out << sample.err;
  for (const char* folder : {"etc/binkd", "etc/systemd/system", "etc/logrotate.d", "usr/local/bin"}) dir_.MakeFolder(folder);
  testing::ProgramResult installed = Shell(Moved(quick_start::kBoardInstall, moves_), dir_.path(), path_);
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  MoveInside({"/usr/local/bin/tolvex-poll", "/etc/crashmail/crashmail.prefs", "/etc/tolvex/tolvex.toml",
              "/etc/binkd/binkd.cfg"});
  // Is the set-up right? Asked before the first caller does.
  testing::ProgramResult checked = Shell(Moved(quick_start::kBoardCheck, moves_), dir_.path(), path_);
  ASSERT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out.find("\nFAIL"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("mailer: binkd"), std::string::npos) << checked.out;
  const std::string our_config = Moved("/etc/binkd/binkd.cfg", moves_);
  const std::string binkd_log = Moved("/var/log/binkd/binkd.log", moves_);

  // What a pass may write is what tolvex.service lets it: its ReadWritePaths, its state and
  // logs folders. Looked at over the machine's folders, less binkd's log and the remote's.
  std::vector<std::string> writable;
  for (const std::string& line : Lines(Example("tolvex.service"))) {
    std::istringstream words(line.substr(line.find('=') + 1));
    for (std::string word; words >> word;) {
      if (line.rfind("ReadWritePaths=", 0) == 0) writable.push_back(Moved(word, moves_));
      if (line.rfind("StateDirectory=", 0) == 0) writable.push_back(Moved("/var/lib/" + word, moves_));
      if (line.rfind("LogsDirectory=", 0) == 0) writable.push_back(Moved("/var/log/" + word, moves_));
    }
  }
  ASSERT_GE(writable.size(), 3u);
  const std::vector<std::string> not_ours = {Moved("/var/log/binkd", moves_), dir_.Path("remote"),
                                             dir_.Path("binkd-server.out")};
  const std::map<std::string, std::string> machine_before = Stamps(dir_.path(), not_ours);

  testing::BackgroundProgram server;
  {
    // binkd hands its environment to what its exec line runs.
    testing::ScopedEnv search_path("PATH", path_.c_str());
    // The configuration file alone: no variable of the board's is left to win over it.
    std::vector<std::unique_ptr<testing::ScopedEnv>> unset;
    for (const std::string& name : kBoardVariables) {
      unset.push_back(std::make_unique<testing::ScopedEnv>(name.c_str(), nullptr));
    }
    // Debian starts binkd as ftn; so does this, as root.
    std::vector<std::string> args = {"/usr/sbin/binkd", "-s", "-q", our_config};
    if (as_ftn_) args.insert(args.begin(), {"--reuid=ftn", "--regid=ftn", "--init-groups"});
    ASSERT_TRUE(server.Start(as_ftn_ ? "/usr/bin/setpriv" : args[0],
                             std::vector<std::string>(args.begin() + (as_ftn_ ? 0 : 1), args.end()),
                             dir_.Path("binkd-server.out")));
  }
  const auto listening_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!testing::LoopbackPortInUse(port_) && server.Running() && std::chrono::steady_clock::now() < listening_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(testing::LoopbackPortInUse(port_)) << testing::ReadFileBytes(dir_.Path("binkd-server.out"))
                                                 << testing::ReadFileBytes(binkd_log);

  // The remote node, 2:280/12: its own tosser and mailer, which call us.
  const std::string remote_netmail = dir_.MakeFolder("remote/netmail");
  testing::CrashMailOptions tossing;
  tossing.aka = quick_start::kRemote;
  tossing.default_zone = 2;
  tossing.links = {{quick_start::kBoard, "PKTPW"}};
  tossing.routes = {{"*:*/*.*", std::string(quick_start::kBoard) + ".0"}};
  CrashMailSystem remote_tosser(dir_.MakeFolder("remote/crashmail"), remote_netmail, tossing);
  testing::BinkdOptions mailing;
  mailing.address = quick_start::kRemote;
  mailing.port = testing::FreeLoopbackPort();
  mailing.inbound = remote_tosser.Home("inbound");
  mailing.outbound = remote_tosser.Home("outbound");
  mailing.links = {{quick_start::kBoard, port_, "SESSIONPW"}};
  const std::string remote_home = dir_.MakeFolder("remote/binkd");
  BinkdMailer remote_mailer(remote_home, mailing);
  const std::vector<std::pair<std::string, std::string>> remote_moves = {
      {"/etc/crashmail/crashmail.prefs", remote_tosser.Home("crashmail.prefs")},
      {"/etc/binkd/binkd.cfg", remote_home + "/binkd.cfg"},
      {"/var/spool/ftn/outb", remote_tosser.Home("outbound")}};
  const std::string remote_work = dir_.MakeFolder("remote/work");
  auto everything = [&] {
    auto text_of = [](const std::string& path) {
      return testing::FileExists(path) ? testing::ReadFileBytes(path) : "(no " + path + ")\n";
    };
    return "==== our binkd\n" + text_of(our_config) + text_of(binkd_log) + text_of(dir_.Path("binkd-server.out")) +
           "==== our crashmail\n" + text_of(Moved("/var/spool/ftn/crashmail/crashmail.log", moves_)) +
           "==== request log\n" + text_of(Moved("/var/log/tolvex/requests.log", moves_)) + "==== remote\n" +
           remote_tosser.SettingsText() + remote_mailer.SettingsText() + text_of(remote_tosser.Home("crashmail.log")) +
           remote_mailer.Log();
  };

  // The remote sends the request; our binkd runs tolvex-poll once the session is over.
  testing::ProgramResult sent = Shell(Moved(quick_start::kRemoteSend, remote_moves), remote_work, path_);
  ASSERT_EQ(sent.exit_status, 0) << sent.out << sent.err << everything();
  // The session request was answered inside that session: its file came back with it.
  const std::map<std::string, board::FileBytes> area_files = board::SampleAreaFiles();
  const board::FileBytes& welcome = area_files.at("FILES/WELCOME/WELCOME.TXT");
  ASSERT_TRUE(testing::FileExists(remote_tosser.Home("inbound/WELCOME.TXT"))) << everything();
  EXPECT_EQ(testing::ReadFileBytes(remote_tosser.Home("inbound/WELCOME.TXT")), std::string(welcome.begin(), welcome.end()));
  const auto answered_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto pass_ended = [&] {
    const std::string log = testing::ReadFileBytes(binkd_log);
    const std::size_t run = log.find("executing `" + dir_.Path("usr/local/bin/tolvex-poll"));
    return run != std::string::npos && log.find(" rc=", run) != std::string::npos;
  };
  while (!pass_ended() && std::chrono::steady_clock::now() < answered_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(pass_ended()) << everything();
  EXPECT_NE(testing::ReadFileBytes(binkd_log).find(" rc=0"), std::string::npos) << everything();

  // Its next poll collects the replies and the files.
  testing::ProgramResult collected = Shell(Moved(quick_start::kRemoteCollect, remote_moves), remote_work, path_);
  ASSERT_EQ(collected.exit_status, 0) << collected.out << collected.err << everything();
  server.Stop();

  for (const char* name : {"FIDOFAQ.TXT", "MEMBERS.TXT"}) {
    const board::FileBytes& original = area_files.at("FILES/MEMBERS/" + std::string(name));
    const std::string received = remote_tosser.Home("inbound/") + name;
    ASSERT_TRUE(testing::FileExists(received)) << name << " not received\n" << everything();
    EXPECT_EQ(testing::ReadFileBytes(received), std::string(original.begin(), original.end())) << name;
  }
  // The two file-attach replies and the failure notice for NOSUCH.ZIP, tossed at the remote.
  const std::vector<std::string> remote_mail = testing::ListFolder(remote_netmail);
  EXPECT_EQ(remote_mail.size(), 3u) << everything();
  std::string subjects;
  for (const std::string& name : remote_mail) {
    const std::string bytes = testing::ReadFileBytes(remote_netmail + "/" + name);
    subjects += bytes.size() > 143 ? std::string(bytes.c_str() + 72) + "|" : "?|";
  }
  EXPECT_EQ(subjects, "FIDOFAQ.TXT|MEMBERS.TXT|File Request Failed|") << everything();
  // Everything the passes wrote lies where tolvex.service lets a pass write, and each of
  // those places was written.
  std::set<std::string> written_in;
  for (const auto& [path, stamp] : Stamps(dir_.path(), not_ours)) {
    const auto before = machine_before.find(path);
    if (before != machine_before.end() && before->second == stamp) continue;
    std::string under;
    for (const std::string& allowed : writable) {
      if (path == allowed || path.rfind(allowed + "/", 0) == 0) under = allowed;
    }
    EXPECT_NE(under, "") << path << " was written, and tolvex.service does not let a pass write it";
    written_in.insert(under);
  }
  for (const std::string& allowed : writable) {
    EXPECT_EQ(written_in.count(allowed), 1u) << "tolvex.service lets a pass write " << allowed << ", which it never wrote";
  }

  // The request log tells the same.
  const std::string request_log = testing::ReadFileBytes(Moved("/var/log/tolvex/requests.log", moves_));
  EXPECT_NE(request_log.find("end: 1 request, 3 replies, 2 files sent, 1 failure"), std::string::npos) << request_log;
  // The session request ran under the account its [srif.link] names, the session being protected.
  EXPECT_NE(request_log.find("session request from 2:280/12@fidonet (sysop \"Sysop\", not checked), PROTECTED"),
            std::string::npos)
      << request_log;
  EXPECT_NE(request_log.find("user Kees Bakker (record 2 of USERS.BBS, link 2:280/12.*), level 60"), std::string::npos)
      << request_log;
  EXPECT_NE(request_log.find("session end: 1 files sent"), std::string::npos) << request_log;
}

}  // namespace
}  // namespace tolvex
