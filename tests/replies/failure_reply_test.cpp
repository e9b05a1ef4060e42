/*
 * Has the failure reply written to a netmail folder on disk, then reads the stored file back and
 * compares it with bytes laid out by hand. ReplyFor makes that round trip for most tests: it notes
 * the clock, writes, notes the clock again, checks the stamp and removes the file. The progress
 * line is read from the screen afterwards. The test of a failed create calls the writer directly,
 * inside a child process, because the run ends there.
 */
#include "replies/failure_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/status_console.h"
#include "reply_fixture.h"

namespace tolvex {
namespace {

// The body spelled out line by line; every line ends in CR alone.
std::string FailureBody(const std::string& name_and_end) {
  // The caller passes the CRs that follow the name as well, since a long name leaves room for
  // fewer of them. The closing "--- Tolvex 2.21" has no CR after it.
  return "Thank you for using Tolvex!\r"
         "\r"
         "Unfortunately, Tolvex was unable to send:\r"
         "\r" +
         name_and_end +
         "Possible reasons include: File not found\r"
         "                          Insufficient security level\r"
         "                          Password invalid on password protected file\r"
         "                          File marked as unavailable\r"
         "\r"
         "--- Tolvex 2.21";
}

class FailureReplyTest : public BoardTest {
 protected:
  // Returns the bytes of the one stored reply. The folder must hold no other mail beforehand; the
  // file is deleted before returning, so a test can call this repeatedly.
  std::string ReplyFor(const Text255& name) {
    StampWindow window;
    window.Open();
    WriteFailureReply(name, PointRequest(), target_);
    window.Close();
    std::vector<std::string> names = MailNames();
    EXPECT_EQ(names.size(), 1u);
    // With no file stored the test has already failed; returning here keeps names[0] from reading
    // an empty vector.
    if (names.empty()) return {};
    std::string file = Mail(names[0]);
    EXPECT_TRUE(window.Holds(StoredStamp(file))) << "stamp \"" << StoredStamp(file) << "\"";
    ::unlink((mail_ + "/" + names[0]).c_str());
    return file;
  }
};

TEST_F(FailureReplyTest, StoresTheWholeReply) {
  std::string file = ReplyFor("pkz204g.exe");
  // The stamp is taken from the file itself, as it cannot be known in advance; ReplyFor has
  // already checked it against the clock.
  EXPECT_EQ(file, ExpectedMessageFile("Tolvex 2.21", "Joe Bloggs", "File Request Failed",
                                      StoredStamp(file), PointReplyWords(0x0300),
                                      FailureBody("pkz204g.exe\r\r")));
  EXPECT_EQ(StoredBody(file).find('\n'), std::string::npos);
}

struct NameCase {
  const char* what;
  std::string name;
  std::string name_and_end;  // what stands between the two fixed parts of the body
};

// Two CRs follow the name while there is room: 253 + 2 is exactly 255, 254 + 2 loses one CR, and a
// name of 255 loses both, so the next line of the body follows it directly.
TEST_F(FailureReplyTest, NamesTheFileAloneBetweenBlankLines) {
  const NameCase cases[] = {
      {"as written", " Lower case *.? name ", " Lower case *.? name \r\r"},
      {"empty", "", "\r\r"},
      {"code page 437", "\x80\xFE.ZIP", "\x80\xFE.ZIP\r\r"},
      {"253 characters", std::string(253, 'n'), std::string(253, 'n') + "\r\r"},
      // The name and its CRs are one text of at most 255 characters.
      {"254 characters", std::string(254, 'n'), std::string(254, 'n') + "\r"},
      {"255 characters", std::string(255, 'n'), std::string(255, 'n')},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // StoredBody runs to the end of the file and so includes the closing NUL, which FailureBody
    // leaves out.
    EXPECT_EQ(StoredBody(ReplyFor(Text255::Cut(c.name))), FailureBody(c.name_and_end) + '\0');
  }
}

TEST_F(FailureReplyTest, ReasonsStartInColumn27) {
  std::string body = StoredBody(ReplyFor("X"));
  for (const char* reason : {"File not found", "Insufficient security level",
                             "Password invalid on password protected file",
                             "File marked as unavailable"}) {
    std::size_t at = body.find(reason);
    ASSERT_NE(at, std::string::npos) << reason;
    // Finds the CR that ends the line before; the reason's distance from there is 26, the length
    // of "Possible reasons include: ".
    std::size_t line_start = body.rfind('\r', at) + 1;
    EXPECT_EQ(at - line_start, 26u) << reason;
  }
}

TEST_F(FailureReplyTest, ShowsItsProgressLine) {
  ReplyFor("X");
  EXPECT_EQ(ScreenRowText(kStatusLine), " \xFE Writing Failure Message to Joe Bloggs ... Done!");
  EXPECT_EQ(ScreenAt(1, kStatusLine).colour, 12);
}

TEST_F(FailureReplyTest, AReplyThatCannotBeCreatedEndsTheRunBeforeDone) {
  ASSERT_TRUE(platform::FaultHooksAvailable());
  // With 7.MSG present the next reply is number 8, the name the fault rule below waits for.
  WriteMail("7.MSG", "other");
  // The block runs in a child process, so its fault rule and error hook do not reach this one. In
  // the pattern ">" follows the three dots directly, which proves that "Done!" was not yet on the
  // screen.
  EXPECT_EXIT(
      {
        platform::AddFaultRule({platform::FaultOp::kCreate, "8.MSG", 1, ENOSPC, false, {}});
        ReportStatusRowOnFailure();
        WriteFailureReply("pkz204g.exe", PointRequest(), target_);
      },
      ::testing::ExitedWithCode(5),
      "status row <.*Writing Failure Message to Joe Bloggs \\.\\.\\.>.*" + RuntimeErrorPattern(5) +
          ".*tolvex: cannot store reply \"File Request Failed\" to Joe Bloggs as message 8: "
          "create C:\\\\FD\\\\MAIL\\\\8\\.MSG.*No space left on device");
  // The child worked on the same disk, so a partly made 8.MSG would show up here.
  EXPECT_EQ(MailNames(), std::vector<std::string>{"7.MSG"});
}

}  // namespace
}  // namespace tolvex
