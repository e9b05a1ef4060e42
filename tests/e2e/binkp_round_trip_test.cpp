// A file request sent and answered between FidoNet systems on this machine, each with its
// own CrashMail II tosser and binkd mailer talking binkp over 127.0.0.1: the requester's
// tosser exports the request, its mailer delivers it when it polls our board, our tosser
// tosses it, the program answers it for a Linux mailer (TOLVEX_LINUX_MAILER=1, or a
// configuration file with mailer = "binkd" and no variable of ours), our tosser
// exports the replies on hold, and the requester's next poll collects them and the files.
// Our system is the sample board at 2:280/5; Kees Bakker asks for one file, one with its
// password and one the board does not have.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/binkd_mailer.h"
#include "e2e/crashmail_system.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_writer.h"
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
constexpr char kBoss[] = "2:280/12";
constexpr char kCaller[] = "Kees Bakker";
constexpr char kCallerPassword[] = "tulip";
constexpr char kRequestLines[] = "FIDOFAQ.TXT\rMEMBERS.TXT!sesame\rNOSUCH.ZIP\r";
constexpr char kRequestSerial[] = "1a2b3c4d";
// Session passwords (binkd) and packet passwords (CrashMail), one pair per link.
constexpr char kSessionPassword[] = "binkpw";
constexpr char kPacketPassword[] = "PKTPW";
constexpr std::uint16_t kAttrPrivate = 0x0001, kAttrSent = 0x0008;

struct Address {
  std::uint16_t zone, net, node, point;
  std::string Text() const {
    std::string text = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
    return point == 0 ? text : text + "." + std::to_string(point);
  }
  std::string NodeText() const { return Address{zone, net, node, 0}.Text(); }
};

struct RoundTripCase {
  const char* name;
  Address requester;
  // A point's mail goes through its boss 2:280/12, which runs a tosser and mailer of its own.
  bool through_boss;
  // Set up by a configuration file with mailer = "binkd" and no variable of ours, rather
  // than by FD, RA, TOLVEX_DRIVE_C and TOLVEX_LINUX_MAILER.
  bool from_config = false;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

// One system: its tosser, its mailer and its netmail folder, below a folder of its own.
struct FtnSystem {
  std::string netmail;
  std::unique_ptr<CrashMailSystem> tosser;
  std::unique_ptr<BinkdMailer> mailer;
};

struct SystemPlan {
  std::string address;
  int port = 0;
  testing::CrashMailOptions tossing;
  std::vector<testing::BinkpLink> links;
};

FtnSystem MakeSystem(const testing::TempDir& dir, const std::string& name, const std::string& netmail,
                     SystemPlan plan) {
  FtnSystem system;
  system.netmail = netmail;
  std::filesystem::create_directories(netmail);
  plan.tossing.aka = plan.address;
  // CrashMail's outbound folder is its own zone's, other zones "outbound.<zone in hex>";
  // binkd is told the same zone for that folder, or one of them looks in the wrong place.
  const int zone = std::stoi(plan.address.substr(0, plan.address.find(':')));
  plan.tossing.default_zone = zone;
  system.tosser = std::make_unique<CrashMailSystem>(dir.MakeFolder(name + "/crashmail"), netmail, plan.tossing);
  testing::BinkdOptions mailing;
  mailing.address = plan.address;
  mailing.port = plan.port;
  mailing.default_zone = zone;
  mailing.inbound = system.tosser->Home("inbound");
  mailing.outbound = system.tosser->Home("outbound");
  mailing.links = std::move(plan.links);
  system.mailer = std::make_unique<BinkdMailer>(dir.MakeFolder(name + "/binkd"), std::move(mailing));
  return system;
}

std::string AttachBody(const std::string& description) {
  return "Thank you for using Tolvex!\r\rDescription of your requested file:\r\r" + description +
         "\r\r--- Tolvex 2.21";
}

std::string FailureBody(const std::string& name) {
  const std::string indent(26, ' ');
  return "Thank you for using Tolvex!\r\rUnfortunately, Tolvex was unable to send:\r\r" + name +
         "\r\rPossible reasons include: File not found\r" + indent + "Insufficient security level\r" + indent +
         "Password invalid on password protected file\r" + indent + "File marked as unavailable" +
         "\r\r--- Tolvex 2.21";
}

MsgHeader HeaderOf(const std::string& bytes) {
  std::array<std::uint8_t, kMsgHeaderSize> head{};
  if (bytes.size() >= kMsgHeaderSize) std::copy(bytes.begin(), bytes.begin() + kMsgHeaderSize, head.begin());
  return DecodeMsgHeader(head);
}

std::vector<int> Destination(const MsgHeader& h) { return {h.DestZone, h.DestNet, h.DestNode, h.DestPoint}; }
std::vector<int> Origin(const MsgHeader& h) { return {h.OrigZone, h.OrigNet, h.OrigNode, h.OrigPoint}; }
std::vector<int> Words(const Address& a) { return {a.zone, a.net, a.node, a.point}; }

// Every file below a folder, by path relative to it; empty when there is no such folder.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What a tosser adds after a body whose last line has no CR: the CR, then one routing line
// per system the message passed ("\x01Via ..."), nothing else.
bool IsLineEndAndViaLines(std::string_view rest) {
  if (rest.empty() || rest[0] != '\r') return false;
  rest.remove_prefix(1);
  if (rest.empty()) return false;
  while (!rest.empty()) {
    std::size_t end = rest.find('\r');
    if (end == std::string_view::npos || rest.substr(0, 5) != "\x01Via ") return false;
    rest.remove_prefix(end + 1);
  }
  return true;
}

class BinkpRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  void SetUp() override {
    // Missing peers fail the test: CI installs them, and a skip would hide that it did not.
    ASSERT_EQ(CrashMailSystem::MissingPrograms(), "") << "install the Debian package crashmail";
    ASSERT_EQ(BinkdMailer::MissingProgram(), "") << "install the Debian package binkd";
    std::string problem;
    ASSERT_TRUE(board::WriteSampleBoard(dir_.Path("ours/board"), &problem)) << problem;
    // The sample's own request is not part of this; its older DOS message stays.
    std::filesystem::remove(Drive("fd/mail/2.MSG"));
  }

