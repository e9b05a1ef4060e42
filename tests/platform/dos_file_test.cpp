#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/fault_hooks.h"
#include "platform/interrupts.h"
#include "platform/run_memory.h"
#include "support/temp_dir.h"

namespace tolvex::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

class DosFileTest : public ::testing::Test {
 protected:
  // Rules are set through free functions and do not belong to the fixture, so one left behind
  // could fail a file operation in a later test.
  void TearDown() override { ClearFaultRules(); }
  TempDir world_;
  // Must stay declared after world_, since members are built in order of declaration and this one
  // asks world_ for its path.
  ScopedEnv drive_c_{"TOLVEX_DRIVE_C", world_.Path("c").c_str()};
};

// The span only points into the text. A temporary passed here lives until the end of the full
// expression, which is enough for a call such as Write(Bytes("Y")) but not for keeping the span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_F(DosFileTest, RecordsAreReadWholeAndAPartRecordIsNotYetTheEnd) {
  world_.Write("c/ra/files.ra", "AAAABBBBCC");
  RecordFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\FILES.RA", 4).ok());
  std::uint8_t record[4];
  ASSERT_TRUE(file.Read(record).ok());
  EXPECT_EQ(std::string(record, record + 4), "AAAA");
  ASSERT_TRUE(file.Read(record).ok());
  EXPECT_FALSE(file.AtEnd());  // two bytes of a third record remain
  // The file has 10 bytes and two records of 4 are read, so 2 bytes are left: too few for a
  // record, which gives 100. The failure's detail names the file by its DOS path.
  IoStatus part = file.Read(record);
  EXPECT_EQ(part.dos_error(), 100);
  EXPECT_NE(part.failure().Detail().find("C:\\RA\\FILES.RA"), std::string::npos);
  // Seek counts in records, not bytes: record 1 starts at byte 4, where BBBB stands. It also shows
  // that the file is still usable after the failed read.
  ASSERT_TRUE(file.Seek(1).ok());
  ASSERT_TRUE(file.Read(record).ok());
  EXPECT_EQ(std::string(record, record + 4), "BBBB");
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(file.Close().dos_error(), 103);
}

