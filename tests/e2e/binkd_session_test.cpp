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

class BinkdSessionTest : public ::testing::TestWithParam<SessionCase> {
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

  testing::TempDir dir_;
  board::Board board_;
  std::map<std::string, board::FileBytes> area_files_;
};

TEST_P(BinkdSessionTest, TheRequestedFilesArriveInTheSessionAndTheNoticeAfter) {
  const SessionCase& c = GetParam();
  const std::string requester = c.requester;
  const int our_port = testing::FreeLoopbackPort();
  ASSERT_GT(our_port, 0);
  const std::string password = c.protected_session ? kSessionPassword : "";

  // Ours: CrashMail over the sample board's netmail folder, binkd with the processor.
  const std::string config = dir_.Write("ours/tolvex.toml",
                                        "[srif]\n"
                                        "aka = \"2:280/5\"\n"
                                        "spool = \"" + dir_.Path("ours/spool") + "\"\n"
                                        "protected_level = 10\n"
                                        "unprotected_level = 0\n"
                                        "[[srif.link]]\n"
                                        "address = \"2:280/12.*\"\n"
                                        "user = \"Kees Bakker\"\n");
  testing::CrashMailOptions our_tossing;
  our_tossing.aka = kOurs;
  our_tossing.default_zone = 2;
  our_tossing.links = {{requester, kPacketPassword}};
  our_tossing.routes = {{requester, requester}};
  CrashMailSystem our_tosser(dir_.MakeFolder("ours/crashmail"), Drive("fd/mail"), our_tossing);
  testing::BinkdOptions our_mailing;
  our_mailing.address = kOurs;
  our_mailing.port = our_port;
  our_mailing.inbound = our_tosser.Home("inbound");
  our_mailing.outbound = our_tosser.Home("outbound");
  our_mailing.links = {{requester, 0, password}};
  our_mailing.sysop = "Marta Lindqvist";
  our_mailing.extra_lines = {"inbound-nonsecure " + dir_.Path("ours/inbound-nonsecure"),
                             "exec \"tolvex --srif *S\" *.req"};
  const std::string log = dir_.Path("ours/tolvex.log");
  our_mailing.environment = {"PATH=" + std::string(TOLVEX_BIN_DIR) + ":/usr/bin:/bin",
                             "TOLVEX_CONFIG=" + config,
                             "TOLVEX_DRIVE_C=" + Drive(""),
                             "FD=C:\\FD",
                             "RA=C:\\RA",
                             "TOLVEX_LINUX_MAILER=1",
                             "TOLVEX_LOG=" + log,
                             "TZ=UTC"};
  BinkdMailer our_mailer(dir_.MakeFolder("ours/binkd"), our_mailing);

  // The requester: its own CrashMail and binkd, the request in its outbound for us.
  testing::CrashMailOptions their_tossing;
  their_tossing.aka = requester;
  their_tossing.default_zone = 2;
  their_tossing.links = {{kOurs, kPacketPassword}};
  their_tossing.routes = {{"*:*/*.*", std::string(kOurs) + ".0"}};
  CrashMailSystem their_tosser(dir_.MakeFolder("requester/crashmail"), dir_.MakeFolder("requester/netmail"),
                               their_tossing);
  testing::BinkdOptions their_mailing;
  their_mailing.address = requester;
  their_mailing.inbound = their_tosser.Home("inbound");
  their_mailing.outbound = their_tosser.Home("outbound");
  their_mailing.links = {{kOurs, our_port, password}};
  their_mailing.sysop = "Kees Bakker";
  their_mailing.extra_lines = {"inbound-nonsecure " + their_tosser.Home("inbound")};
  BinkdMailer their_mailer(dir_.MakeFolder("requester/binkd"), their_mailing);
  dir_.Write("requester/crashmail/outbound/" + BsoName(kOurs) + ".req", kRequest);

  auto settings = [&] {
    return our_mailer.SettingsText() + "---- our binkd\n" + our_mailer.Log() + "---- their binkd\n" +
           their_mailer.Log() + "---- our log\n" + testing::ReadFileBytes(log) + "---- our crashmail\n" +
           testing::ReadFileBytes(our_tosser.Home("crashmail.log"));
  };
  ASSERT_EQ(our_mailer.StartServer(), "");
  ASSERT_EQ(their_mailer.Poll(kOurs), "") << settings();

  // The files, byte for byte, and the list of files; nothing else.
  const std::string inbound = their_tosser.Home("inbound");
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
  std::uint32_t kilobytes = 0, files = 0;
  for (board::BoardArea& area : counted.areas) {
    const std::string folder = area.path.substr(3);
    for (board::BoardFile& file : area.files) {
      std::string path = folder + "\\" + file.name;
      std::replace(path.begin(), path.end(), '\\', '/');
      if (std::find(c.sent.begin(), c.sent.end(), path) == c.sent.end()) continue;
      ++file.times_downloaded;
      kilobytes += static_cast<std::uint32_t>(file.size / 1024);
      ++files;
    }
  }
  if (c.counts_the_account) {
    board::BoardUser& kees = counted.users[1];
    ASSERT_EQ(kees.name, "Kees Bakker");
    kees.download_count += files;
    kees.download_kb_a += kilobytes;
    kees.download_kb_b += kilobytes;
  }
  for (int area = 1; area <= 3; ++area) {
    EXPECT_EQ(testing::ReadFileBytes(Drive(board::BoardLayout::Header(area))), AsText(board::HeaderFileBytes(counted, area)))
        << "area " << area;
  }
  EXPECT_EQ(testing::ReadFileBytes(Drive(board::BoardLayout::kUsers)), AsText(board::UserFileBytes(counted)));

  // The request log: the session, each name, the end; never a password.
  const std::string logged = testing::ReadFileBytes(log);
  EXPECT_NE(logged.find("session request from " + requester + "@fidonet (sysop \"Kees Bakker\", not checked), " +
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
  ASSERT_TRUE(NoBusyFlags(our_tosser.Home("outbound"))) << settings();
  // binkd removes the generated list as its side of the session ends.
  for (int i = 0; i < 500 && !FilesIn(dir_.Path("ours/spool")).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(FilesIn(dir_.Path("ours/spool")), std::vector<std::string>{});
  ASSERT_EQ(our_tosser.Scan(), "") << settings();
  ASSERT_EQ(their_mailer.Poll(kOurs), "") << settings();
  ASSERT_EQ(their_tosser.TossInbound(), "") << settings();
  our_mailer.StopServer();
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

}  // namespace
}  // namespace tolvex
