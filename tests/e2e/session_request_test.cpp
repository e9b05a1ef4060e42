// Session requests run as a mailer runs them (`tolvex --srif FILE`) on a whole board: what
// the response list holds, what is counted, what the notice and the log say, and what a
// broken SRIF file or request list leaves (a clear stderr line, an empty or partial list,
// nothing else changed). The sessions themselves, over binkd, are in binkd_session_test.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/request_fixture.h"
#include "bbsfiles/header_entry.h"
#include "bbsfiles/user_record.h"
#include "support/temp_dir.h"

namespace tolvex::e2e {
namespace {

// The files the mailer and we share for one session, outside the board.
class Session {
 public:
  explicit Session(const RequestWorld& world) : world_(world) {
    dir_.MakeFolder("inbound");
    dir_.MakeFolder("outbound");
    dir_.MakeFolder("spool");
  }

  std::string RequestPath() const { return dir_.Path("inbound/c95bec6a.req"); }
  std::string ResponsePath() const { return dir_.Path("outbound/00c80014.rsp"); }
  std::string Spool() const { return dir_.Path("spool"); }

  void WriteRequest(std::string_view bytes) const { dir_.Write("inbound/c95bec6a.req", bytes); }
  // What binkd writes, with `protected_session` for the RemoteStatus; `lines` replaces it.
  std::string SrifText(bool protected_session = true, const std::string& aka = "2:200/20@fidonet") const {
    return "Sysop Bea Requester\nAKA " + aka + "\nBaud 115200\nTime -1\nRequestList " + RequestPath() +
           "\nResponseList " + ResponsePath() + "\nRemoteStatus " + (protected_session ? "PROTECTED" : "UNPROTECTED") +
           "\nSystemStatus LISTED\nCallerID 127.0.0.1\nSessionType OTHER\n";
  }
  void WriteSrif(std::string_view text) const { dir_.Write("outbound/00c80014.srf", text); }
  void WriteConfig(const std::string& extra) const {
    dir_.Write("tolvex.toml", "[srif]\naka = \"2:280/5\"\nspool = \"" + Spool() + "\"\nprotected_level = 10\n" +
                                  "unprotected_level = 0\n" + extra +
                                  "[[srif.link]]\naddress = \"2:200/20\"\nuser = \"Sam Caller\"\n");
  }

  testing::ProgramResult Run(std::map<std::string, std::string> env = {}) const {
    RunOptions options;
    options.args = {"--config", dir_.Path("tolvex.toml"), "--srif", dir_.Path("outbound/00c80014.srf")};
    options.env = std::move(env);
    return world_.Run(options);
  }

  // The list's lines; none when there is no list.
  std::optional<std::vector<std::string>> Listed() const {
    if (!testing::FileExists(ResponsePath())) return std::nullopt;
    std::vector<std::string> lines;
    std::string text = testing::ReadFileBytes(ResponsePath()), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    EXPECT_EQ(line, "") << "the list's last line has no line end";
    return lines;
  }

  const testing::TempDir& dir() const { return dir_; }