// Right after its open, a record file tells its size and identity from the open's own
// look; once a moment has passed (an operation of the run's, a read), it looks again and
// sees what another program appended meanwhile.
TEST_F(DosFileTest, TheSizeIsLookedAtAgainOnceAMomentHasPassedSinceTheOpen) {
  struct Case {
    const char* moment;
    void (*pass)(RecordFile&);
  } cases[] = {
      {"an operation", [](RecordFile&) { CountWaitAsOperation(); }},
      {"a read", [](RecordFile& file) {
         std::uint8_t record[4];
         ASSERT_TRUE(file.Read(record).ok());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    world_.Write("c/ra/files.ra", "AAAA");
    RecordFile file;
    ASSERT_TRUE(file.Open("C:\\RA\\FILES.RA", 4).ok());
    int other = ::open(world_.Path("c/ra/files.ra").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "BBBB", 4), 4);
    ::close(other);
    EXPECT_EQ(file.SizeInBytes(), 4);  // no moment between: as the open saw it
    c.pass(file);
    EXPECT_EQ(file.SizeInBytes(), 8);
    EXPECT_EQ(file.Identity().size, 8);
    EXPECT_FALSE(file.AtEnd());
  }
}

// A record file is a regular file: a FIFO, a device or a socket under its name is refused
// at once (a FIFO with no writer would block the run for ever), a link to a regular file
// is that file.
TEST_F(DosFileTest, OnlyRegularFilesOpenAsRecordFiles) {
  world_.MakeFolder("c/ra");
  world_.Write("c/ra/real.ra", "ABCD");
  std::string folder = world_.Path("c/ra");
  ASSERT_EQ(::mkfifo((folder + "/fifo.ra").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero.ra").c_str()), 0);
  // The target is relative to the folder that holds the link, so it names the real.ra written
  // above.
  ASSERT_EQ(::symlink("real.ra", (folder + "/link.ra").c_str()), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = folder + "/sock.ra";
  // sun_path is a small fixed array and the temporary folder's path may be long. The size must be
  // strictly less, because the copy below takes the closing NUL as well.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"FIFO.RA", 5}, {"ZERO.RA", 5}, {"SOCK.RA", 5}, {"LINK.RA", 0}};
  // Both ways of opening must agree on each kind of file, so each case is tried with Open and with
  // OpenForReading.
  for (const Case& c : cases) {
    RecordFile file;
    EXPECT_EQ(file.Open(std::string("C:\\RA\\") + c.name, 1).dos_error(), c.error) << c.name;
    RecordFile reading;
    EXPECT_EQ(reading.OpenForReading(std::string("C:\\RA\\") + c.name, 1).dos_error(), c.error) << c.name;
  }
  RecordFile link;
  ASSERT_TRUE(link.Open("C:\\RA\\LINK.RA", 4).ok());
  std::uint8_t record[4];
  ASSERT_TRUE(link.Read(record).ok());
  EXPECT_EQ(std::string(record, record + 4), "ABCD");
  // Creating over an existing FIFO must be refused as well, since opening one for writing can
  // block until a reader comes.
  TextWriter list;
  EXPECT_EQ(list.Create("C:\\RA\\FIFO.RA").dos_error(), 5);
  ::close(sock);
}

TEST_F(DosFileTest, WritesReplaceARecordInPlaceAndBufferedReadsSeeThem) {
  std::string host = world_.Write("c/hdr.bin", std::string(8000, 'x'));
  RecordFile file;
  ASSERT_TRUE(file.Open("C:\\HDR.BIN", 1).ok());
  std::uint8_t byte = 0;
  ASSERT_TRUE(file.ReadByte(&byte).ok());  // fills the read buffer
  // Byte 5 may already be in the read buffer with its old value x. Reading Y back after the write
  // shows that no stale byte is handed out.
  ASSERT_TRUE(file.Seek(5).ok());
  ASSERT_TRUE(file.Write(Bytes("Y")).ok());
  ASSERT_TRUE(file.Seek(5).ok());
  ASSERT_TRUE(file.ReadByte(&byte).ok());
  EXPECT_EQ(byte, 'Y');
  // The last of the 8000 bytes has index 7999, so AtEnd must hold once it is read.
  ASSERT_TRUE(file.Seek(7999).ok());
  ASSERT_TRUE(file.ReadByte(&byte).ok());
  EXPECT_TRUE(file.AtEnd());
  ASSERT_TRUE(file.Close().ok());
  // Bytes 4 to 6 on the host: only byte 5 changed, and its neighbours are untouched.
  EXPECT_EQ(testing::ReadFileBytes(host).substr(4, 3), "xYx");
}

TEST_F(DosFileTest, OpenFailuresCarryDosNumbers) {
  std::string read_only = world_.Write("c/ra/config.ra", "c");
  testing::SetMode(read_only, 0444);
  world_.MakeFolder("c/ra/folder");
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"C:\\RA\\CONFIG.RA", 5},   // owner-write bit clear: read-only, also for root
      {"C:\\RA\\FOLDER", 5},      // a folder is not a file
      {"C:\\RA\\NONE.RA", 2},
      {"C:\\NONE\\NONE.RA", 3},
  };
  for (const Case& c : cases) {
    RecordFile file;
    EXPECT_EQ(file.Open(c.path, 1).dos_error(), c.error) << c.path;
    EXPECT_FALSE(file.IsOpen());
  }
  // The host asks only for rights on the folder when a file is unlinked, not for rights on the
  // file. The refusal of a read-only file therefore has to come from DeleteFile itself.
  EXPECT_EQ(DeleteFile("C:\\RA\\CONFIG.RA").dos_error(), 5);
  EXPECT_TRUE(testing::FileExists(read_only));
}

TEST_F(DosFileTest, AReadingOpenTakesReadOnlyFilesAndRefusesWrites) {
  std::string host = world_.Write("c/fd/mail/2.msg", "message");
  testing::SetMode(host, 0444);
  RecordFile file;
  ASSERT_TRUE(file.OpenForReading("C:\\FD\\MAIL\\2.MSG", 1).ok());
  std::uint8_t byte = 0;
  ASSERT_TRUE(file.ReadByte(&byte).ok());
  EXPECT_EQ(byte, 'm');
  EXPECT_EQ(file.Write(Bytes("x")).dos_error(), 5);
  EXPECT_EQ(testing::ReadFileBytes(host), "message");
}

TEST_F(DosFileTest, FaultHooksFailTheNamedOperation) {
  world_.Write("c/users.bbs", std::string(10, 'u'));
  // The count 2 lets the first open through and fails the second with EMFILE, which comes out as
  // DOS error 4.
  AddFaultRule({FaultOp::kOpen, "USERS.BBS", 2, EMFILE, false, nullptr});
  // The pattern is in lower case with a wildcard and still meets USERS.BBS. With no errno and the
  // partial flag set, the write is cut short instead of refused, which gives 101.
  AddFaultRule({FaultOp::kWrite, "users.*", 1, 0, true, nullptr});
  RecordFile first, second;
  ASSERT_TRUE(first.Open("C:\\USERS.BBS", 5).ok());
  EXPECT_EQ(second.Open("C:\\USERS.BBS", 5).dos_error(), 4);
  EXPECT_EQ(first.Write(Bytes("12345")).dos_error(), 101);  // stored only part of it
}

TEST_F(DosFileTest, AShortReadGetsHalfOfWhatItAsked) {
  world_.Write("c/files.ra", "AAAABBBBCCCCDDDD");
  AddFaultRule({FaultOp::kRead, "files.ra", 2, 0, true, nullptr});
  RecordFile file;
  ASSERT_TRUE(file.Open("C:\\FILES.RA", 4).ok());
  std::uint8_t block[8];
  std::size_t count = 0;
  ASSERT_TRUE(file.ReadSome(block, &count).ok());
  EXPECT_EQ(count, 8u);
  std::uint8_t record[4];
  // The first read took 8 bytes. This one asks for 4 and gets 2, the first CC, which leaves the
  // position at 10; the next record is then bytes 10 to 13, CCDD.
  EXPECT_EQ(file.Read(record).dos_error(), 100);  // a record cut short
  ASSERT_TRUE(file.Read(record).ok());             // the next read goes on after the part read
  EXPECT_EQ(std::string(record, record + 4), "CCDD");
}

// A read of every record that gets fewer bytes than the file holds fails like a record
// read that falls short, unless the file shrank meanwhile: then its end is where it ends.
TEST_F(DosFileTest, AReadOfEveryRecordThatFallsShortFailsUnlessTheFileShrank) {
  std::string host = world_.Write("c/fdb1.idx", "AAAABBBBCCCCDDDD");
  std::vector<std::uint8_t> records;
  bool part = false;
  RecordFile cut_short;
  ASSERT_TRUE(cut_short.Open("C:\\FDB1.IDX", 4).ok());
  // The file keeps its 16 bytes and only the read falls short, so this must count as a failure and
  // not as the file's end.
  AddFaultRule({FaultOp::kRead, "fdb1.idx", 1, 0, true, nullptr});
  EXPECT_EQ(cut_short.ReadAllRecords(&records, &part).dos_error(), 100);
  ClearFaultRules();

  RecordFile shrunk;
  ASSERT_TRUE(shrunk.Open("C:\\FDB1.IDX", 4).ok());
  // With errno 0 and no partial flag the rule does nothing but run the callback, which cuts the
  // file to 10 bytes during the read. That leaves two whole records of 4, and the 2 bytes over are
  // reported through part.
  AddFaultRule({FaultOp::kRead, "fdb1.idx", 1, 0, false, [&] { ASSERT_EQ(::truncate(host.c_str(), 10), 0); }});
  ASSERT_TRUE(shrunk.ReadAllRecords(&records, &part).ok());
  EXPECT_EQ(std::string(records.begin(), records.end()), "AAAABBBB");
  EXPECT_TRUE(part);
}

// The recording lists every check in order, by operation and base name, also those that
// fail and those that no rule names.
TEST_F(DosFileTest, RecordingListsEveryFileOperation) {
  world_.Write("c/users.bbs", std::string(10, 'u'));
  std::string record = world_.Path("checks.txt");
  RecordFaultChecks(record);
  AddFaultRule({FaultOp::kOpen, "USERS.BBS", 2, ENOENT, false, nullptr});
  RecordFile file, again;
  ASSERT_TRUE(file.Open("C:\\USERS.BBS", 5).ok());
  std::uint8_t bytes[5];
  ASSERT_TRUE(file.Read(bytes).ok());
  EXPECT_FALSE(again.Open("C:\\USERS.BBS", 5).ok());
  ASSERT_TRUE(file.Close().ok());
  // An empty name ends the recording; otherwise the open below would add a fifth line.
  RecordFaultChecks("");
  ASSERT_TRUE(file.Open("C:\\USERS.BBS", 5).ok());  // no longer recorded
  EXPECT_EQ(testing::ReadFileBytes(record), "open users.bbs\nread users.bbs\nopen users.bbs\nclose users.bbs\n");
}

TEST_F(DosFileTest, DeleteReportsWhatWasMissing) {
  world_.Write("c/temp0.$$$", "t");
  EXPECT_TRUE(DeleteFile("C:\\TEMP0.$$$").ok());
  // The folder is there but the name is gone, so the answer is 2; where the folder itself is
  // missing it is 3.
  EXPECT_EQ(DeleteFile("C:\\TEMP0.$$$").dos_error(), 2);
  EXPECT_EQ(DeleteFile("C:\\NOPE\\TEMP0.$$$").dos_error(), 3);
}

TEST_F(DosFileTest, TextFilesUseDosLineEndsAndStopAtControlZ) {
  world_.MakeFolder("c");
  TextWriter writer;
  ASSERT_TRUE(writer.Create("C:\\LIST.TXT", 0600).ok());
  ASSERT_TRUE(writer.WriteLine("README.TXT").ok());
  ASSERT_TRUE(writer.WriteLine("").ok());
  // The literal is split because a hex escape swallows every hex digit that follows, and b is one.
  // The length 3 is the a, the Ctrl-Z and the b.
  ASSERT_TRUE(writer.WriteLine(std::string("a\x1A" "b", 3)).ok());
  ASSERT_TRUE(writer.WriteLine("never read").ok());
  ASSERT_TRUE(writer.Close().ok());
  std::string host = world_.Path("c/LIST.TXT");
  EXPECT_EQ(testing::ReadFileBytes(host), std::string("README.TXT\r\n\r\na\x1A" "b\r\nnever read\r\n"));
  EXPECT_EQ(testing::ModeOf(host), 0600u);

  TextReader reader;
  ASSERT_TRUE(reader.Open("c:\\list.txt").ok());
  std::vector<std::string> lines;
  // The Ctrl-Z inside the third line ends the text for the reader: the line comes back as "a", and
  // neither the b nor the line after it is read, though both are on disk.
  while (!reader.AtEnd()) {
    Text255 line;
    ASSERT_TRUE(reader.ReadLine(&line).ok());
    lines.push_back(line.Str());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"README.TXT", "", "a"}));
}

TEST_F(DosFileTest, TextReaderCutsLongLinesAndSkipsTheirRest) {
  world_.Write("c/long.txt", std::string(300, 'n') + "\r\nnext\r\n");
  TextReader reader;
  ASSERT_TRUE(reader.Open("C:\\LONG.TXT").ok());
  Text255 line;
  ASSERT_TRUE(reader.ReadLine(&line).ok());
  // Of the 300 characters 255 fit in a Text255. The other 45 are dropped with the line end, so the
  // next read starts at "next" and not in the middle of the long line.
  EXPECT_EQ(line.Length(), 255u);
  ASSERT_TRUE(reader.ReadLine(&line).ok());
  EXPECT_EQ(line.View(), "next");
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(DosFileTest, CreateAppliesTheModeWhateverTheUmask) {
  world_.MakeFolder("c");
  // With a umask of 0 nothing is taken away from the mode, so 0600 can only come from the mode
  // given to Create. The umask belongs to the whole process and is put back before anything else
  // is checked.
  mode_t old = ::umask(0);
  TextWriter writer;
  ASSERT_TRUE(writer.Create("C:\\SECRET.$$$", 0600).ok());
  ::umask(old);
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(testing::ModeOf(world_.Path("c/SECRET.$$$")), 0600u);
}

// A mount namespace for this process: as root directly, else in a user namespace of its own
// that maps the caller to root.
// Writes without throwing: the caller is a forked child that must never return into the test.
bool PutFile(const std::string& file, const std::string& text, int flags = O_WRONLY) {
  // The mode matters only when the flags include O_CREAT. The default flags expect the file to
  // exist, as the ones under /proc do.
  int fd = ::open(file.c_str(), flags, 0644);
  // The text goes out in a single write, which the id maps under /proc require, and a short write
  // counts as a failure.
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  return ok;
}

bool InMountNamespaceOfOurOwn() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  // The ids must be read before the user namespace is made: inside it, until a map is written, the
  // system reports the overflow id instead of the caller's own.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // Without privileges the kernel accepts a gid_map only after setgroups has been denied, so this
  // has to come first.
  PutFile("/proc/self/setgroups", "deny");
  // Each map has the form inside, outside, count: for a caller with uid 1000 the text "0 1000 1"
  // makes that one user root inside.
  return PutFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         PutFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A copy that stands for an open must not outlive a remount read-only, which leaves times
// and modes as they were but makes the real open fail: the next request asks the file
// system. Run in a mount namespace of its own, where the system lets a test have one.
TEST_F(DosFileTest, AKeptCopyStandsForNoOpenOnAFileSystemRemountedReadOnly) {
  const std::string mount_point = world_.MakeFolder("c/ra");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!InMountNamespaceOfOurOwn() || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tolvex-test", mount_point.c_str(), "tmpfs", 0, nullptr) != 0) {
      ::_exit(77);
    }
    if (!PutFile(mount_point + "/users.bbs", std::string(1016, 'u'), O_WRONLY | O_CREAT)) ::_exit(77);
    RunMemory memory({});
    MemoryInUse in_use(memory);
    RecordFile file;
    if (!file.Open("C:\\RA\\USERS.BBS", 1016).ok()) ::_exit(3);
    const std::string host = file.HostPath();
    RunMemory::Reading reading = memory.StartReading(file.Descriptor(), host);
    memory.Keep(reading, file.Descriptor(), "test copy", std::make_shared<int>(1), sizeof(int));
    (void)file.Close();
    const bool kept_before = memory.FindFile(host, "test copy", Proof::kNow) != nullptr;
    if (::mount("none", mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(77);
    memory.BeginRequest();
    const bool kept_after = memory.FindFile(host, "test copy", Proof::kThisRequest) != nullptr;
    RecordFile plain;
    const int plain_error = plain.Open("C:\\RA\\USERS.BBS", 1016).dos_error();
    // 1: kept while writable; 2: the real open fails read-only; 4: the copy is gone.
    ::_exit((kept_before ? 1 : 0) | (plain_error != 0 ? 2 : 0) | (!kept_after ? 4 : 0));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace to be had here";
  EXPECT_EQ(WEXITSTATUS(status), 7) << "1: kept while writable, 2: real open refused, 4: the copy gone after";
}

// Adds a mail folder, held as a host path, to the drive mapping and rule clearing of DosFileTest.
// Names lists what is really in that folder, so a leftover temporary shows up as an extra name.
class PublishTest : public DosFileTest {
 protected:
  void SetUp() override { mail_ = world_.MakeFolder("c/mail"); }
  std::vector<std::string> Names() const { return testing::ListFolder(mail_); }
  std::string mail_;
};

// Nor is one seen while it is written: up to its link the file has no name at all.
TEST_F(PublishTest, StoresWholeUnderTheNameAndLeavesNoTemporary) {
  std::vector<std::string> at_link = {"not looked"};
  AddFaultRule({FaultOp::kLink, "12.MSG", 1, 0, false, [&] { at_link = Names(); }});
  PublishOutcome outcome = PublishNewFile("C:\\MAIL\\12.MSG", Bytes("message"));
  EXPECT_TRUE(at_link.empty()) << at_link.front();
  EXPECT_EQ(outcome.result, PublishResult::kStored);
  EXPECT_EQ(Names(), std::vector<std::string>{"12.MSG"});
  EXPECT_EQ(testing::ReadFileBytes(mail_ + "/12.MSG"), "message");
}

TEST_F(PublishTest, NeverReplacesANameInAnyLetterCase) {
  // A host that tells letter case apart could hold 13.msg and 13.MSG side by side, so the file
  // system alone would not report this clash.
  world_.Write("c/mail/13.msg", "theirs");
  EXPECT_EQ(PublishNewFile("C:\\MAIL\\13.MSG", Bytes("ours")).result, PublishResult::kNameTaken);
  EXPECT_EQ(testing::ReadFileBytes(mail_ + "/13.msg"), "theirs");
  EXPECT_EQ(Names(), std::vector<std::string>{"13.msg"});
}

TEST_F(PublishTest, ANameTakenJustBeforeTheLinkIsNotReplaced) {
  std::string racer = mail_ + "/14.MSG";
  // The other file appears only when the link step is reached, too late for an earlier look at the
  // folder to find it. The rule itself fails nothing, so the refusal must come from the link step.
  AddFaultRule({FaultOp::kLink, "14.MSG", 1, 0, false, [&] {
                  world_.Write("c/mail/14.MSG", "racer");
                }});
  EXPECT_EQ(PublishNewFile("C:\\MAIL\\14.MSG", Bytes("ours")).result, PublishResult::kNameTaken);
  EXPECT_EQ(testing::ReadFileBytes(racer), "racer");
  EXPECT_EQ(Names(), std::vector<std::string>{"14.MSG"});
}

TEST_F(PublishTest, FallsBackWhereTheFileSystemHasNoLinks) {
  struct Case {
    const char* name;
    bool rename_unsupported;
  } cases[] = {{"15.MSG", false}, {"16.MSG", true}};
  for (const Case& c : cases) {
    // Every link refused, as such a file system refuses them: the unnamed file's and the
    // temporary's.
    AddFaultRule({FaultOp::kLink, c.name, 0, EPERM, false, nullptr});
    if (c.rename_unsupported) AddFaultRule({FaultOp::kRename, c.name, 0, EINVAL, false, nullptr});
    std::string dos = std::string("C:\\MAIL\\") + c.name;
    EXPECT_EQ(PublishNewFile(dos, Bytes("body")).result, PublishResult::kStored) << c.name;
    EXPECT_EQ(testing::ReadFileBytes(mail_ + "/" + c.name), "body");
    // A name taken meanwhile is still refused on the fallback paths.
    world_.Write(std::string("c/mail/") + c.name + ".x", "");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"15.MSG", "15.MSG.x", "16.MSG", "16.MSG.x"}));
}

TEST_F(PublishTest, AMissingFolderIsNotCreated) {
  PublishOutcome outcome = PublishNewFile("C:\\NOWHERE\\1.MSG", Bytes("x"));
  EXPECT_EQ(outcome.result, PublishResult::kNotCreated);
  EXPECT_EQ(outcome.failure.dos_error, 3);
  // Here the folder exists and creating the file is what fails: EACCES comes out as DOS error 5,
  // against 3 for the missing folder above.
  AddFaultRule({FaultOp::kCreate, "2.MSG", 1, EACCES, false, nullptr});
  outcome = PublishNewFile("C:\\MAIL\\2.MSG", Bytes("x"));
  EXPECT_EQ(outcome.result, PublishResult::kNotCreated);
  EXPECT_EQ(outcome.failure.dos_error, 5);
  EXPECT_TRUE(Names().empty());
}

TEST_F(PublishTest, AShortWriteEndsTheRunAndLeavesNothingBehind) {
  // The statement runs in a child process, so its rule and its exit do not touch this one, but the
  // folder on disk is shared and Names below sees what the child left. In the pattern four
  // backslashes stand for one: C++ halves them, then the regular expression does.
  EXPECT_EXIT(
      {
        AddFaultRule({FaultOp::kWrite, "17.MSG", 1, 0, true, nullptr});
        (void)PublishNewFile("C:\\MAIL\\17.MSG", Bytes("a longer message body"));
      },
      ::testing::ExitedWithCode(101), "write C:\\\\MAIL\\\\17.MSG");
  EXPECT_TRUE(Names().empty());
}

TEST_F(PublishTest, AnInterruptWhileWritingLeavesNothingBehind) {
  // The handlers must be installed before the signal is raised. By default SIGTERM kills the
  // process, which would not count as an exit with code 255.
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(nullptr);
        AddFaultRule({FaultOp::kWrite, "18.MSG", 1, 0, false, [] { ::raise(SIGTERM); }});
        (void)PublishNewFile("C:\\MAIL\\18.MSG", Bytes("body"));
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(Names().empty());
}

TEST(FaultRuleTextTest, ParsesRulesAndRefusesUnknownOnes) {
  std::string problem;
  // A rule reads operation, name pattern, count and errno name, parted by colons, with semicolons
  // between rules. The refused texts below have, in turn, an unknown operation, an unknown errno
  // name and a missing field.
  EXPECT_TRUE(ParseFaultRules("write:*.MSG:2:ENOSPC;open:files.ra:1:EACCES", &problem)) << problem;
  EXPECT_FALSE(ParseFaultRules("frobnicate:x:1:EIO", &problem));
  EXPECT_FALSE(ParseFaultRules("open:x:1:EWHAT", &problem));
  EXPECT_FALSE(ParseFaultRules("open:x:1", &problem));
  // This test does not use the DosFileTest fixture, so no TearDown clears the rules for it.
  ClearFaultRules();
}

}  // namespace
}  // namespace tolvex::platform
