/*
 * Tests the message viewer at three levels: its formatting functions, single message files, and
 * whole folders. RunViewer passes arguments straight to the viewer and collects its status and
 * both streams, so no process is started. Message files come from the board writer and are placed
 * in a TempDir. The folder tests also map drive C: to that folder through the environment, so the
 * viewer can be given DOS paths as well as host paths.
 */
#include "tools/msg_viewer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fault_hooks.h"
#include "support/temp_dir.h"
#include "tools/board_writer.h"

namespace tolvex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Every address word distinct, so a swapped origin and destination shows.
MsgHeader SampleHeader() {
  MsgHeader header;
  header.FromUserName.Assign("J\x81rgen Hoffmann");  // u with diaeresis in code page 437
  header.ToUserName.Assign("Tolvex");
  header.Subject.Assign("secret");
  header.DateTime.Assign(" 3 Feb 97  09:05:01");
  header.OrigZone = 1, header.OrigNet = 2, header.OrigNode = 3, header.OrigPoint = 4;
  header.DestZone = 5, header.DestNet = 6, header.DestNode = 7, header.DestPoint = 8;
  header.TimesRead = 9, header.Cost = 10, header.ReplyTo = 11, header.NextReply = 12;
  // Bits 0 and 1, shown as "Private Crash" in the expected texts below.
  header.Attribute = 0x0003;
  return header;
}

std::string MessageFile(const MsgHeader& header, std::string_view body) {
  board::FileBytes bytes = board::MessageFileBytes(header, body);
  return std::string(bytes.begin(), bytes.end());
}

struct ViewerRun {
  // No test expects -1, so a status that was not filled in cannot pass for a real one.
  int status = -1;
  std::string out;
  std::string err;
};

ViewerRun RunViewer(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ViewerRun run;
  run.status = viewer::RunViewer(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Bit 0 is named first and bit 15 last, with one space between names. 0x0310 has bits 4, 8 and 9
// set and so gives "FileAttached Local Hold". The case with all 16 bits set pins the whole table
// and its order.
TEST(MsgViewerFormatTest, AttributeNamesFollowTheBitsFromTheLowest) {
  struct Case {
    std::uint16_t attribute;
    const char* names;
  } cases[] = {
      {0x0000, ""},
      {0x0001, "Private"},
      {0x0310, "FileAttached Local Hold"},
      {0x0300, "Local Hold"},
      {0x0400, "Reserved"},
      {0x0800, "FileRequest"},
      {0x8000, "FileUpdateRequest"},
      {0xFFFF,
       "Private Crash Received Sent FileAttached InTransit Orphan KillSent Local Hold Reserved "
       "FileRequest ReturnReceiptRequest IsReturnReceipt AuditRequest FileUpdateRequest"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viewer::AttributeNames(c.attribute), c.names) << std::hex << c.attribute;
  }
}

TEST(MsgViewerFormatTest, ListLineShowsNumberDateAddressesAttributesAndSubject) {
  // The number is padded to five columns. The byte 0x81 of the name comes out as the two UTF-8
  // bytes C3 BC.
  EXPECT_EQ(viewer::ListLine(12, SampleHeader()),
            "   12   3 Feb 97  09:05:01  J\xC3\xBCrgen Hoffmann (1:2/3.4) -> Tolvex (5:6/7.8)"
            "  [Private Crash]  secret");
  MsgHeader bare;
  // Empty date and name fields take no room, so just the separators remain. A five-digit number
  // fills its column exactly.
  EXPECT_EQ(viewer::ListLine(32767, bare), "32767     (0:0/0.0) ->  (0:0/0.0)  []  ");
}

// A CR ends a line and takes a directly following LF with it, while an LF elsewhere is shown as a
// glyph. The byte 0x01 becomes "^A" at the start of a line and a glyph inside one. Some inputs use
// octal escapes because a hex escape would swallow a following letter: "\x01b" is read as one
// character, "\001b" as two.
TEST(MsgViewerFormatTest, BodyLinesEndAtCrWithKludgesMarkedAndControlsAsGlyphs) {
  struct Case {
    const char* name;
    std::string body;
    std::string shown;
  } cases[] = {
      {"empty", "", ""},
      {"lines", "one\rtwo\r", "one\ntwo\n"},
      {"empty lines kept", "a\r\r\rb\r", "a\n\n\nb\n"},
      {"last line without CR", "one\rtwo", "one\ntwo\n"},
      {"LF after CR is part of the line end", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"lone LF is a glyph", "one\ntwo\r", "one\xE2\x97\x99two\n"},
      {"kludge at line start", "\x01MSGID: 2:280/5 1\rtext\r", "^AMSGID: 2:280/5 1\ntext\n"},
      {"0x01 inside a line is a glyph", "a\001b\r", "a\u263Ab\n"},
      {"bell and tab as glyphs", "\x07\x09\r", "\xE2\x80\xA2\xE2\x97\x8B\n"},
      {"escape never reaches the terminal", "\x1B[2J\r", "\xE2\x86\x90[2J\n"},
      {"code page 437 letters", "Gr\201\341e 3\370\r", "Gr\u00FC\u00DFe 3\u00B0\n"},
      {"box drawing and 0x7F", "\xC9\xCD\xBB\x7F\r",
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x8C\x82\n"},
      {"tear line is plain text", "x\r--- Tolvex 2.21", "x\n--- Tolvex 2.21\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::BodyText(c.body), c.shown) << c.name;
}

TEST(MsgViewerFileTest, ShowsHeaderFieldsThenTheBodyWithNulsDropped) {
  TempDir dir;
  // The explicit length of 19 keeps the NULs inside the body, since a plain literal would stop at
  // the first one. It also takes in the literal's own terminator. All of them vanish in the
  // output, so "Hi", NUL, "there" is shown as "Hithere".
  std::string path =
      dir.Write("12.MSG", MessageFile(SampleHeader(), std::string("\x01PID: x\rHi\0there\r\0", 19)));
  ViewerRun run = RunViewer({path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected = "==== " + path + "\n";
  expected +=
      "From:       J\u00FCrgen Hoffmann (1:2/3.4)\n"
      "To:         Tolvex (5:6/7.8)\n"
      "Subject:    secret\n"
      "Date:        3 Feb 97  09:05:01\n"
      "Attribute:  0x0003 Private Crash\n"
      "Other:      TimesRead 9, Cost 10, ReplyTo 11, NextReply 12\n"
      "==== body\n"
      "^APID: x\n"
      "Hithere\n";
  EXPECT_EQ(run.out, expected);
}

// The viewer only looks: a message the sysop keeps read-only is shown like any other.
TEST(MsgViewerFileTest, AReadOnlyMessageIsShown) {
  TempDir dir;
  std::string path = dir.Write("12.MSG", MessageFile(SampleHeader(), std::string("Hi\r\0", 4)));
  // Opening this file for writing would fail for a user other than root, so the test passes only
  // if reading is enough.
  testing::SetMode(path, 0444);
  ViewerRun run = RunViewer({path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("==== body\nHi\n"), std::string::npos) << run.out;
}

TEST(MsgViewerFileTest, HeaderTextsAreShownAsUtf8Glyphs) {
  TempDir dir;
  MsgHeader header;
  header.Subject.Assign("\x1B]0;owned\x07");  // a terminal title sequence from a remote system
  // In code page 437 these two bytes are a sharp s and a capital gamma, expected below as C3 9F
  // and CE 93.
  header.FromUserName.Assign("\xE1\xE2");
  std::string path = dir.Write("1.MSG", MessageFile(header, ""));
  ViewerRun run = RunViewer({path});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Subject:    \xE2\x86\x90]0;owned\xE2\x80\xA2\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("From:       \xC3\x9F\xCE\x93 (0:0/0.0)\n"), std::string::npos) << run.out;
  // With no bits set the line ends right after the number, without a trailing space.
  EXPECT_NE(run.out.find("Attribute:  0x0000\n"), std::string::npos) << run.out;
  // Searches the whole output, so a raw escape byte in a part not compared above would be found
  // too.
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos);
}

TEST(MsgViewerFileTest, UnreadableMessagesAreReportedAndTheOthersStillShown) {
  TempDir dir;
  std::string good = dir.Write("1.MSG", MessageFile(SampleHeader(), "ok\r"));
  // 189 bytes is one short of a header, and the 190 of the next file is the smallest size
  // accepted.
  std::string short_file = dir.Write("2.MSG", std::string(189, 'x'));
  std::string header_only = dir.Write("3.MSG", std::string(190, '\0'));
  std::string missing = dir.Path("4.MSG");
  ViewerRun run = RunViewer({missing, good, short_file, header_only});
  // One unreadable file is enough for status 1, even though two messages were shown.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tolvex-msg: cannot read " + missing +
                         ": No such file or directory\n"
                         "tolvex-msg: cannot read " +
                         short_file + ": only 189 bytes, shorter than a message header (190)\n");
  // The output starts with the first readable message, so the missing file before it leaves no
  // heading or blank line behind.
  EXPECT_EQ(run.out.find("==== " + good), 0u) << run.out;
  // A bare header is a message with an empty body; one blank line parts the two shown.
  EXPECT_NE(run.out.find("ok\n\n==== " + header_only + "\n"), std::string::npos) << run.out;
  // The last 10 characters are the body heading and its newline: an empty body adds nothing, and
  // no blank line follows the last message.
  EXPECT_EQ(run.out.substr(run.out.size() - 10), "==== body\n");
}

TEST(MsgViewerFileTest, AReadErrorIsReportedNotFatal) {
  // Without the hooks the rule below would have no effect, so the test stops here with a clear
  // cause.
  ASSERT_TRUE(platform::FaultHooksAvailable());
  TempDir dir;
  std::string path = dir.Write("7.MSG", MessageFile(SampleHeader(), "x\r"));
  platform::AddFaultRule({platform::FaultOp::kRead, "7.MSG", 1, EIO, false, nullptr});
  ViewerRun run = RunViewer({path});
  // The rules outlive this test's own variables, so they are cleared before the checks and cannot
  // disturb a later test.
  platform::ClearFaultRules();
  EXPECT_EQ(run.status, 1);
  // Nothing is printed for a message whose reading fails, not even its heading.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tolvex-msg: cannot read " + path + ": read failed: Input/output error\n");
}

// A netmail folder with three real messages among things that must be passed over: a folder named
// like a message, a text file, and a .MSG file whose name is not a number.
class MsgViewerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeFolder("c/fd/mail");
    dir_.MakeFolder("c/fd/mail/7.MSG");  // a folder is no message, whatever its name
    dir_.Write("c/fd/mail/notes.txt", "not a message");
    dir_.Write("c/fd/mail/abc.MSG", MessageFile(SampleHeader(), ""));
    // Written out of order and with one lower-case extension, so neither creation order nor letter
    // case can produce the expected list by chance.
    Put("10.MSG", "ten");
    Put("2.msg", "two");
    Put("1.MSG", "one");
  }

  // The subject is also the body, so a test can tell which message it sees in the list and in the
  // full view.
  void Put(const std::string& name, const char* subject) {
    MsgHeader header = SampleHeader();
    header.Subject.Assign(subject);
    dir_.Write("c/fd/mail/" + name, MessageFile(header, std::string(subject) + "\r"));
  }

  // The caller pads the number to five columns itself; the rest is the same for the three messages
  // because they share SampleHeader.
  static std::string Line(const char* number, const char* subject) {
    return std::string(number) +
           "   3 Feb 97  09:05:01  J\xC3\xBCrgen Hoffmann (1:2/3.4) -> Tolvex (5:6/7.8)"
           "  [Private Crash]  " +
           subject + "\n";
  }

  TempDir dir_;
  // Must stay below dir_: the initializer uses that folder's path, and destruction in reverse
  // order restores the variable before the folder is removed.
  ScopedEnv drive_c_{"TOLVEX_DRIVE_C", dir_.Path("c").c_str()};
};

TEST_F(MsgViewerFolderTest, ListsEveryMessageInNumberOrderByDosOrHostPath) {
  // Number order is 1, 2, 10; sorting the names as text would put 10 before 2.
  std::string expected_lines = Line("    1", "one") + Line("    2", "two") + Line("   10", "ten");
  for (const std::string& folder :
       {std::string("C:\\FD\\MAIL"), std::string("c:\\fd\\mail\\"), dir_.Path("c/fd/mail")}) {
    ViewerRun run = RunViewer({folder});
    EXPECT_EQ(run.status, 0) << run.err;
    // The folder is repeated as it was typed, while the lines stay the same for the three
    // spellings. The count of 3 proves that the other entries were left out.
    EXPECT_EQ(run.out, "Folder " + folder + ": 3 messages\n" + expected_lines) << folder;
  }
}

TEST_F(MsgViewerFolderTest, AllShowsTheListThenEachMessageWhole) {
  ViewerRun run = RunViewer({"--all", "C:\\FD\\MAIL"});
  EXPECT_EQ(run.status, 0) << run.err;
  // One blank line parts the list from the first message.
  std::size_t list_end = run.out.find("\n\n==== C:\\FD\\MAIL\\1.MSG\n");
  ASSERT_NE(list_end, std::string::npos) << run.out;
  // The file on disk is named 2.msg, but under a DOS folder its heading has the upper-case form.
  std::size_t two = run.out.find("==== C:\\FD\\MAIL\\2.MSG\n");
  std::size_t ten = run.out.find("==== C:\\FD\\MAIL\\10.MSG\n");
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(ten, std::string::npos);
  EXPECT_LT(two, ten);
  EXPECT_NE(run.out.find("==== body\ntwo\n\n==== C:\\FD\\MAIL\\10.MSG"), std::string::npos) << run.out;
  // The last 14 characters end with the body of message 10, so the highest number comes last and
  // no blank line follows it.
  EXPECT_EQ(run.out.substr(run.out.size() - 14), "==== body\nten\n");
}

TEST_F(MsgViewerFolderTest, MessagesOfAHostFolderAreNamedWithSlashes) {
  std::string folder = dir_.Path("c/fd/mail");
  ViewerRun run = RunViewer({"--all", folder});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n==== " + folder + "/10.MSG\n"), std::string::npos) << run.out;
  // A single backslash would mean that a host path had been joined in the DOS way.
  EXPECT_EQ(run.out.find('\\'), std::string::npos) << run.out;
}

TEST_F(MsgViewerFolderTest, AnUnreadableMessageKeepsItsLineAndFailsTheRun) {
  dir_.Write("c/fd/mail/5.MSG", "short");
  ViewerRun run = RunViewer({"-a", "C:\\FD\\MAIL"});
  EXPECT_EQ(run.status, 1);
  // The bad message keeps its place between 2 and 10, so the list still shows that the number is
  // taken.
  EXPECT_NE(run.out.find(Line("    2", "two") + "    5  (cannot be read)\n" + Line("   10", "ten")),
            std::string::npos)
      << run.out;
  // It gets no section of its own in the full view. The exact comparison below also shows that the
  // error is reported once, not again for the second pass.
  EXPECT_EQ(run.out.find("==== C:\\FD\\MAIL\\5.MSG"), std::string::npos);
  EXPECT_EQ(run.err,
            "tolvex-msg: cannot read C:\\FD\\MAIL\\5.MSG: only 5 bytes, shorter than a message header "
            "(190)\n");
}

TEST_F(MsgViewerFolderTest, AFolderWithoutMessagesSaysSo) {
  dir_.MakeFolder("c/empty");
  ViewerRun run = RunViewer({"C:\\EMPTY"});
  EXPECT_EQ(run.status, 0);
  // An empty folder is a normal result with status 0, and it has its own wording instead of a
  // count of zero.
  EXPECT_EQ(run.out, "Folder C:\\EMPTY: no messages\n");
}

TEST(MsgViewerUsageTest, MissingOrUnknownArgumentsGiveUsageAndStatusTwo) {
  // No arguments, an option without a path, and an unknown option. Status 2 sets these apart from
  // status 1, which means that a message could not be read.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--all"},
                           std::vector<std::string>{"--bogus", "x"}}) {
    ViewerRun run = RunViewer(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: tolvex-msg"), std::string::npos);
  }
  ViewerRun help = RunViewer({"--help"});
  EXPECT_EQ(help.status, 0);
  // Help that was asked for goes to standard output with status 0, whereas the mistakes above put
  // the usage on the error stream and leave standard output empty.
  EXPECT_EQ(help.out.find("usage: tolvex-msg"), 0u);
}

}  // namespace
}  // namespace tolvex