  std::string Drive(const std::string& relative) const { return dir_.Path("ours/board/c/" + relative); }

  // The request as the requester's editor stores it: its kludge lines, then the names.
  void WriteRequest(const FtnSystem& requester, const Address& from) const {
    MsgHeader header;
    header.FromUserName.Assign(kCaller);
    header.ToUserName.Assign("Tolvex");
    header.Subject.Assign(kCallerPassword);
    header.DateTime.Assign("23 Dec 26  09:30:00");
    header.OrigZone = from.zone;
    header.OrigNet = from.net;
    header.OrigNode = from.node;
    header.OrigPoint = from.point;
    header.DestZone = 2;
    header.DestNet = 280;
    header.DestNode = 5;
    header.Attribute = kAttrPrivate | kAttrLocal;
    std::string body = "\x01INTL " + std::string(kOurs) + " " + from.NodeText() + "\r";
    if (from.point != 0) body += "\x01" "FMPT " + std::to_string(from.point) + "\r";
    body += "\x01MSGID: " + from.Text() + " " + kRequestSerial + "\r";
    body += kRequestLines;
    BodyChunks chunks = NewBodyChunks(Text255::Cut(body));
    ASSERT_LE(body.size(), BodyChunks::kChunkCapacity);
    WriteOutcome written = WriteMessage(Text255::Cut(requester.netmail), 2, MsgNameCase::kLower, header, chunks);
    ASSERT_EQ(written.result, WriteResult::kStored) << written.failure.Detail();
  }

  // Our board's configuration file, naming the mailer.
  std::string WriteConfig(const std::string& mailer) const {
    const std::string path = dir_.Path("ours/tolvex-" + mailer + ".toml");
    std::ofstream(path) << "fd = \"C:\\\\FD\"\nra = \"C:\\\\RA\"\nmailer = \"" << mailer << "\"\n[drives]\nC = \""
                        << dir_.Path("ours/board/c") << "\"\n";
    return path;
  }

  testing::ProgramRun OurRun(bool from_config, std::vector<std::string> args) const {
    testing::ProgramRun run;
    run.program = TOLVEX_BIN;
    run.args = std::move(args);
    run.cwd = dir_.Path("ours/board/work");
    if (from_config) {
      run.args.insert(run.args.begin(), {"--config", WriteConfig("binkd")});
      run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_DRIVE_C", "FD", "RA", "TOLVEX_LINUX_MAILER", "TOLVEX_LOG"};
    } else {
      run.env = {{"TOLVEX_DRIVE_C", dir_.Path("ours/board/c")},
                 {"FD", "C:\\FD"},
                 {"RA", "C:\\RA"},
                 {"TOLVEX_LINUX_MAILER", "1"}};
      run.unset = {"TASK", "TOLVEX_FAULTS"};
    }
    run.timeout = std::chrono::seconds(30);
    return run;
  }

  testing::ProgramResult RunTolvex(bool from_config) const { return testing::RunProgram(OurRun(from_config, {"10", "N"})); }

  testing::TempDir dir_;
};

TEST_P(BinkpRoundTripTest, TheRequesterGetsTheRepliesAndTheFiles) {
  const RoundTripCase& c = GetParam();
  const Address requester = c.requester;
  // The node our side exchanges mail with: the requester itself, or its boss.
  const std::string link = c.through_boss ? std::string(kBoss) : requester.Text();
  const int our_port = testing::FreeLoopbackPort();
  const int boss_port = testing::FreeLoopbackPort();
  ASSERT_GT(our_port, 0);
  ASSERT_GT(boss_port, 0);

  // Ours, as docs/reference.md gives it. Replies for a point go as Normal netmail, which is what
  // CrashMail routes: through the boss, attached files too (NODIRECTATTACH), and kept on
  // hold there for the boss to collect (CHANGE).
  SystemPlan our_plan;
  our_plan.address = kOurs;
  our_plan.port = our_port;
  our_plan.tossing.links = {{link, kPacketPassword}};
  our_plan.tossing.routes = {{link + ".*", link + ".0"}};
  our_plan.tossing.extra_lines = {"NODIRECTATTACH", "CHANGE Normal \"" + link + ".*\" Hold"};
  our_plan.links = {{link, 0, kSessionPassword}};
  FtnSystem ours = MakeSystem(dir_, "ours", Drive("fd/mail"), our_plan);

  // The requester, and for a point its boss; each routes everything to the next one up.
  SystemPlan requester_plan;
  requester_plan.address = requester.Text();
  const std::string uplink = c.through_boss ? std::string(kBoss) : std::string(kOurs);
  const int uplink_port = c.through_boss ? boss_port : our_port;
  requester_plan.tossing.links = {{uplink, kPacketPassword}};
  requester_plan.tossing.routes = {{"*:*/*.*", uplink + ".0"}};
  requester_plan.links = {{uplink, uplink_port, kSessionPassword}};
  requester_plan.port = testing::FreeLoopbackPort();
  FtnSystem caller = MakeSystem(dir_, "requester", dir_.Path("requester/netmail"), requester_plan);
  std::optional<FtnSystem> boss;
  if (c.through_boss) {
    SystemPlan boss_plan;
    boss_plan.address = kBoss;
    boss_plan.port = boss_port;
    boss_plan.tossing.links = {{kOurs, kPacketPassword}, {requester.Text(), kPacketPassword}};
    boss_plan.tossing.routes = {{requester.Text(), requester.Text()}, {"*:*/*.*", std::string(kOurs) + ".0"}};
    // CrashMail routes a file attach in transit only to the nodes FILEATTACH names, and
    // without NODIRECTATTACH makes it Direct, which is not routed.
    boss_plan.tossing.extra_lines = {"NODIRECTATTACH", "FILEATTACH \"" + requester.Text() + "\""};
    boss_plan.links = {{kOurs, our_port, kSessionPassword}, {requester.Text(), 0, kSessionPassword}};
    boss.emplace(MakeSystem(dir_, "boss", dir_.Path("boss/netmail"), boss_plan));
  }
  // Everything each side was told and did, for a look when a step fails.
  auto settings = [&] {
    auto about = [](const char* name, const FtnSystem& system) {
      std::string text = std::string("==== ") + name + "\n" + system.tosser->SettingsText() +
                         system.mailer->SettingsText() + "---- files\n";
      for (const char* folder : {"inbound", "outbound", "outbound.001", "outbound.002", "bad"}) {
        for (const std::string& file : FilesBelow(system.tosser->Home(folder))) text += folder + ("/" + file) + "\n";
      }
      return text + "---- logs\n" + testing::ReadFileBytes(system.tosser->Home("crashmail.log")) +
             system.mailer->Log();
    };
    std::string text = about("ours", ours) + about("requester", caller);
    if (boss) text += about("boss", *boss);
    return text;
  };
  ASSERT_EQ(ours.mailer->StartServer(), "");
  if (boss) {
    ASSERT_EQ(boss->mailer->StartServer(), "");
  }

  // The request leaves the requester and is tossed into our netmail folder.
  ASSERT_NO_FATAL_FAILURE(WriteRequest(caller, requester));
  ASSERT_EQ(caller.tosser->Scan(), "") << settings();
  if (boss) {
    ASSERT_EQ(caller.mailer->Poll(kBoss), "") << settings();
    ASSERT_EQ(boss->tosser->TossInbound(), "") << settings();
    ASSERT_EQ(boss->mailer->Poll(kOurs), "") << settings();
  } else {
    ASSERT_EQ(caller.mailer->Poll(kOurs), "") << settings();
  }
  ASSERT_EQ(ours.tosser->TossInbound(), "") << settings();
  ASSERT_EQ(testing::ListFolder(ours.netmail), (std::vector<std::string>{"1.MSG", "2.msg"})) << settings();

  if (c.from_config) {
    // The same board with mailer = "fd" is told by the check that its replies would name
    // DOS paths no Linux mailer opens.
    testing::ProgramRun check = OurRun(true, {"--check", "10", "N"});
    check.args[1] = WriteConfig("fd");
    testing::ProgramResult checked = testing::RunProgram(check);
    EXPECT_NE(checked.out.find("\nwarn mailer: fd: attach subjects are DOS paths (C:\\FILES\\"), std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("ok   setting TOLVEX_LINUX_MAILER: 0, from " + check.args[1] + ":3 (mailer)"),
              std::string::npos)
        << checked.out;
  }
  testing::ProgramResult result = RunTolvex(c.from_config);
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(testing::ListFolder(ours.netmail), (std::vector<std::string>{"1.MSG", "3.msg", "4.msg", "5.msg"}));
  // The attach subjects name the files where they are on disk, for the mailer to open.
  EXPECT_EQ(HeaderOf(testing::ReadFileBytes(ours.netmail + "/3.msg")).Subject.Str(), Drive("FILES/MEMBERS/FIDOFAQ.TXT"));
  EXPECT_EQ(HeaderOf(testing::ReadFileBytes(ours.netmail + "/4.msg")).Subject.Str(), Drive("FILES/MEMBERS/MEMBERS.TXT"));

  // Our tosser exports them; the requester's next poll (its boss's, then its own) collects.
  ASSERT_EQ(ours.tosser->Scan(), "") << settings();
  if (boss) {
    ASSERT_EQ(boss->mailer->Poll(kOurs), "") << settings();
    ASSERT_EQ(boss->tosser->TossInbound(), "") << settings();
    ASSERT_EQ(caller.mailer->Poll(kBoss), "") << settings();
  } else {
    ASSERT_EQ(caller.mailer->Poll(kOurs), "") << settings();
  }
  ASSERT_EQ(caller.tosser->TossInbound(), "") << settings();
  ours.mailer->StopServer();
  if (boss) boss->mailer->StopServer();

  // On the requester's side: the files, byte for byte, and the three replies.
  const std::map<std::string, board::FileBytes> area_files = board::SampleAreaFiles();
  for (const char* name : {"FIDOFAQ.TXT", "MEMBERS.TXT"}) {
    const board::FileBytes& original = area_files.at("FILES/MEMBERS/" + std::string(name));
    const std::string received = caller.tosser->Home("inbound/") + name;
    ASSERT_TRUE(testing::FileExists(received)) << name << " not received\n" << settings();
    EXPECT_EQ(testing::ReadFileBytes(received), std::string(original.begin(), original.end())) << name;
  }
  EXPECT_EQ(FilesBelow(caller.tosser->Home("bad")), std::vector<std::string>{});
  // Every packet tossed, none refused: only the two files are left in the inbound.
  EXPECT_EQ(FilesBelow(caller.tosser->Home("inbound")), (std::vector<std::string>{"FIDOFAQ.TXT", "MEMBERS.TXT"}));
  ASSERT_EQ(testing::ListFolder(caller.netmail), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg"}))
      << settings();
  const board::Board sample = board::SampleBoard();
  const std::string our_kludges_head = "\x01INTL " + requester.NodeText() + " " + kOurs + "\r" +
                                       (requester.point != 0 ? "\x01TOPT " + std::to_string(requester.point) + "\r"
                                                             : std::string()) +
                                       "\x01MSGID: " + kOurs + " ";
  const std::string our_kludges_tail = std::string("\r\x01REPLY: ") + requester.Text() + " " + kRequestSerial + "\r";
  const struct {
    const char* file;
    const char* subject;
    std::string body;
  } replies[] = {
      {"3.msg", "FIDOFAQ.TXT", AttachBody(sample.areas[1].files[0].description)},
      {"4.msg", "MEMBERS.TXT", AttachBody(sample.areas[1].files[1].description)},
      {"5.msg", "File Request Failed", FailureBody("NOSUCH.ZIP")},
  };
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply.file);
    const std::string bytes = testing::ReadFileBytes(caller.netmail + "/" + reply.file);
    const MsgHeader header = HeaderOf(bytes);
    EXPECT_EQ(header.FromUserName, "Tolvex 2.21");
    EXPECT_EQ(header.ToUserName, kCaller);
    EXPECT_EQ(header.Subject, reply.subject);
    EXPECT_EQ(Destination(header), Words(requester));
    EXPECT_EQ(Origin(header), (std::vector<int>{2, 280, 5, 0}));
    // Our kludge lines (an 8-digit serial in the MSGID), the reply's text, the tossers' lines.
    std::string body = bytes.substr(std::min(bytes.size(), kMsgHeaderSize));
    if (!body.empty() && body.back() == '\0') body.pop_back();
    ASSERT_EQ(body.substr(0, our_kludges_head.size()), our_kludges_head) << ::testing::PrintToString(body);
    const std::string serial = body.substr(our_kludges_head.size(), 8);
    EXPECT_EQ(serial.find_first_not_of("0123456789abcdef"), std::string::npos) << serial;
    const std::string kludges = our_kludges_head + serial + our_kludges_tail;
    ASSERT_EQ(body.substr(0, kludges.size()), kludges) << ::testing::PrintToString(body);
    const std::string text = body.substr(kludges.size());
    ASSERT_EQ(text.substr(0, reply.body.size()), reply.body) << ::testing::PrintToString(text);
    EXPECT_TRUE(IsLineEndAndViaLines(std::string_view(text).substr(reply.body.size())))
        << ::testing::PrintToString(text.substr(reply.body.size()));
  }

  // On ours: every reply exported and collected, nothing left in the outbound, the board's
  // files where they were, and each delivery counted once.
  for (const char* name : {"3.msg", "4.msg", "5.msg"}) {
    EXPECT_NE(HeaderOf(testing::ReadFileBytes(ours.netmail + "/" + name)).Attribute & kAttrSent, 0) << name;
  }
  EXPECT_EQ(FilesBelow(ours.tosser->Home("outbound")), std::vector<std::string>{});
  EXPECT_EQ(FilesBelow(ours.tosser->Home("packets")), std::vector<std::string>{});  // the files' copies
  EXPECT_EQ(FilesBelow(ours.tosser->Home("outbound.001")), std::vector<std::string>{});  // zone 1
  for (const auto& [relative, bytes] : area_files) {
    if (relative.back() == '/') continue;
    EXPECT_EQ(testing::ReadFileBytes(Drive(relative)), std::string(bytes.begin(), bytes.end())) << relative;
  }
  board::Board counted = sample;
  std::uint32_t kilobytes = 0;
  for (board::BoardFile& file : counted.areas[1].files) {
    ++file.times_downloaded;
    kilobytes += static_cast<std::uint32_t>(file.size / 1024);
  }
  board::BoardUser& kees = counted.users[1];
  ASSERT_EQ(kees.name, kCaller);
  kees.download_count += 2;
  kees.download_kb_a += kilobytes;
  kees.download_kb_b += kilobytes;
  auto text_of = [](const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  EXPECT_EQ(testing::ReadFileBytes(Drive(board::BoardLayout::Header(2))), text_of(board::HeaderFileBytes(counted, 2)));
  EXPECT_EQ(testing::ReadFileBytes(Drive(board::BoardLayout::kUsers)), text_of(board::UserFileBytes(counted)));
}

INSTANTIATE_TEST_SUITE_P(
    Requesters, BinkpRoundTripTest,
    ::testing::Values(RoundTripCase{"ANodeOfOurNet", {2, 280, 12, 0}, false},
                      RoundTripCase{"APointThroughItsBoss", {2, 280, 12, 3}, true},
                      RoundTripCase{"ANodeInAnotherZone", {1, 234, 56, 0}, false},
                      RoundTripCase{"ANodeOfOurNetSetUpByAConfigurationFile", {2, 280, 12, 0}, false, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvex
