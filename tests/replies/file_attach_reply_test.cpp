/*
 * Checks the netmail message that answers a file request by attaching the file: its bytes,
 * subject, quoted description and progress line, and the failures that end the run. Tests put
 * description text on a temporary drive C:, call the writer, then read the message back and
 * compare it with expected bytes. A stored reply is expected as 2.MSG, so a loop must delete it or
 * start on a new disk between cases. Failures run in a child process, whose exit code and stderr
 * are checked.
 */
#include "replies/file_attach_reply.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "console/status_console.h"
#include "bbsfiles/area_record.h"
#include "replies/reply_addresses.h"
#include "reply_fixture.h"

namespace tolvex {
namespace {

using namespace std::string_literals;  // descriptions hold NULs

const std::string kBodyStart = "Thank you for using Tolvex!\r\rDescription of your requested file:\r\r";
const std::string kBodyEnd = "\r\r--- Tolvex 2.21";

class FileAttachReplyTest : public BoardTest {
 protected:
  FileAttachReplyTest() { area_.SetAreaPath("C:\\FILES\\UTIL"); }

  void WriteDescriptions(std::string_view bytes) const {
    world_.Write("c/ra/fdb/txt/FDB3.TXT", bytes);
  }
  // Writes the reply for name found in area 3, between two readings of the clock.
  void Reply(const Text255& name, std::int32_t offset, const MsgHeader& request = PointRequest()) {
    ReplyTo(target_, name, offset, request);
  }
  void ReplyTo(const ReplyTarget& target, const Text255& name, std::int32_t offset,
               const MsgHeader& request = PointRequest()) {
    // Open and Close must enclose the write: should the clock pass from one second to the next
    // meanwhile, the stamp may equal either reading, and Holds accepts both.
    window_.Open();
    WriteFileAttachReply(name, area_, request, target, file_base_folder_, "3", offset);
    window_.Close();
  }
  // Replies for a Linux tosser and mailer.
  ReplyTarget LinuxMailerTarget() {
    ReplyTarget target = target_;
    target.LinuxMailer = LinuxMailerReplies{AddressesOfRequest(PointRequest(), {}), "", &serials_};
    return target;
  }
  // The one stored reply, its stamp checked against the clock.
  std::string StoredReply() const {
    // The mail folder starts empty and the first reply takes number 2. The loops that call this
    // unlink the file after each case, so that the next case starts from an empty folder too.
    EXPECT_EQ(MailNames(), std::vector<std::string>{"2.MSG"});
    std::string file = Mail("2.MSG");
    EXPECT_TRUE(window_.Holds(StoredStamp(file))) << "stamp \"" << StoredStamp(file) << "\"";
    return file;
  }

  AreaRecord area_;
  StampWindow window_;
  MsgIdSerials serials_{0x0BADCAFE};
};

TEST_F(FileAttachReplyTest, StoresTheWholeReply) {
  WriteDescriptions("Other file\0A handy packer\0"s);
  MsgHeader request = PointRequest();
  request.FromUserName = "Bartholomew P. Fitzgerald-Worthings";  // 35 characters
  ASSERT_EQ(request.FromUserName.Length(), 35u);
  // "Other file" takes 10 bytes and its NUL one more, so the second description starts at offset
  // 11.
  Reply("pkz204g.exe", 11, request);

  std::string file = StoredReply();
  EXPECT_EQ(file, ExpectedMessageFile("Tolvex 2.21", "Bartholomew P. Fitzgerald-Worthings",
                                      "C:\\FILES\\UTIL\\pkz204g.exe", StoredStamp(file),
                                      PointReplyWords(0x0310),
                                      kBodyStart + "A handy packer" + kBodyEnd));
  // 190 is the header: text fields of 36 + 36 + 72 + 20 = 164 bytes and 13 words of 2 bytes. Then
  // come the body, with 14 characters of description, and one closing NUL.
  EXPECT_EQ(file.size(), 190 + kBodyStart.size() + 14 + kBodyEnd.size() + 1);
  EXPECT_EQ(StoredBody(file).find('\n'), std::string::npos);
}

struct DescriptionCase {
  const char* what;
  std::string txt;
  std::int32_t offset;
  std::string description;
};

TEST_F(FileAttachReplyTest, QuotesTheDescriptionUpToItsNul) {
  // The letters run through the alphabet, so that a cut taken from the wrong place differs from
  // the expected first 255.
  const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  }();
  // A description counts only if a NUL ends it: text that runs to the end of the file gives an
  // empty one, while 300 characters with a NUL after them give the first 255. Offsets outside the
  // file also give an empty one; "Text" and its NUL are 5 bytes, so offset 5 is already past the
  // last.
  const DescriptionCase cases[] = {
      {"at an offset", "Other file\0A handy packer\0Third\0"s, 11, "A handy packer"},
      {"NUL at the offset", "\0Not this\0"s, 0, ""},
      {"no NUL before the end", "First\0Runs to the end"s, 6, ""},
      {"255 characters", std::string(255, 'd') + "\0"s, 0, std::string(255, 'd')},
      {"300 characters", long_text + "\0After\0"s, 0, long_text.substr(0, 255)},
      {"300 characters, no NUL", long_text, 0, ""},
      {"negative offset", "Text\0"s, -1, ""},
      {"most negative offset", "Text\0"s, INT32_MIN, ""},
      {"offset at the end", "Text\0"s, 5, ""},
      {"offset past the end", "Text\0"s, 1000, ""},
      {"bytes unchanged", "Line one\r\nline two\x1A\xFE\x01\0"s, 0, "Line one\r\nline two\x1A\xFE\x01"},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    world_.Write("c/ra/fdb/txt/FDB3.TXT", c.txt);
    Reply("FILE.ZIP", c.offset);
    EXPECT_EQ(StoredBody(StoredReply()), kBodyStart + c.description + kBodyEnd + "\0"s);
    ::unlink((mail_ + "/2.MSG").c_str());
  }
}

struct SubjectCase {
  std::string area_path;
  std::string name;
  std::string subject;
};

TEST_F(FileAttachReplyTest, SubjectIsThePathAndTheNameAsWritten) {
  // 60 characters, a backslash and 20 letters make 81, cut to 71. With path_80 the cut falls
  // inside the path, so nothing of the name is left.
  const std::string path_60 = "C:\\" + std::string(57, 'p');
  const std::string path_80 = "C:\\" + std::string(77, 'q');
  const SubjectCase cases[] = {
      {"C:\\FILES\\UTIL", "pkz204g.exe", "C:\\FILES\\UTIL\\pkz204g.exe"},
      {"C:\\FILES\\UTIL\\", "PKZ204G.EXE", "C:\\FILES\\UTIL\\\\PKZ204G.EXE"},
      {"c:/files/util", "Mixed Case.Zip", "c:/files/util\\Mixed Case.Zip"},
      {path_60, "ABCDEFGHIJKLMNOPQRST", (path_60 + "\\ABCDEFGHIJKLMNOPQRST").substr(0, 71)},
      {path_80, "FILE.ZIP", path_80.substr(0, 71)},
  };
  WriteDescriptions("\0"s);
  for (const SubjectCase& c : cases) {
    SCOPED_TRACE(c.area_path + " + " + c.name);
    area_.SetAreaPath(c.area_path);
    Reply(Text255::Cut(c.name), 0);
    std::string file = StoredReply();
    EXPECT_EQ(file.substr(72, 72), TextFieldBytes(c.subject, 72));
    ::unlink((mail_ + "/2.MSG").c_str());
  }
}

// A Linux mailer opens the subject as a host path, so it must name the file as it is on
// disk; where it cannot, the DOS path stays and the sysop is told which file and why.
struct HostSubjectCase {
  const char* what;
  std::string area_path;
  std::string name;
  std::string on_disk;   // below drive C:'s folder; empty: no file
  bool host_subject;     // the subject is the file's host path
  std::string warning;   // part of the stderr line, empty when none
};

TEST_F(FileAttachReplyTest, ForALinuxMailerTheSubjectIsTheFilesHostPath) {
  // The DOS path has 3 + 40 + 1 + 11 = 55 characters and fits the subject. The host path has 54
  // after the temporary folder's own path, which must be long enough to push the whole over 71.
  const std::string deep = std::string(40, 'd');
  const HostSubjectCase cases[] = {
      {"found as spelled", "C:\\FILES\\UTIL", "PKZ204G.EXE", "files/util/PKZ204G.EXE", true, ""},
      {"found in the case it has on disk", "C:\\FILES\\UTIL", "PKZ204G.EXE", "Files/util/pkz204g.exe", true, ""},
      {"no such file", "C:\\FILES\\UTIL", "GONE.ZIP", "", false,
       "tolvex: file-attach reply to Joe Bloggs: C:\\FILES\\UTIL\\GONE.ZIP: no such file on this system ("},
      {"a folder of that name", "C:\\FILES\\UTIL", "SUB", "files/util/sub/", false,
       "C:\\FILES\\UTIL\\SUB: no such file on this system ("},
      {"a drive with no mapping", "D:\\FILES", "PKZ204G.EXE", "", false,
       "D:\\FILES\\PKZ204G.EXE: no such file on this system (: drive D: is not mapped"},
      {"a host path longer than the subject", "C:\\" + deep, "PKZ204G.EXE", deep + "/PKZ204G.EXE", false,
       "characters, more than the subject's 71; its subject keeps the DOS path"},
  };
  WriteDescriptions("\0"s);
  for (const HostSubjectCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir disk;
    // Overrides the fixture's mapping of C: with this case's own disk. No D: is set here, which
    // the unmapped drive case relies on.
    testing::ScopedEnv drive_c("TOLVEX_DRIVE_C", disk.Path("c").c_str());
    disk.MakeFolder("c/fd/mail");
    disk.Write("c/ra/fdb/txt/FDB3.TXT", "\0"s);
    if (!c.on_disk.empty()) {
      // A closing slash asks for a folder, to show that a folder named like the file does not
      // count as the file.
      if (c.on_disk.back() == '/') {
        disk.MakeFolder("c/" + c.on_disk);
      } else {
        disk.Write("c/" + c.on_disk, "the file");
      }
    }
    area_.SetAreaPath(Text255::Cut(c.area_path));
    ::testing::internal::CaptureStderr();
    ReplyTo(LinuxMailerTarget(), Text255::Cut(c.name), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> names = testing::ListFolder(disk.Path("c/fd/mail"));
    // The reply is stored even when no file is found; the warning and the DOS subject tell of it.
    // StoredReply cannot be used, as it reads the fixture's disk.
    ASSERT_EQ(names, std::vector<std::string>{"2.MSG"});
    const std::string file = testing::ReadFileBytes(disk.Path("c/fd/mail/2.MSG"));
    const std::string dos_path = c.area_path + "\\" + c.name;
    const std::string subject = c.host_subject ? disk.Path("c/" + c.on_disk) : dos_path.substr(0, 71);
    EXPECT_EQ(file.substr(72, 72), TextFieldBytes(subject, 72));
    if (c.warning.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
  }
}

TEST_F(FileAttachReplyTest, ForALinuxMailerTheRequestersNameIsEscapedInTheWarning) {
  WriteDescriptions("\0"s);
  MsgHeader request = PointRequest();
  // Escape followed by [2J clears a terminal's screen, so the name must reach stderr with that
  // byte as the visible text \x1B.
  request.FromUserName = "Evil\x1B[2J";
  ::testing::internal::CaptureStderr();
  ReplyTo(LinuxMailerTarget(), "GONE.ZIP", 0, request);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find('\x1B'), std::string::npos) << err;
  EXPECT_NE(err.find("reply to Evil\\x1B[2J:"), std::string::npos) << err;
}

TEST_F(FileAttachReplyTest, ShowsItsProgressLine) {
  WriteDescriptions("\0"s);
  Reply("FILE.ZIP", 0);
  const std::string line = " \xFE Writing FileAttach Message to Joe Bloggs ... Done!";
  EXPECT_EQ(ScreenRowText(kStatusLine), line);
  EXPECT_EQ(ScreenAt(1, kStatusLine).colour, 12);
  EXPECT_EQ(ScreenAt(static_cast<int>(line.size()), kStatusLine).colour, 12);
}

TEST_F(FileAttachReplyTest, AMissingDescriptionFileEndsTheRun) {
  // The pattern has the row end right after the three dots, so Done! must not be shown yet. The
  // child works on the same disk, so the check after it would find a message the child had stored.
  EXPECT_EXIT(
      {
        ReportStatusRowOnFailure();
        Reply("FILE.ZIP", 0);
      },
      ::testing::ExitedWithCode(2),
      "status row <.*Writing FileAttach Message to Joe Bloggs \\.\\.\\.>.*" + RuntimeErrorPattern(2) +
          ".*tolvex: open C:\\\\RA\\\\FDB\\\\TXT\\\\FDB3\\.TXT");
  EXPECT_TRUE(MailNames().empty());
}

TEST_F(FileAttachReplyTest, AReadOnlyDescriptionFileEndsTheRun) {
  WriteDescriptions("Text\0"s);
  // Reading alone would be possible here, but the run must still end, with error 5 instead of 2.
  testing::SetMode(txt_ + "/FDB3.TXT", 0444);
  EXPECT_EXIT(
      {
        ReportStatusRowOnFailure();
        Reply("FILE.ZIP", 0);
      },
      ::testing::ExitedWithCode(5),
      "status row <.*Writing FileAttach Message to Joe Bloggs \\.\\.\\.>.*" + RuntimeErrorPattern(5) +
          ".*tolvex: open C:\\\\RA\\\\FDB\\\\TXT\\\\FDB3\\.TXT");
  EXPECT_TRUE(MailNames().empty());
}

TEST_F(FileAttachReplyTest, AReplyThatCannotBeCreatedEndsTheRunBeforeDone) {
  WriteDescriptions("Text\0"s);
  // This folder is not made. That is met only when 2.MSG is created: the number is still chosen,
  // and the run ends with error 3 before Done! is shown.
  const Text255 missing = "C:\\FD\\GONE";
  EXPECT_EXIT(
      {
        ReportStatusRowOnFailure();
        WriteFileAttachReply("pkz204g.exe", area_, PointRequest(), TargetIn(missing), file_base_folder_, "3", 0);
      },
      ::testing::ExitedWithCode(3),
      "status row <.*Writing FileAttach Message to Joe Bloggs \\.\\.\\.>.*" + RuntimeErrorPattern(3) +
          ".*tolvex: cannot store reply \"C:\\\\FILES\\\\UTIL\\\\pkz204g\\.exe\" to Joe Bloggs as "
          "message 2: create C:\\\\FD\\\\GONE\\\\2\\.MSG");
}

}  // namespace
}  // namespace tolvex
