// Replies for a board whose mail leaves through a Linux tosser and mailer, switched on by
// TOLVEX_LINUX_MAILER=1: kludge lines that give zone and point, a MSGID of their own and a
// link to the request's, and attach subjects that name the file as it is on disk. Off, the
// replies are the DOS mailer's.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

// The request comes from 2:280/5.3 by its header, but its kludge lines say 2:280/7.4 and
// that it went to 1:234/56: those are what count.
constexpr char kRequestKludges[] =
    "\x01INTL 1:234/56 2:280/7\r"
    "\x01" "FMPT 4\r"
    "\x01MSGID: 2:280/7.4 1a2b3c4d\r";
constexpr char kReplyKludgesHead[] = "\x01INTL 2:280/7 1:234/56\r\x01TOPT 4\r\x01MSGID: 1:234/56 ";
constexpr char kReplyKludgesTail[] = "\r\x01REPLY: 2:280/7.4 1a2b3c4d\r";
// The frozen clock, 2026-12-23 10:00:00 UTC, in seconds since 1970.
constexpr std::uint32_t kFrozenSeconds = 1798020000;

MsgHeader Request() { return RequestHeader("Sam Caller", "letmein"); }

board::Board Board() {
  board::Board board = StandardBoard();
  board.messages.push_back(
      RequestMessage("12.msg", Request(), std::string(kRequestKludges) + "TETRIS.ZIP\rNOPE.ZIP\rVAULT.ARJ!open\r"));
  return board;
}

// The request's header as its kludge lines address it, for the expected reply headers.
MsgHeader AsAddressed() {
  MsgHeader request = Request();
  request.OrigNode = 7;
  request.OrigPoint = 4;
  return request;
}

// The serial of a stored reply's MSGID, if it has the form.
std::optional<std::uint32_t> SerialOf(const std::string& reply) {
  const std::string head = std::string(kReplyKludgesHead);
  std::size_t at = reply.find(head);
  if (at != kMsgHeaderSize || reply.size() < at + head.size() + 8) return std::nullopt;
  std::string digits = reply.substr(at + head.size(), 8);
  if (digits.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
}

// A reply as stored for a Linux tosser: the kludge lines before its text, and, since it
// goes to a point, without Hold.
std::string WithKludges(const std::string& reply, std::uint32_t serial) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", serial);
  std::string header = reply.substr(0, kMsgHeaderSize);
  header[kAttributeOffset + 1] = static_cast<char>(header[kAttributeOffset + 1] & ~0x02);
  return header + kReplyKludgesHead + digits + kReplyKludgesTail + reply.substr(kMsgHeaderSize);
}

RunOptions LinuxMailer(std::string value = "1") {
  RunOptions options;
  options.env["TOLVEX_LINUX_MAILER"] = std::move(value);
  return options;
}

class LinuxMailerTest : public RequestRunTest {};

// Only "1" switches it on; the replies otherwise are those any board gets, byte for byte.
TEST_F(LinuxMailerTest, OffUnlessSetToOne) {
  for (const char* value : {"", "0", "yes", "true", " 1", "1 "}) {
    SCOPED_TRACE(std::string("TOLVEX_LINUX_MAILER=\"") + value + "\"");
    board::Board board = Board();
    RequestWorld world(board);

    testing::ProgramResult result = world.Run(LinuxMailer(value));

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.msg");
    AddAttachReply(expected, "13.msg", Request(), 3, "TETRIS.ZIP", 0);
    CountDelivery(expected, 3, 0, 1);
    AddFailureReply(expected, "14.msg", Request(), "NOPE.ZIP");
    AddAttachReply(expected, "15.msg", Request(), 3, "VAULT.ARJ", 1);
    CountDelivery(expected, 3, 1, 1);
    ExpectOutcome(world, expected);
  }
}

TEST_F(LinuxMailerTest, RepliesCarryTheKludgeLinesAndTheFilesHostPath) {
  ASSERT_TRUE(FakeClockAvailable()) << "faketime is needed for the serials of a frozen clock";
  board::Board board = Board();
  std::optional<std::uint32_t> first_run_serial;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    RequestWorld world(board);
    // TETRIS.ZIP in the letter case a copy from elsewhere gave it; VAULT.ARJ not on disk.
    const std::string tetris = world.Drive("FILES/PUBLIC/Tetris.Zip");
    ASSERT_EQ(std::rename(world.Drive("FILES/PUBLIC/TETRIS.ZIP").c_str(), tetris.c_str()), 0);
    ASSERT_EQ(std::remove(world.Drive("FILES/PUBLIC/VAULT.ARJ").c_str()), 0);

    testing::ProgramResult result = world.Run(LinuxMailer());

    EXPECT_EQ(result.exit_status, 0) << result.err;
    // VAULT.ARJ is listed but not on disk: answered as not found, and said.
    const std::string vault = world.Drive("FILES/PUBLIC/VAULT.ARJ");
    EXPECT_EQ(result.err,
              "tolvex: \"VAULT.ARJ\" of area 3 (Public Files) is not on disk: C:\\FILES\\PUBLIC\\VAULT.ARJ (" +
                  vault + "): No such file or directory; answered as not found\n");
    // Serials of one run follow each other from the seed, whose low half is the clock's.
    std::optional<std::uint32_t> serial = SerialOf(testing::ReadFileBytes(world.Netmail("13.msg")));
    ASSERT_TRUE(serial) << ::testing::PrintToString(testing::ReadFileBytes(world.Netmail("13.msg")));
    EXPECT_EQ(*serial & 0xFFFF, kFrozenSeconds & 0xFFFF);
    if (first_run_serial) {
      EXPECT_NE(*serial, *first_run_serial) << "two runs under one frozen clock";
    }
    first_run_serial = serial;

    Outcome expected = Untouched(board);
    expected.netmail.erase("12.msg");
    expected.netmail["13.msg"] = WithKludges(AttachReplyBytes(AsAddressed(), tetris, "Tetris clone\rfor DOS"), *serial);
    expected.netmail["14.msg"] = WithKludges(FailureReplyBytes(AsAddressed(), "NOPE.ZIP"), *serial + 1);
    expected.netmail["15.msg"] = WithKludges(FailureReplyBytes(AsAddressed(), "VAULT.ARJ"), *serial + 2);
    CountDelivery(expected, 3, 0, 1);
    ExpectOutcome(world, expected);
    EXPECT_TRUE(testing::FileExists(tetris));  // the mailer sends it from there
  }
}

// A request in capitals (stored by a DOS program, or by hand) still gets replies a Linux
// tosser exports: lower-case names, whether the variable or the configuration file says so.
TEST_F(LinuxMailerTest, RepliesAreStoredInLowerCaseWhateverTheRequestsCase) {
  for (bool by_file : {false, true}) {
    SCOPED_TRACE(by_file ? "mailer = \"binkd\"" : "TOLVEX_LINUX_MAILER=1");
    board::Board board = StandardBoard();
    board.messages.push_back(RequestMessage("12.MSG", Request(), "TETRIS.ZIP\rNOPE.ZIP\r"));
    RequestWorld world(board);
    RunOptions options = LinuxMailer();
    if (by_file) {
      const std::string config = world.Work("../tolvex.toml");
      std::ofstream(config) << "mailer = \"binkd\"\n";
      options.env.erase("TOLVEX_LINUX_MAILER");
      options.args = {"--config", config, "10", "N"};
    }

    testing::ProgramResult result = world.Run(options);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing::ListFolder(world.Netmail()), (std::vector<std::string>{"11.MSG", "13.msg", "14.msg"}));
    EXPECT_EQ(testing::ReadFileBytes(world.Netmail("13.msg")).substr(kSubjectOffset, 5), world.Drive("").substr(0, 5));
  }
}

}  // namespace
}  // namespace tolvex::e2e