 private:
  const RequestWorld& world_;
  testing::TempDir dir_;
};

std::string AsBytes(const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Tetris(const RequestWorld& world) { return "+" + world.Drive("FILES/PUBLIC/TETRIS.ZIP"); }

struct BadInputCase {
  const char* name;
  // Builds the session's files; gives the SRIF text.
  std::function<std::string(const Session&)> prepare;
  int status;
  const char* stderr_part;  // "" when stderr must be empty
  // The list expected, from the world (none: no list at all).
  std::function<std::optional<std::vector<std::string>>(const RequestWorld&)> list;
  int tetris_counted = 0;  // how often TETRIS.ZIP (area 3, file 0) is counted
};

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

std::optional<std::vector<std::string>> Empty(const RequestWorld&) { return std::vector<std::string>{}; }
std::optional<std::vector<std::string>> NoList(const RequestWorld&) { return std::nullopt; }
std::optional<std::vector<std::string>> OnlyTetris(const RequestWorld& world) {
  return std::vector<std::string>{Tetris(world)};
}

std::string Without(std::string text, const std::string& line_start) {
  std::size_t at = text.find(line_start);
  return text.erase(at, text.find('\n', at) + 1 - at);
}

class SessionBadInputTest : public RequestRunTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(SessionBadInputTest, ClearLineAndNothingElseChanged) {
  const BadInputCase& c = GetParam();
  RequestWorld world(StandardBoard());
  Session session(world);
  session.WriteConfig("failure_notice = false\n");
  session.WriteSrif(c.prepare(session));
  testing::ProgramResult result = session.Run();
  EXPECT_EQ(result.exit_status, c.status) << result.err;
  EXPECT_EQ(result.out, "");  // the mailer's standard output is not ours
  if (*c.stderr_part == '\0') {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(c.stderr_part), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n') >= 1, true);
  }
  EXPECT_EQ(session.Listed(), c.list(world));
  Outcome expected = Untouched(world.board());
  for (int i = 0; i < c.tetris_counted; ++i) CountDelivery(expected, 3, 0, 1);  // Sam Caller, by the link
  ExpectOutcome(world, expected);
  EXPECT_EQ(testing::ListFolder(session.Spool()), std::vector<std::string>{});
}

std::string LongName() { return std::string(255, 'A'); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionBadInputTest,
    ::testing::Values(
        BadInputCase{"NoAka",
                     [](const Session& s) {
                       s.WriteRequest("TETRIS.ZIP\r\n");
                       return Without(s.SrifText(), "AKA ");
                     },
                     65, "no AKA line", Empty},
        BadInputCase{"NoRequestList",
                     [](const Session& s) { return Without(s.SrifText(), "RequestList "); }, 65,
                     "no RequestList line", Empty},
        BadInputCase{"NoResponseList",
                     [](const Session& s) {
                       s.WriteRequest("TETRIS.ZIP\r\n");
                       return Without(s.SrifText(), "ResponseList ");
                     },
                     65, "no ResponseList line", NoList},
        BadInputCase{"RequestListMissing", [](const Session& s) { return s.SrifText(); }, 66,
                     "c95bec6a.req not read", Empty},
        BadInputCase{"ResponseFolderMissing",
                     [](const Session& s) {
                       s.WriteRequest("TETRIS.ZIP\r\n");
                       std::string text = s.SrifText();
                       std::size_t at = text.find("outbound/00c80014.rsp");
                       return text.replace(at, 8, "gone/out");
                     },
                     3, "response list not written", NoList},
        BadInputCase{"ConfigurationFault",
                     [](const Session& s) {
                       s.WriteRequest("TETRIS.ZIP\r\n");
                       s.dir().Write("tolvex.toml", "[srif]\nmax_file = 5\n");
                       return s.SrifText();
                     },
                     78, "tolvex.toml:2:1: unknown key \"srif.max_file\"", NoList},
        BadInputCase{"CrLf", [](const Session& s) { s.WriteRequest("TETRIS.ZIP\r\n"); return s.SrifText(); }, 0, "",
                     OnlyTetris, 1},
        BadInputCase{"LfAndCrLfSrif",
                     [](const Session& s) {
                       s.WriteRequest("NOSUCH.ZIP\nTETRIS.ZIP\n");
                       std::string text = s.SrifText(), crlf;
                       for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                       return crlf;
                     },
                     0, "", OnlyTetris, 1},
        BadInputCase{"TenThousandLines",
                     [](const Session& s) {
                       std::string text = "TETRIS.ZIP\r\n";
                       for (int i = 1; i < 10000; ++i) text += "NOSUCH" + std::to_string(i) + ".ZIP\r\n";
                       s.WriteRequest(text);
                       return s.SrifText();
                     },
                     0, "", OnlyTetris, 1},
        BadInputCase{"NulBytes",
                     [](const Session& s) {
                       s.WriteRequest(std::string("TET\0RIS.ZIP\r\n\0\r\nTETRIS.ZIP\r\n", 28));
                       return s.SrifText();
                     },
                     0, "", OnlyTetris, 1},
        BadInputCase{"NameOf255Characters",
                     [](const Session& s) {
                       s.WriteRequest(LongName() + "\r\n" + LongName() + "*\r\n");
                       return s.SrifText();
                     },
                     0, "", Empty},
        BadInputCase{"OutOfTheAreas",
                     [](const Session& s) {
                       s.WriteRequest("..\\..\\RA\\USERS.BBS\r\n../../ra/users.bbs\r\nC:USERS.BBS\r\n/etc/passwd\r\n..\r\n");
                       return s.SrifText();
                     },
                     0, "", Empty}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// Who asks: a caller's declared sysop name is never trusted, and a session with a password
// that no link names runs at the protected level, whatever the name says.
TEST(SessionIdentityTest, TheDeclaredSysopIsNeverTrusted) {
  RequestWorld world(StandardBoard());
  Session session(world);
  session.WriteConfig("failure_notice = false\n");
  std::string srif = session.SrifText(true, "2:999/1@fidonet");
  srif.replace(srif.find("Bea Requester"), 13, "Sam Caller");  // an account of the board
  session.WriteSrif(srif);
  session.WriteRequest("TETRIS.ZIP\r\nMEMBERS.ZIP\r\n");
  testing::ProgramResult result = session.Run();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(session.Listed(), std::vector<std::string>{Tetris(world)});  // level 10 opens area 3 only
  Outcome expected = Untouched(world.board());
  CountDelivery(expected, 3, 0, -1);  // no account's counters
  ExpectOutcome(world, expected);
}

// A file whose host path holds a blank cannot be listed (binkd cuts the line there): it is
// not available, with a warning, and neither listed nor counted.
TEST(SessionPathTest, APathWithABlankIsNotAvailable) {
  board::Board board = StandardBoard();
  board.areas[2].path = "C:\\FILES\\PUBLIC FILES";
  RequestWorld world(board);
  Session session(world);
  session.WriteConfig("");
  session.WriteSrif(session.SrifText());
  session.WriteRequest("TETRIS.ZIP\r\n");
  testing::ProgramResult result = session.Run();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("holds a blank or a control byte, which binkd cannot list: not sent"), std::string::npos)
      << result.err;
  EXPECT_EQ(session.Listed(), std::vector<std::string>{});
  for (const std::string& name : testing::ListFolder(world.Netmail())) {
    if (name == "11.MSG") continue;
    EXPECT_NE(testing::ReadFileBytes(world.Netmail(name)).find("TETRIS.ZIP\r"), std::string::npos) << "the notice";
  }
  EXPECT_EQ(testing::ReadFileBytes(world.Drive(board::BoardLayout::Header(3))),
            AsBytes(board::HeaderFileBytes(board, 3)));
}

// Where a name is in more than one area: the first area where a file passes sends it (a
// blocked one is passed over), a name is matched regardless of case, and a pattern sends
// each name once, from the first area, and nothing already going in the session.
TEST(SessionSearchOrderTest, TheFirstAreaWhereAFilePassesSendsIt) {
  board::Board board = StandardBoard();
  board.areas[1].files.push_back({"TWIN.ZIP", 3000, 0, 0x08, "", "Blocked twin"});
  board.areas[1].files.push_back({"DUO.ZIP", 5000, 0, 0, "", "First duo"});
  board.areas[2].files.push_back({"TWIN.ZIP", 3100, 0, 0, "", "Open twin"});
  board.areas[2].files.push_back({"duo.zip", 5100, 0, 0, "", "Second duo"});
  board.areas[2].files.push_back({"DEMO.ZIP", 6000, 0, 0, "", "A demo"});
  RequestWorld world(board);
  Session session(world);
  session.WriteConfig("failure_notice = false\n");
  session.WriteSrif(session.SrifText());
  session.WriteRequest("TWIN.ZIP\r\nDuo.Zip\r\nD*.ZIP\r\nMEMBERS.ZIP\r\n");
  testing::ProgramResult result = session.Run();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(session.Listed(), (std::vector<std::string>{"+" + world.Drive("FILES/PUBLIC/TWIN.ZIP"),
                                                        "+" + world.Drive("FILES/MEMBERS/DUO.ZIP"),
                                                        "+" + world.Drive("FILES/PUBLIC/DEMO.ZIP"),
                                                        "+" + world.Drive("FILES/MEMBERS/MEMBERS.ZIP")}));
  Outcome expected = Untouched(world.board());
  CountDelivery(expected, 3, 2, 1);
  CountDelivery(expected, 2, 2, 1);
  CountDelivery(expected, 3, 4, 1);
  CountDelivery(expected, 2, 0, 1);
  ExpectOutcome(world, expected);
}

// A pattern longer than any index name may still match one.
TEST(SessionSearchOrderTest, APatternLongerThanAnyNameStillMatches) {
  RequestWorld world(StandardBoard());
  Session session(world);
  session.WriteConfig("failure_notice = false\n");
  session.WriteSrif(session.SrifText());
  session.WriteRequest(std::string(45, '*') + "ETRIS.ZIP\r\n");
  testing::ProgramResult result = session.Run();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(session.Listed(), std::vector<std::string>{Tetris(world)});
}

// A password never reaches the request log or the notice, wherever the line puts it: a
// "!" past the first characters is read as part of the name (as a netmail request reads
// it), and what follows it is shown as nothing.
TEST(SessionLogTest, NoPasswordIsLoggedOrToldWhereverTheLinePutsIt) {
  RequestWorld world(StandardBoard());
  Session session(world);
  session.WriteConfig("");
  session.WriteSrif(session.SrifText());
  session.WriteRequest(
      "A_LONGER_NAME_OF_A_FILE.ZIP!hunter2\r\n"  // "!" past the first characters
      "NOSUCH.ZIP!swordfish\r\n"                 // "!" within them: a password
      "MISSING.ZIP !opensesame +1\r\n"           // the request list's own form
      "TETRIS.ZIP\r\n");
  const std::string log = session.dir().Path("tolvex.log");
  testing::ProgramResult result = session.Run({{"TOLVEX_LOG", log}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(session.Listed(), std::vector<std::string>{Tetris(world)});
  const std::string logged = testing::ReadFileBytes(log);
  EXPECT_NE(logged.find("failed \"A_LONGER_NAME_OF_A_FILE.ZIP!\": not found"), std::string::npos) << logged;
  EXPECT_NE(logged.find("failed \"NOSUCH.ZIP\": not found"), std::string::npos) << logged;
  EXPECT_NE(logged.find("failed \"MISSING.ZIP\": not found"), std::string::npos) << logged;
  std::string notices;
  for (const std::string& name : testing::ListFolder(world.Netmail())) {
    if (name != "11.MSG") notices += testing::ReadFileBytes(world.Netmail(name));
  }
  EXPECT_NE(notices.find("A_LONGER_NAME_OF_A_FILE.ZIP!\r"), std::string::npos) << notices;
  EXPECT_NE(notices.find("NOSUCH.ZIP\r"), std::string::npos) << notices;
  for (const char* secret : {"hunter2", "swordfish", "opensesame"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in the log";
    EXPECT_EQ(notices.find(secret), std::string::npos) << secret << " in the notice";
    EXPECT_EQ(result.err.find(secret), std::string::npos) << secret << " on stderr";
  }
}

// The deadline bounds the whole run, the renumbering wait included: the mailer renumbering
// for longer, the names are told as not answered in time and nothing is listed.
TEST(SessionDeadlineTest, ARenumberingLongerThanTheDeadlineLeavesTheNamesNotAnswered) {
  RequestWorld world(StandardBoard());
  Session session(world);
  session.WriteConfig("deadline_seconds = 1\n");
  session.WriteSrif(session.SrifText());
  session.WriteRequest("TETRIS.ZIP\r\nMEMBERS.ZIP\r\n");
  world.Replace("fd/FDRENUM.SEM", "");
  const auto start = std::chrono::steady_clock::now();
  // The frozen clock of the test runs would hold the monotonic clock too.
  testing::ProgramResult result = session.Run({{"DONT_FAKE_MONOTONIC", "1"}});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(session.Listed(), std::vector<std::string>{});
  std::string notice;
  for (const std::string& name : testing::ListFolder(world.Netmail())) {
    if (name != "11.MSG") notice = testing::ReadFileBytes(world.Netmail(name));
  }
  EXPECT_NE(notice.find("TETRIS.ZIP (not answered in time)\rMEMBERS.ZIP (not answered in time)\r"), std::string::npos)
      << ::testing::PrintToString(notice);
  EXPECT_EQ(testing::ReadFileBytes(world.Drive(board::BoardLayout::Header(3))),
            AsBytes(board::HeaderFileBytes(world.board(), 3)));
}

// A session never waits on the netmail folder's lock: while a netmail run holds it (here
// waiting out the mailer's renumbering, so that a second netmail run is turned away), a
// session is answered and its notice stored.
TEST(SessionLockTest, ASessionNeverWaitsForTheNetmailRun) {
  RequestWorld world(StandardBoard());
  Session session(world);
  session.WriteConfig("");
  session.WriteSrif(session.SrifText());
  session.WriteRequest("NOSUCH.ZIP\r\n");
  world.Replace("fd/FDRENUM.SEM", "");
  testing::ProgramResult second, during;
  bool ran = false;
  const auto start = std::chrono::steady_clock::now();
  RunOptions netmail = AtLevel("10");
  netmail.while_running = [&](int) {
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) return true;
    second = world.Run(AtLevel("10"));
    during = session.Run();
    ran = true;
    std::filesystem::remove(world.Drive("fd/FDRENUM.SEM"));
    return false;
  };
  testing::ProgramResult scan = world.Run(netmail);
  ASSERT_TRUE(ran);
  EXPECT_EQ(second.exit_status, 75) << "the netmail run did not hold its lock: " << second.err;
  EXPECT_EQ(during.exit_status, 0) << during.err;
  EXPECT_EQ(session.Listed(), std::vector<std::string>{});
  EXPECT_EQ(scan.exit_status, 0) << scan.err;
  bool notice = false;
  for (const std::string& name : testing::ListFolder(world.Netmail())) {
    notice = notice || testing::ReadFileBytes(world.Netmail(name)).find("NOSUCH.ZIP\r") != std::string::npos;
  }
  EXPECT_TRUE(notice);
}

// Two sessions at once and a netmail run beside them: each answered as if alone, and
// every count raised exactly once, read back from the files.
TEST(SessionConcurrencyTest, TwoSessionsAndANetmailRunKeepEveryCount) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    board::Board board = StandardBoard();
    const MsgHeader request = RequestHeader("Sam Caller", "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r"));
    RequestWorld world(board);
    Session first(world), second(world);
    for (const Session* session : {&first, &second}) {
      session->WriteConfig("failure_notice = false\n");
      session->WriteSrif(session->SrifText());
      session->WriteRequest("TETRIS.ZIP\r\nMEMBERS.ZIP\r\n");
    }
    testing::ProgramResult results[3];
    std::thread runs[] = {
        std::thread([&] { results[0] = first.Run(); }),
        std::thread([&] { results[1] = second.Run(); }),
        std::thread([&] { results[2] = world.Run(AtLevel("10")); }),
    };
    for (std::thread& run : runs) run.join();
    for (const testing::ProgramResult& result : results) EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    const std::vector<std::string> alone = {Tetris(world), "+" + world.Drive("FILES/MEMBERS/MEMBERS.ZIP")};
    EXPECT_EQ(first.Listed(), alone);
    EXPECT_EQ(second.Listed(), alone);
    Outcome expected = Untouched(board);
    for (int session = 0; session < 2; ++session) {
      CountDelivery(expected, 3, 0, 1);
      CountDelivery(expected, 2, 0, 1);
    }
    CountDelivery(expected, 3, 0, 1);  // the netmail request's
    for (int area = 1; area <= 3; ++area) {
      EXPECT_TRUE(SameBytes(testing::ReadFileBytes(world.Drive(board::BoardLayout::Header(area))),
                            AsBytes(board::HeaderFileBytes(expected.board, area))))
          << "area " << area;
    }
    EXPECT_TRUE(SameBytes(testing::ReadFileBytes(world.Drive(board::BoardLayout::kUsers)),
                          AsBytes(board::UserFileBytes(expected.board))));
  }
}

// --check with --srif: the session settings, the spool folder and every link, a link whose
// user is not in USERS.BBS named; nothing is written.
TEST(SessionCheckTest, NamesTheSettingsTheSpoolAndTheLinks) {
  RequestWorld world(StandardBoard());
  Session session(world);
  session.dir().Write("tolvex.toml", "[srif]\naka = \"2:280/5\"\nspool = \"" + session.Spool() +
                                         "\"\n[[srif.link]]\naddress = \"2:200/20\"\nuser = \"Sam Caller\"\n"
                                         "[[srif.link]]\naddress = \"2:*\"\nuser = \"sam caller\"\n");
  const std::map<std::string, std::string> before = Snapshot(world);
  RunOptions options;
  options.args = {"--config", session.dir().Path("tolvex.toml"), "--check", "--srif", "-", "10", "N"};
  testing::ProgramResult result = world.Run(options);
  EXPECT_NE(result.out.find("ok   srif spool: " + session.Spool() + " can be written\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("ok   srif link 1: 2:200/20: \"Sam Caller\", record 2 of USERS.BBS\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("warn srif link 2: 2:*: the user \"sam caller\" is not in USERS.BBS"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("ok   srif: levels 0 (protected session) and 0 (unprotected)"), std::string::npos)
      << result.out;
  EXPECT_EQ(Snapshot(world), before);

  // Without --srif, --check says nothing of them.
  options.args = {"--config", session.dir().Path("tolvex.toml"), "--check", "10", "N"};
  result = world.Run(options);
  EXPECT_EQ(result.out.find("srif"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tolvex::e2e
