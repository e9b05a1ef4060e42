// A request as a real Linux tosser stores it, and the replies as that tosser sends them on:
// CrashMail II tosses a crashwrite packet into the netmail folder, the program answers it,
// and CrashMail's scan packs the replies into a packet for the requester.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/crashmail_system.h"
#include "e2e/ftn_packet.h"
#include "msgstore/msg_header.h"
#include "support/host_layouts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/board_writer.h"

namespace tolvex {
namespace {

using board::Board;
using board::BoardLayout;
namespace layout = testing::layout;
using testing::CrashMailOptions;
using testing::CrashMailSystem;
using testing::FtnPacket;
using testing::TossedNetmail;

// The caller: a point in another zone, with an account on the board. The program's
// system is 1:234/56, CrashMail's AKA.
constexpr char kCaller[] = "John Caller";
constexpr char kCallerAddress[] = "2:280/5.3";
constexpr char kCallerPassword[] = "opensesame";
constexpr char kOurAddress[] = "1:234/56";

// The attribute bit a tosser sets on a message once it has packed it (or tossed it in).
constexpr std::uint16_t kAttrSent = 0x0008;

// A plain name in lower case, a protected file with its password, a name the board does
// not have, and a tear line with a name after it that must not be answered.
constexpr char kRequestText[] =
    "topfile.zip\n"
    "SECRET.ARJ!swordfish\n"
    "missing.zip\n"
    "--- GoldED+/LNX 1.1.5\n"
    "AFTER.ZIP\n";

constexpr char kTopDescription[] = "Top file of the month";
constexpr char kSecretDescription[] = "For members only";

// The area needs level 50: the default level 10 reaches none of it, so only a caller
// recognised from the tossed header gets anything.
Board SysopBoard() {
  Board b;
  b.areas = {{"Sysop's picks", "C:\\RA\\FILES", 50,
              {{"TOPFILE.ZIP", 150000, 7, 0, "", kTopDescription, true},
               {"SECRET.ARJ", 3000, 0, 0, "SWORDFISH", kSecretDescription, true}}}};
  b.users = {{"Some One", "other", 20, 1, 2, 3}, {kCaller, kCallerPassword, 100, 4, 300, 310}};
  return b;
}

// After the run: both files delivered once to the caller, 146 + 2 kilobytes.
Board SysopBoardAfterDelivery() {
  Board b = SysopBoard();
  b.areas[0].files[0].times_downloaded += 1;
  b.areas[0].files[1].times_downloaded += 1;
  b.users[1].download_count += 2;
  b.users[1].download_kb_a += 148;
  b.users[1].download_kb_b += 148;
  return b;
}

TossedNetmail OrdinaryNetmail() {
  return {"Some One", "1:234/77", "Sysop", kOurAddress, "Hello", "Just saying hello.\n"};
}

TossedNetmail Request() { return {kCaller, kCallerAddress, "Tolvex", kOurAddress, kCallerPassword, kRequestText}; }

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

struct ExpectedReply {
  std::string file_name;
  std::string subject;          // as stored
  std::uint16_t attribute;      // as stored
  std::string body;             // without the ending NUL
  std::string packed_subject;   // as CrashMail packs it
  std::uint16_t packed_attribute;
};

// In the order of the request's lines, under the numbers above the request's, in the lower
// case of its name.
std::vector<ExpectedReply> ExpectedReplies(int first_number) {
  auto name = [&](int k) { return std::to_string(first_number + k) + ".msg"; };
  return {
      {name(0), "C:\\RA\\FILES\\topfile.zip", 0x0310, AttachBody(kTopDescription), "topfile.zip", 0x0210},
      {name(1), "C:\\RA\\FILES\\SECRET.ARJ", 0x0310, AttachBody(kSecretDescription), "SECRET.ARJ", 0x0210},
      {name(2), "File Request Failed", 0x0300, FailureBody("missing.zip"), "File Request Failed", 0x0200},
  };
}

// Sent from the address the request went to, to the caller's: zone, net and node exchanged,
// the caller's point kept.
MsgHeader ReplyHeader(const ExpectedReply& reply, std::string_view stamp) {
  MsgHeader header;
  header.FromUserName.Assign("Tolvex 2.21");
  header.ToUserName.Assign(kCaller);
  header.Subject.Assign(reply.subject);
  header.DateTime.Assign(stamp);
  header.OrigZone = 1;
  header.OrigNet = 234;
  header.OrigNode = 56;
  header.DestZone = 2;
  header.DestNet = 280;
  header.DestNode = 5;
  header.DestPoint = 3;
  header.Attribute = reply.attribute;
  return header;
}

std::string Text(const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// "dd Mmm yy  hh:mm:ss", a one-digit day after a blank.
bool IsDateStamp(std::string_view s) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(s[i])) != 0; };
  if (s.size() != 19) return false;
  const std::size_t month_at = kMonths.find(s.substr(3, 3));
  const bool month = month_at != std::string::npos && month_at % 3 == 0;
  return (s[0] == ' ' || digit(0)) && digit(1) && s[2] == ' ' && month && s[6] == ' ' && digit(7) && digit(8) &&
         s.substr(9, 2) == "  " && digit(11) && digit(12) && s[13] == ':' && digit(14) && digit(15) &&
         s[16] == ':' && digit(17) && digit(18);
}

