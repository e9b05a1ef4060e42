// Session requests between two binkd nodes on 127.0.0.1: the requester puts a request
// (.req) in its outbound and polls our board; our binkd hands it to the program with
// `exec "tolvex --srif *S" *.req`, and sends, in the same session, the files the program
// lists. The failure notice the program stores goes out through our CrashMail II and
// reaches the requester on its next poll. Our board is the sample board at 2:280/5, with
// one file more that is marked not available.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/binkd_mailer.h"
#include "e2e/crashmail_system.h"
#include "msgstore/msg_header.h"
#include "support/background_program.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/board_writer.h"
#include "tools/sample_board.h"

namespace tolvex {
namespace {

using testing::BinkdMailer;
using testing::CrashMailSystem;

constexpr char kOurs[] = "2:280/5";
constexpr char kSessionPassword[] = "binkpw";
constexpr char kPacketPassword[] = "PKTPW";
constexpr char kBlockedName[] = "OLDLIST.TXT";
constexpr char kBlockedText[] = "The file list of 1994, kept for the record.\r\n";

struct SessionCase {
  const char* name;
  const char* requester;  // its address
  bool protected_session;
  // What comes back, by name: the files of the areas its level opens.
  std::vector<std::string> sent;         // as "FILES/AREA/NAME" below drive C:
  std::vector<std::string> failed;       // as the notice names them
  bool counts_the_account;               // Kees Bakker's counters are raised
  bool files_list_has_members;           // the FILES list names the Members' Library
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

// The request: an exact name, a wildcard, update requests (one newer than 1970, one up to
// 1970), a protected file with its password and with a wrong one, a missing name, a
// blocked file and the list of files.
constexpr char kRequest[] =
    "FIDOFAQ.TXT\r\n"
    "r*.txt\r\n"
    "WELCOME.TXT +1\r\n"
    "RULES.TXT -1\r\n"
    "MEMBERS.TXT !sesame\r\n"
    "MEMBERS.TXT !wrong\r\n"
    "NOSUCH.ZIP\r\n"
    "OLDLIST.TXT\r\n"
    "FILES\r\n";

std::string AsText(const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

MsgHeader HeaderOf(const std::string& bytes) {
  std::array<std::uint8_t, kMsgHeaderSize> head{};
  if (bytes.size() >= kMsgHeaderSize) std::copy(bytes.begin(), bytes.begin() + kMsgHeaderSize, head.begin());
  return DecodeMsgHeader(head);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "2:280/12.3" as binkd names its outbound files: net and node in hex, a point's below.
std::string BsoName(const std::string& address) {
  unsigned zone = 0, net = 0, node = 0, point = 0;
  std::sscanf(address.c_str(), "%u:%u/%u.%u", &zone, &net, &node, &point);
  char text[32];
  std::snprintf(text, sizeof text, "%04x%04x", net, node);
  return text;
}

// Waits, at most five seconds, until binkd holds no node of the outbound busy (*.bsy).
bool NoBusyFlags(const std::string& outbound) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    bool busy = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outbound, error)) {
      if (entry.path().extension() == ".bsy") busy = true;
    }
    if (!busy) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Our board's side of the sessions: CrashMail over the sample board's netmail folder, and
// binkd with the processor.
struct OurSystem {
  std::unique_ptr<CrashMailSystem> tosser;
  std::unique_ptr<BinkdMailer> mailer;
  std::string log;                       // the request log
  std::map<std::string, std::string> environment;  // what the processor (and a netmail run) sees
};

// A calling system: its own CrashMail and binkd, a request for us in its outbound.
struct Requester {
  std::string address;
  std::unique_ptr<CrashMailSystem> tosser;
  std::unique_ptr<BinkdMailer> mailer;
};

class BinkdBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CrashMailSystem::MissingPrograms(), "") << "install the Debian package crashmail";
    ASSERT_EQ(BinkdMailer::MissingProgram(), "") << "install the Debian package binkd";
    board_ = board::SampleBoard();
    board::BoardFile blocked;
    blocked.name = kBlockedName;
    blocked.size = static_cast<std::int32_t>(std::string_view(kBlockedText).size());
    blocked.flags = 0x08;
    blocked.times_downloaded = 9;
    blocked.description = "The old file list";
    board_.areas[0].files.push_back(blocked);
    board_.messages.clear();  // the sample's request is not part of this
    std::map<std::string, board::FileBytes> files = board::SampleAreaFiles();
    files["FILES/WELCOME/" + std::string(kBlockedName)] =
        board::FileBytes(kBlockedText, kBlockedText + blocked.size);
    std::string problem;
    ASSERT_TRUE(board::WriteBoard(board_, Drive(""), &problem)) << problem;
    ASSERT_TRUE(board::WriteFiles(files, Drive(""), &problem)) << problem;
    area_files_ = files;
    dir_.MakeFolder("ours/spool");
    dir_.MakeFolder("ours/inbound-nonsecure");
  }

  std::string Drive(const std::string& relative) const { return dir_.Path("ours/c/" + relative); }

  // Ours, linked with each requester (address, session password: "" for none).
  OurSystem MakeOurs(int port, const std::vector<std::pair<std::string, std::string>>& requesters) {
    OurSystem ours;
    const std::string config = dir_.Write("ours/tolvex.toml",
                                          "[srif]\n"
                                          "aka = \"2:280/5\"\n"
                                          "spool = \"" + dir_.Path("ours/spool") + "\"\n"
                                          "protected_level = 10\n"
                                          "unprotected_level = 0\n"
                                          "[[srif.link]]\n"
                                          "address = \"2:280/12.*\"\n"
                                          "user = \"Kees Bakker\"\n");
    testing::CrashMailOptions tossing;
    tossing.aka = kOurs;
    tossing.default_zone = 2;
    testing::BinkdOptions mailing;
    mailing.address = kOurs;
    mailing.port = port;
    for (const auto& [address, password] : requesters) {
      tossing.links.push_back({address, kPacketPassword});
      tossing.routes.push_back({address, address});
      mailing.links.push_back({address, 0, password});
    }
    ours.tosser = std::make_unique<CrashMailSystem>(dir_.MakeFolder("ours/crashmail"), Drive("fd/mail"), tossing);
    mailing.inbound = ours.tosser->Home("inbound");
    mailing.outbound = ours.tosser->Home("outbound");
    mailing.sysop = "Marta Lindqvist";
    mailing.extra_lines = {"inbound-nonsecure " + dir_.Path("ours/inbound-nonsecure"),
                           "exec \"tolvex --srif *S\" *.req"};
    ours.log = dir_.Path("ours/tolvex.log");
    ours.environment = {{"PATH", std::string(TOLVEX_BIN_DIR) + ":/usr/bin:/bin"},
                        {"TOLVEX_CONFIG", config},
                        {"TOLVEX_DRIVE_C", Drive("")},
                        {"FD", "C:\\FD"},
                        {"RA", "C:\\RA"},
                        {"TOLVEX_LINUX_MAILER", "1"},
                        {"TOLVEX_LOG", ours.log},
                        {"TZ", "UTC"}};
    for (const auto& [name, value] : ours.environment) mailing.environment.push_back(name + "=" + value);
    ours.mailer = std::make_unique<BinkdMailer>(dir_.MakeFolder("ours/binkd"), mailing);
    return ours;
  }

  // A requester below folder, with `request` in its outbound for us.
  Requester MakeRequester(const std::string& folder, const std::string& address, const std::string& sysop,
                          const std::string& password, int our_port, std::string_view request) {
    Requester requester;
    requester.address = address;
    testing::CrashMailOptions tossing;
    tossing.aka = address;
    tossing.default_zone = 2;
    tossing.links = {{kOurs, kPacketPassword}};
    tossing.routes = {{"*:*/*.*", std::string(kOurs) + ".0"}};
    requester.tosser = std::make_unique<CrashMailSystem>(dir_.MakeFolder(folder + "/crashmail"),
                                                         dir_.MakeFolder(folder + "/netmail"), tossing);
    testing::BinkdOptions mailing;
    mailing.address = address;
    mailing.inbound = requester.tosser->Home("inbound");
    mailing.outbound = requester.tosser->Home("outbound");
    mailing.links = {{kOurs, our_port, password}};
    mailing.sysop = sysop;
    mailing.extra_lines = {"inbound-nonsecure " + requester.tosser->Home("inbound")};
    requester.mailer = std::make_unique<BinkdMailer>(dir_.MakeFolder(folder + "/binkd"), mailing);
    dir_.Write(folder + "/crashmail/outbound/" + BsoName(kOurs) + ".req", request);
    return requester;
  }

  std::string Transcript(const OurSystem& ours, const std::vector<const Requester*>& requesters) const {
    std::string text = ours.mailer->SettingsText() + "---- our binkd\n" + ours.mailer->Log();
    for (const Requester* requester : requesters) text += "---- " + requester->address + "'s binkd\n" + requester->mailer->Log();
    return text + "---- our log\n" + (testing::FileExists(ours.log) ? testing::ReadFileBytes(ours.log) : "") +
           "---- our crashmail\n" +
           testing::ReadFileBytes(ours.tosser->Home("crashmail.log"));
  }

  // The board with each sent file (as "FILES/AREA/NAME") counted once more, and the
  // account's counters raised for them when `account` names one.
  static void Count(board::Board& board, const std::vector<std::string>& sent, const std::string& account = "") {
    std::uint32_t kilobytes = 0, files = 0;
    for (board::BoardArea& area : board.areas) {
      const std::string folder = area.path.substr(3);
      for (board::BoardFile& file : area.files) {
        std::string path = folder + "\\" + file.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        for (const std::string& one : sent) {
          if (one != path) continue;
          ++file.times_downloaded;
          kilobytes += static_cast<std::uint32_t>(file.size / 1024);
          ++files;
        }
      }
    }
    for (board::BoardUser& user : board.users) {
      if (account.empty() || user.name != account) continue;
      user.download_count += files;
      user.download_kb_a += kilobytes;
      user.download_kb_b += kilobytes;
    }
  }

  // The header files and USERS.BBS hold exactly the counts of `counted`.
  void ExpectCounts(const board::Board& counted) const {
    for (int area = 1; area <= static_cast<int>(counted.areas.size()); ++area) {
      EXPECT_EQ(testing::ReadFileBytes(Drive(board::BoardLayout::Header(area))),
                AsText(board::HeaderFileBytes(counted, area)))
          << "area " << area;
    }
    EXPECT_EQ(testing::ReadFileBytes(Drive(board::BoardLayout::kUsers)), AsText(board::UserFileBytes(counted)));
  }

  testing::TempDir dir_;
  board::Board board_;
  std::map<std::string, board::FileBytes> area_files_;
};

class BinkdSessionTest : public BinkdBoardTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(BinkdSessionTest, TheRequestedFilesArriveInTheSessionAndTheNoticeAfter) {
  const SessionCase& c = GetParam();
  const std::string requester_address = c.requester;
  const int our_port = testing::FreeLoopbackPort();
  ASSERT_GT(our_port, 0);
  const std::string password = c.protected_session ? kSessionPassword : "";
  OurSystem ours = MakeOurs(our_port, {{requester_address, password}});
  Requester requester =
      MakeRequester("requester", requester_address, "Kees Bakker", password, our_port, kRequest);
  const std::string log = ours.log;
  auto settings = [&] { return Transcript(ours, {&requester}); };
  ASSERT_EQ(ours.mailer->StartServer(), "");
  ASSERT_EQ(requester.mailer->Poll(kOurs), "") << settings();

  // The files, byte for byte, and the list of files; nothing else.
  const std::string inbound = requester.tosser->Home("inbound");
  std::vector<std::string> arrived = FilesIn(inbound);
  std::string files_list;
  for (auto it = arrived.begin(); it != arrived.end();) {
    if (it->starts_with("FILES-") && it->ends_with(".TXT")) {
      files_list = testing::ReadFileBytes(inbound + "/" + *it);
      it = arrived.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<std::string> expected_names;
  for (const std::string& path : c.sent) expected_names.push_back(path.substr(path.rfind('/') + 1));
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(arrived, expected_names) << settings();
  for (const std::string& path : c.sent) {
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(testing::ReadFileBytes(inbound + "/" + name), AsText(area_files_.at(path))) << name;
  }
  ASSERT_FALSE(files_list.empty()) << "no list of files arrived\n" << settings();
  EXPECT_NE(files_list.find("Area 1: Welcome and House Rules\r\n"), std::string::npos) << files_list;
  EXPECT_NE(files_list.find("WELCOME.TXT "), std::string::npos) << files_list;
  EXPECT_EQ(files_list.find("FIDOFAQ.TXT ") != std::string::npos, c.files_list_has_members) << files_list;
  EXPECT_EQ(files_list.find("MEMBERS.TXT"), std::string::npos) << "a file with a password is listed";
  EXPECT_EQ(files_list.find(kBlockedName), std::string::npos) << "a blocked file is listed";
  EXPECT_EQ(files_list.find("USERLOG.TXT"), std::string::npos) << "the sysop's area is listed";

  // The counts: each file's once, the account's when the link vouched for it.
  board::Board counted = board_;
  Count(counted, c.sent, c.counts_the_account ? "Kees Bakker" : "");
  ExpectCounts(counted);
  const std::size_t files = c.sent.size();

  // The request log: the session, each name, the end; never a password.
  const std::string logged = testing::ReadFileBytes(log);
  EXPECT_NE(logged.find("session request from " + requester_address + "@fidonet (sysop \"Kees Bakker\", not checked), " +
                        (c.protected_session ? "PROTECTED" : "UNPROTECTED")),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find(c.counts_the_account ? "user Kees Bakker (record 2 of USERS.BBS" : "unprotected session, level 0"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("failed \"NOSUCH.ZIP\": not found"), std::string::npos) << logged;
  EXPECT_NE(logged.find("failed \"OLDLIST.TXT\": found, but marked as not available"), std::string::npos) << logged;
  EXPECT_NE(logged.find("up to date \"RULES.TXT\""), std::string::npos) << logged;
  EXPECT_NE(logged.find("session end: " + std::to_string(files) + " files sent"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("sesame"), std::string::npos) << "a password is logged";
  EXPECT_EQ(logged.find("wrong"), std::string::npos) << "a password is logged";

  // The notice: stored by the program, exported by our CrashMail, fetched on the next poll.
  // Our side of the session may still be ending: CrashMail leaves a node that binkd holds
  // busy alone.
  ASSERT_TRUE(NoBusyFlags(ours.tosser->Home("outbound"))) << settings();
  // binkd removes the generated list as its side of the session ends.
  for (int i = 0; i < 500 && !FilesIn(dir_.Path("ours/spool")).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(FilesIn(dir_.Path("ours/spool")), std::vector<std::string>{});
  ASSERT_EQ(ours.tosser->Scan(), "") << settings();
  ASSERT_EQ(requester.mailer->Poll(kOurs), "") << settings();
  ASSERT_EQ(requester.tosser->TossInbound(), "") << settings();
  ours.mailer->StopServer();
  std::vector<std::string> notices;
  for (const std::string& name : FilesIn(dir_.Path("requester/netmail"))) {
    const std::string bytes = testing::ReadFileBytes(dir_.Path("requester/netmail/" + name));
    if (HeaderOf(bytes).Subject == "File Request Failed") notices.push_back(bytes);
  }
  ASSERT_EQ(notices.size(), 1u) << settings();
  const MsgHeader notice = HeaderOf(notices[0]);
  EXPECT_EQ(notice.FromUserName, "Tolvex 2.21");
  EXPECT_EQ(notice.ToUserName, "Kees Bakker");
  std::string names;
  for (const std::string& name : c.failed) names += name + "\r";
  const std::string body = notices[0].substr(kMsgHeaderSize);
  EXPECT_NE(body.find("Unfortunately, Tolvex was unable to send:\r\r" + names + "\rPossible reasons include: "),
            std::string::npos)
      << ::testing::PrintToString(body);
}

INSTANTIATE_TEST_SUITE_P(
    Requesters, BinkdSessionTest,
    ::testing::Values(
        SessionCase{"AProtectedNode", "2:280/12", true,
                    {"FILES/MEMBERS/FIDOFAQ.TXT", "FILES/WELCOME/RULES.TXT", "FILES/WELCOME/WELCOME.TXT",
                     "FILES/MEMBERS/MEMBERS.TXT"},
                    {"MEMBERS.TXT", "NOSUCH.ZIP", "OLDLIST.TXT"},
                    true, true},
        SessionCase{"AnUnprotectedNode", "2:280/12", false,
                    {"FILES/WELCOME/RULES.TXT", "FILES/WELCOME/WELCOME.TXT"},
                    {"FIDOFAQ.TXT", "MEMBERS.TXT", "MEMBERS.TXT", "NOSUCH.ZIP", "OLDLIST.TXT"},
                    false, false},
        SessionCase{"AProtectedPoint", "2:280/12.3", true,
                    {"FILES/MEMBERS/FIDOFAQ.TXT", "FILES/WELCOME/RULES.TXT", "FILES/WELCOME/WELCOME.TXT",
                     "FILES/MEMBERS/MEMBERS.TXT"},
                    {"MEMBERS.TXT", "NOSUCH.ZIP", "OLDLIST.TXT"},
                    true, true}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// Two systems call at once while a netmail run answers the board's own request, all three
// let go together by the end of a renumbering: each session gets what it would alone, in
// its own session, and every count is raised exactly once per file sent, read back from
// the files.
TEST_F(BinkdBoardTest, TwoSessionsAtOnceAndANetmailRunKeepEveryCount) {
  const int our_port = testing::FreeLoopbackPort();
  ASSERT_GT(our_port, 0);
  OurSystem ours = MakeOurs(our_port, {{"2:280/12", kSessionPassword}, {"2:280/13", kSessionPassword}});
  constexpr char kBoth[] = "FIDOFAQ.TXT\r\nr*.txt\r\nWELCOME.TXT\r\n";
  Requester kees = MakeRequester("kees", "2:280/12", "Kees Bakker", kSessionPassword, our_port, kBoth);
  Requester olga = MakeRequester("olga", "2:280/13", "Olga Nilsen", kSessionPassword, our_port, kBoth);
  // The sample's request to TOLVEX, from Kees Bakker: FIDOFAQ.TXT, MEMBERS.TXT!sesame, NOSUCH.ZIP.
  std::map<std::string, board::FileBytes> request;
  for (const board::BoardMessage& message : board::SampleBoard(board::SampleMailer::kBinkd).messages) {
    if (message.header.ToUserName == "Tolvex") {
      request["fd/mail/" + message.file_name] = board::MessageFileBytes(message.header, message.body);
    }
  }
  ASSERT_EQ(request.size(), 1u);
  std::string problem;
  ASSERT_TRUE(board::WriteFiles(request, Drive(""), &problem)) << problem;
  const std::string renumbering = dir_.Write("ours/c/fd/FDRENUM.SEM", "");
  auto settings = [&] { return Transcript(ours, {&kees, &olga}); };
  ASSERT_EQ(ours.mailer->StartServer(), "");

  testing::ProgramRun netmail_run;
  netmail_run.program = TOLVEX_BIN;
  netmail_run.args = {"10", "N"};
  netmail_run.cwd = dir_.MakeFolder("ours/work");
  netmail_run.env = ours.environment;
  std::string polls[2];
  testing::ProgramResult netmail;
  std::thread runs[] = {
      std::thread([&] { polls[0] = kees.mailer->Poll(kOurs); }),
      std::thread([&] { polls[1] = olga.mailer->Poll(kOurs); }),
      std::thread([&] { netmail = testing::RunProgram(netmail_run); }),
  };
  // Both processors have begun (they say so before the search, which waits out the
  // renumbering), then all three go on at once.
  bool both_began = false;
  for (int i = 0; i < 1000 && !both_began; ++i) {
    const std::string logged = testing::FileExists(ours.log) ? testing::ReadFileBytes(ours.log) : "";
    std::size_t sessions = 0;
    for (std::size_t at = logged.find("session request from"); at != std::string::npos;
         at = logged.find("session request from", at + 1)) {
      ++sessions;
    }
    both_began = sessions == 2;
    if (!both_began) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::filesystem::remove(renumbering);
  for (std::thread& run : runs) run.join();
  ASSERT_TRUE(both_began) << settings();
  EXPECT_EQ(polls[0], "") << settings();
  EXPECT_EQ(polls[1], "") << settings();
  EXPECT_EQ(netmail.exit_status, 0) << netmail.out << netmail.err;

  // Each as alone: Kees Bakker's account opens the Members' Library; the other, protected
  // but not linked to an account, gets the protected level, which does not.
  const std::vector<std::string> to_kees = {"FILES/MEMBERS/FIDOFAQ.TXT", "FILES/WELCOME/RULES.TXT",
                                            "FILES/WELCOME/WELCOME.TXT"};
  const std::vector<std::string> to_olga = {"FILES/WELCOME/RULES.TXT", "FILES/WELCOME/WELCOME.TXT"};
  for (const auto& [requester, sent] : {std::pair{&kees, to_kees}, std::pair{&olga, to_olga}}) {
    const std::string inbound = requester->tosser->Home("inbound");
    std::vector<std::string> expected;
    for (const std::string& path : sent) {
      const std::string name = path.substr(path.rfind('/') + 1);
      expected.push_back(name);
      EXPECT_EQ(testing::ReadFileBytes(inbound + "/" + name), AsText(area_files_.at(path))) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(inbound), expected) << requester->address << "\n" << settings();
  }

  board::Board counted = board_;
  Count(counted, to_kees, "Kees Bakker");
  Count(counted, to_olga);
  Count(counted, {"FILES/MEMBERS/FIDOFAQ.TXT", "FILES/MEMBERS/MEMBERS.TXT"}, "Kees Bakker");  // the netmail request's
  ExpectCounts(counted);
}

}  // namespace
}  // namespace tolvex