// What CrashMail puts after a body whose last line has no CR: the CR, then its routing line
// "\x01Via 1:234/56 @YYYYMMDD.HHMMSS CrashMail II/Linux 1.7\r".
bool IsLineEndAndCrashMailViaLine(std::string_view s) {
  const std::string head = std::string("\r\x01Via ") + kOurAddress + " @";
  const std::string tail = " CrashMail II/Linux 1.7\r";
  if (s.size() != head.size() + 15 + tail.size()) return false;
  if (s.substr(0, head.size()) != head || s.substr(s.size() - tail.size()) != tail) return false;
  std::string_view stamp = s.substr(head.size(), 15);
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i == 8 ? stamp[i] != '.' : !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
  }
  return true;
}

std::optional<FtnPacket> ReadPacket(const std::string& host_path, std::string* problem) {
  if (!testing::FileExists(host_path)) {
    *problem = host_path + " was not written";
    return std::nullopt;
  }
  return testing::ReadFtnPacket(testing::ReadFileBytes(host_path), problem);
}

std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

void PutWord(std::string* bytes, std::size_t offset, unsigned value) {
  (*bytes)[offset] = static_cast<char>(value & 0xFF);
  (*bytes)[offset + 1] = static_cast<char>(value >> 8 & 0xFF);
}

class CrashMailEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing peer fails the test: CI installs it, and a skip would hide that it did not.
    const std::string missing = CrashMailSystem::MissingPrograms();
    ASSERT_EQ(missing, "") << " not found on the PATH: install the Debian package crashmail "
                           << "(scripts/install-deps does, as root)";
    std::string problem;
    ASSERT_TRUE(board::WriteBoard(board_, dir_.Path("c"), &problem)) << problem;
    // The area's files themselves, as the mailer will look for them.
    for (const board::BoardFile& file : board_.areas[0].files) {
      dir_.Write("c/ra/files/" + file.name, std::string(static_cast<std::size_t>(file.size), 'f'));
    }
    dir_.MakeFolder("work");
  }

  CrashMailSystem& Tosser(CrashMailOptions options = {}) {
    tosser_.emplace(dir_.MakeFolder("crashmail"), Netmail(), options);
    return *tosser_;
  }

  std::string Netmail() const { return dir_.Path("c/") + BoardLayout::kNetmail; }
  std::string Mail(const std::string& name) const { return Netmail() + "/" + name; }
  std::string C(const std::string& relative) const { return dir_.Path("c/" + relative); }

  testing::ProgramResult RunTolvex() const {
    testing::ProgramRun run;
    run.program = TOLVEX_BIN;
    run.args = {"10", "N"};
    run.cwd = dir_.Path("work");
    run.env = {{"TOLVEX_DRIVE_C", dir_.Path("c")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}};
    run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LINUX_MAILER"};
    run.timeout = std::chrono::seconds(30);
    return testing::RunProgram(run);
  }

  // The stored reply's date stamp, for building its expected bytes and finding it packed.
  std::string StampOf(const std::string& file_name) const {
    std::string bytes = testing::ReadFileBytes(Mail(file_name));
    if (bytes.size() < layout::msg::kHeaderSize) return "";
    std::string field = bytes.substr(layout::msg::kDateTime, layout::msg::kDateTimeWidth);
    return field.substr(0, field.find('\0'));
  }

  // The ordinary message first, then the request: CrashMail stores them as 2.msg and 3.msg.
  void TossOrdinaryNetmailAndRequest(CrashMailSystem& tosser) {
    ASSERT_EQ(tosser.Toss(OrdinaryNetmail()), "") << tosser.SettingsText();
    ASSERT_EQ(tosser.Toss(Request()), "") << tosser.SettingsText();
  }

  testing::TempDir dir_;
  Board board_ = SysopBoard();
  std::optional<CrashMailSystem> tosser_;
};

// What the tossed request is like, so that a CrashMail that stores it otherwise is told
// apart from a fault of the program.
TEST_F(CrashMailEndToEndTest, TheTosserStoresTheRequestAsRealRequestsLook) {
  CrashMailSystem& tosser = Tosser();
  ASSERT_NO_FATAL_FAILURE(TossOrdinaryNetmailAndRequest(tosser));
  ASSERT_EQ(testing::ListFolder(Netmail()), (std::vector<std::string>{"2.msg", "3.msg"}));
  const std::string bytes = testing::ReadFileBytes(Mail("3.msg"));
  ASSERT_GT(bytes.size(), layout::msg::kHeaderSize);
  std::array<std::uint8_t, kMsgHeaderSize> head;
  std::copy(bytes.begin(), bytes.begin() + kMsgHeaderSize, head.begin());
  MsgHeader header = DecodeMsgHeader(head);
  EXPECT_EQ(header.FromUserName, kCaller);
  EXPECT_EQ(header.ToUserName, "Tolvex");
  EXPECT_EQ(header.Subject, kCallerPassword);
  EXPECT_TRUE(IsDateStamp(header.DateTime.View())) << header.DateTime.View();
  EXPECT_EQ((std::vector<int>{header.OrigZone, header.OrigNet, header.OrigNode, header.OrigPoint}),
            (std::vector<int>{2, 280, 5, 3}));
  EXPECT_EQ((std::vector<int>{header.DestZone, header.DestNet, header.DestNode, header.DestPoint}),
            (std::vector<int>{1, 234, 56, 0}));
  EXPECT_EQ(header.Attribute & (kAttrReceived | kAttrInTransit), 0);
  const std::string body = bytes.substr(layout::msg::kHeaderSize);
  // Kludge lines first (the point, the zones, the message id), CR line ends, one NUL last.
  // (The bytes after each text field's NUL are whatever CrashMail's memory held, so they
  // vary from run to run and are not looked at.)
  EXPECT_EQ(body.substr(0, 8), "\x01" "FMPT 3\r");
  EXPECT_NE(body.find("\r\x01INTL 1:234/56 2:280/5\r\x01MSGID: 2:280/5.3 "), std::string::npos) << body;
  EXPECT_NE(body.find("\rtopfile.zip\rSECRET.ARJ!swordfish\rmissing.zip\r--- GoldED+/LNX 1.1.5\rAFTER.ZIP\r"),
            std::string::npos)
      << body;
  EXPECT_EQ(body.find('\n'), std::string::npos);
  EXPECT_EQ(body.find('\0'), body.size() - 1);
  EXPECT_EQ(body.substr(body.size() - 2), std::string("\r\0", 2));
}

TEST_F(CrashMailEndToEndTest, TossedRequestIsAnsweredAndCounted) {
  CrashMailSystem& tosser = Tosser();
  ASSERT_NO_FATAL_FAILURE(TossOrdinaryNetmailAndRequest(tosser));
  const std::string ordinary = testing::ReadFileBytes(Mail("2.msg"));

  testing::ProgramResult result = RunTolvex();
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");

  // The replies go above the request's number, in the lower case of its name, and nothing
  // answers the name after the tear line.
  EXPECT_EQ(testing::ListFolder(Netmail()), (std::vector<std::string>{"2.msg", "4.msg", "5.msg", "6.msg"}));
  EXPECT_EQ(testing::ReadFileBytes(Mail("2.msg")), ordinary);
  for (const ExpectedReply& reply : ExpectedReplies(4)) {
    SCOPED_TRACE(reply.file_name);
    if (!testing::FileExists(Mail(reply.file_name))) continue;
    const std::string stamp = StampOf(reply.file_name);
    EXPECT_TRUE(IsDateStamp(stamp)) << stamp;
    EXPECT_EQ(testing::ReadFileBytes(Mail(reply.file_name)),
              Text(board::MessageFileBytes(ReplyHeader(reply, stamp), reply.body + '\0')));
  }

  Board after = SysopBoardAfterDelivery();
  EXPECT_EQ(testing::ReadFileBytes(C(BoardLayout::Header(1))), Text(board::HeaderFileBytes(after, 1)));
  EXPECT_EQ(testing::ReadFileBytes(C(BoardLayout::kUsers)), Text(board::UserFileBytes(after)));
  // No list of the caller's lines (and password) stays behind.
  EXPECT_FALSE(testing::FileExists(dir_.Path("work/TEMP0.$$$")));
  EXPECT_EQ(testing::ListFolder(dir_.Path("work")), std::vector<std::string>{});
}

TEST_F(CrashMailEndToEndTest, ScanPacksTheRepliesOnHoldForTheCaller) {
  CrashMailSystem& tosser = Tosser();
  ASSERT_NO_FATAL_FAILURE(TossOrdinaryNetmailAndRequest(tosser));
  testing::ProgramResult result = RunTolvex();
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  const std::vector<ExpectedReply> replies = ExpectedReplies(4);
  std::vector<std::string> stored;
  for (const ExpectedReply& reply : replies) stored.push_back(testing::ReadFileBytes(Mail(reply.file_name)));

  ASSERT_EQ(tosser.Scan(), "");

  // Hold: an unpacked mail packet and a flow file for net 280 node 5 (0118 0005 in hex),
  // in the outbound of the default zone, since the replies name no zone in a kludge.
  ASSERT_EQ(testing::ListFolder(tosser.Outbound("")), (std::vector<std::string>{"01180005.hlo", "01180005.hut"}));
  std::string problem;
  std::optional<FtnPacket> packet = ReadPacket(tosser.Outbound("01180005.hut"), &problem);
  ASSERT_TRUE(packet) << problem;
  EXPECT_EQ(packet->Header.PacketType, 2);
  EXPECT_EQ(packet->Header.Password, "");
  EXPECT_EQ((std::vector<int>{packet->Header.OrigZone, packet->Header.OrigNet, packet->Header.OrigNode,
                              packet->Header.OrigPoint}),
            (std::vector<int>{1, 234, 56, 0}));
  // CrashMail takes zone and point from kludge lines only: the caller's 2:280/5.3 becomes
  // 1:280/5, the zone of the netmail area and no point.
  EXPECT_EQ((std::vector<int>{packet->Header.DestZone, packet->Header.DestNet, packet->Header.DestNode,
                              packet->Header.DestPoint}),
            (std::vector<int>{1, 280, 5, 0}));

  // Only the replies: 2.msg was tossed in, not written here. Local is dropped from the
  // packed attribute, the attached file leaves its path in the flow file, and a routing
  // line follows the body.
  ASSERT_EQ(packet->Messages.size(), replies.size());
  for (std::size_t k = 0; k < replies.size(); ++k) {
    const ExpectedReply& reply = replies[k];
    const testing::PackedMessage& packed = packet->Messages[k];
    SCOPED_TRACE(reply.file_name);
    EXPECT_EQ(packed.FromUserName, "Tolvex 2.21");
    EXPECT_EQ(packed.ToUserName, kCaller);
    EXPECT_EQ(packed.Subject, reply.packed_subject);
    EXPECT_EQ(packed.Attribute, reply.packed_attribute);
    EXPECT_EQ((std::vector<int>{packed.OrigNet, packed.OrigNode, packed.DestNet, packed.DestNode, packed.Cost}),
              (std::vector<int>{234, 56, 280, 5, 0}));
    EXPECT_EQ(packed.DateTime, StampOf(reply.file_name));
    ASSERT_GE(packed.Text.size(), reply.body.size());
    EXPECT_EQ(packed.Text.substr(0, reply.body.size()), reply.body);
    EXPECT_TRUE(IsLineEndAndCrashMailViaLine(packed.Text.substr(reply.body.size())))
        << ::testing::PrintToString(packed.Text.substr(reply.body.size()));

    // The scan writes the header back: Sent added, and the destination zone it packed for
    // (the caller's 2 becomes 1). Nothing else changes.
    std::string expected = stored[k];
    PutWord(&expected, layout::msg::kAttribute, reply.attribute | kAttrSent);
    PutWord(&expected, layout::msg::kDestZone, 1);
    EXPECT_EQ(testing::ReadFileBytes(Mail(reply.file_name)), expected);
  }
  // The files to send, "\" turned into "/": the DOS paths as the BBS keeps them.
  EXPECT_EQ(testing::ReadFileBytes(tosser.Outbound("01180005.hlo")),
            "C:/RA/FILES/topfile.zip\nC:/RA/FILES/SECRET.ARJ\n");
}

// With high-water marks CrashMail keeps 1.msg in the folder and exports only messages above
// the number it holds. The program passes 1.msg over. When a scan has run between the toss
// and the program, the mark already stands at the request's number; the replies are above
// it, so all of them are exported either way.
struct HighWaterCase {
  const char* name;
  bool scan_before_answer;
  std::vector<std::string> packed_subjects;
  std::vector<std::uint16_t> attributes_after;  // of 4.msg, 5.msg, 6.msg after the scan
};

// Named by its sequence in test listings, not by its bytes.
void PrintTo(const HighWaterCase& c, std::ostream* out) { *out << c.name; }

class CrashMailHighWaterTest : public CrashMailEndToEndTest,
                               public ::testing::WithParamInterface<HighWaterCase> {};

TEST_P(CrashMailHighWaterTest, RepliesAboveTheMarkAreExported) {
  const HighWaterCase& c = GetParam();
  CrashMailOptions options;
  options.high_water = true;
  CrashMailSystem& tosser = Tosser(options);
  ASSERT_EQ(tosser.Toss(OrdinaryNetmail()), "");
  ASSERT_EQ(tosser.Scan(), "");  // nothing to send; the mark is written
  ASSERT_EQ(tosser.Toss(Request()), "");
  if (c.scan_before_answer) {
    ASSERT_EQ(tosser.Scan(), "");
  }
  ASSERT_EQ(testing::ListFolder(Netmail()), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
  const std::string mark = testing::ReadFileBytes(Mail("1.msg"));

  testing::ProgramResult result = RunTolvex();
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(testing::ListFolder(Netmail()),
            (std::vector<std::string>{"1.msg", "2.msg", "4.msg", "5.msg", "6.msg"}));
  EXPECT_EQ(testing::ReadFileBytes(Mail("1.msg")), mark);
  EXPECT_EQ(testing::ReadFileBytes(C(BoardLayout::kUsers)), Text(board::UserFileBytes(SysopBoardAfterDelivery())));

  ASSERT_EQ(tosser.Scan(), "");
  std::string problem;
  std::optional<FtnPacket> packet = ReadPacket(tosser.Outbound("01180005.hut"), &problem);
  ASSERT_TRUE(packet) << problem;
  std::vector<std::string> subjects;
  for (const testing::PackedMessage& packed : packet->Messages) subjects.push_back(packed.Subject);
  EXPECT_EQ(subjects, c.packed_subjects);
  std::vector<std::uint16_t> attributes;
  for (const char* name : {"4.msg", "5.msg", "6.msg"}) {
    attributes.push_back(WordAt(testing::ReadFileBytes(Mail(name)), layout::msg::kAttribute));
  }
  EXPECT_EQ(attributes, c.attributes_after);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CrashMailHighWaterTest,
    ::testing::Values(HighWaterCase{"TossAnswerScan", false, {"topfile.zip", "SECRET.ARJ", "File Request Failed"},
                                    {0x0318, 0x0318, 0x0308}},
                      HighWaterCase{"TossScanAnswerScan", true, {"topfile.zip", "SECRET.ARJ", "File Request Failed"},
                                    {0x0318, 0x0318, 0x0308}}),
    [](const ::testing::TestParamInfo<HighWaterCase>& info) { return std::string(info.param.name); });

// Each row: what is in the folder and how the request got there, then TOSS -> tolvex ->
// SCAN. Every reply CrashMail can see must go out: lower-case names above the request's
// number (never 0 or 1). A request stored by the DOS mailer in capitals is answered in
// capitals, for that mailer; CrashMail exports no capital name at all.
struct ExportCase {
  const char* name;
  enum class Arrival { kTossedAlone, kTossedAboveDosMessage, kTossedAfterOrdinary, kHighWaterScanBetween,
                       kStoredByDosMailer } arrival;
  std::vector<std::string> folder_after;  // after the run, before the scan
  std::vector<std::string> replies;       // the replies' names, in the request's order
  std::size_t exported;
};

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

class CrashMailExportTest : public CrashMailEndToEndTest, public ::testing::WithParamInterface<ExportCase> {
 protected:
  // A message from an earlier day on DOS: the mailer's capitals, sent long ago.
  void WriteDosMessage(const std::string& file_name, const std::string& to, std::uint16_t attribute,
                       const std::string& body) const {
    MsgHeader header;
    header.FromUserName.Assign(kCaller);
    header.ToUserName.Assign(to);
    header.Subject.Assign(kCallerPassword);
    header.DateTime.Assign("01 Dec 26  08:15:00");
    header.OrigZone = 2;
    header.OrigNet = 280;
    header.OrigNode = 5;
    header.OrigPoint = 3;
    header.DestZone = 1;
    header.DestNet = 234;
    header.DestNode = 56;
    header.Attribute = attribute;
    board::FileBytes bytes = board::MessageFileBytes(header, body + '\0');
    dir_.Write("c/" + std::string(BoardLayout::kNetmail) + "/" + file_name, bytes);
  }
};

TEST_P(CrashMailExportTest, EveryReplyTheTosserCanSeeIsExported) {
  const ExportCase& c = GetParam();
  using Arrival = ExportCase::Arrival;
  CrashMailOptions options;
  options.high_water = c.arrival == Arrival::kHighWaterScanBetween;
  CrashMailSystem& tosser = Tosser(options);
  switch (c.arrival) {
    case Arrival::kTossedAlone:
      ASSERT_EQ(tosser.Toss(Request()), "");
      break;
    case Arrival::kTossedAboveDosMessage:
      WriteDosMessage("1.MSG", "Sysop", kAttrLocal | kAttrSent, "An old note from DOS days.\r");
      ASSERT_EQ(tosser.Toss(Request()), "");
      break;
    case Arrival::kTossedAfterOrdinary:
      ASSERT_NO_FATAL_FAILURE(TossOrdinaryNetmailAndRequest(tosser));
      break;
    case Arrival::kHighWaterScanBetween:
      ASSERT_EQ(tosser.Toss(OrdinaryNetmail()), "");
      ASSERT_EQ(tosser.Scan(), "");
      ASSERT_EQ(tosser.Toss(Request()), "");
      ASSERT_EQ(tosser.Scan(), "");  // the mark now stands at the request's number
      break;
    case Arrival::kStoredByDosMailer:
      WriteDosMessage("2.MSG", "Tolvex", 0, "topfile.zip\rSECRET.ARJ!swordfish\rmissing.zip\r");
      break;
  }

  testing::ProgramResult result = RunTolvex();
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  ASSERT_EQ(testing::ListFolder(Netmail()), c.folder_after);
  const std::vector<std::string> subjects = {"C:\\RA\\FILES\\topfile.zip", "C:\\RA\\FILES\\SECRET.ARJ",
                                             "File Request Failed"};
  for (std::size_t k = 0; k < c.replies.size(); ++k) {
    const std::string bytes = testing::ReadFileBytes(Mail(c.replies[k]));
    ASSERT_GT(bytes.size(), kMsgHeaderSize) << c.replies[k];
    EXPECT_EQ(bytes.substr(kSubjectOffset, subjects[k].size() + 1), subjects[k] + '\0') << c.replies[k];
  }
  EXPECT_EQ(testing::ReadFileBytes(C(BoardLayout::kUsers)), Text(board::UserFileBytes(SysopBoardAfterDelivery())));

  ASSERT_EQ(tosser.Scan(), "");
  std::size_t exported = 0;
  if (testing::FileExists(tosser.Outbound("01180005.hut"))) {
    std::string problem;
    std::optional<FtnPacket> packet = ReadPacket(tosser.Outbound("01180005.hut"), &problem);
    ASSERT_TRUE(packet) << problem;
    exported = packet->Messages.size();
  }
  EXPECT_EQ(exported, c.exported);
  // Exported replies are marked Sent; none is left waiting.
  for (const std::string& reply : c.replies) {
    const bool sent = (WordAt(testing::ReadFileBytes(Mail(reply)), kAttributeOffset) & kAttrSent) != 0;
    EXPECT_EQ(sent, c.exported != 0) << reply;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CrashMailExportTest,
    ::testing::Values(
        ExportCase{"RequestAloneInAnEmptyFolder", ExportCase::Arrival::kTossedAlone,
                   {"3.msg", "4.msg", "5.msg"}, {"3.msg", "4.msg", "5.msg"}, 3},
        ExportCase{"TossedAboveAnOlderCapitalMessageFromDos", ExportCase::Arrival::kTossedAboveDosMessage,
                   {"1.MSG", "3.msg", "4.msg", "5.msg"}, {"3.msg", "4.msg", "5.msg"}, 3},
        ExportCase{"TossedAboveAnOlderLowerCaseMessage", ExportCase::Arrival::kTossedAfterOrdinary,
                   {"2.msg", "4.msg", "5.msg", "6.msg"}, {"4.msg", "5.msg", "6.msg"}, 3},
        ExportCase{"HighWaterWithAScanBetweenTossAndRun", ExportCase::Arrival::kHighWaterScanBetween,
                   {"1.msg", "2.msg", "4.msg", "5.msg", "6.msg"}, {"4.msg", "5.msg", "6.msg"}, 3},
        ExportCase{"StoredByTheDosMailerInCapitals", ExportCase::Arrival::kStoredByDosMailer,
                   {"3.MSG", "4.MSG", "5.MSG"}, {"3.MSG", "4.MSG", "5.MSG"}, 0}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvex
