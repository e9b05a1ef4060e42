/*
 * Tests UserFile against a USERS.BBS of three accounts that the fixture builds in memory and
 * writes to the test board's disk. Most tests open the folder by its DOS path, read accounts in
 * order or raise the download counters of one by its index, then compare raw bytes on disk with
 * the bytes laid out beforehand. Tests of failures during a run put the calls in a lambda and
 * expect a runtime error: 100 when a read falls short, 101 when a write does. Open failures are
 * the exception, returned to the caller as DOS error numbers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "hostfiles/board_fixture.h"
#include "hostfiles/user_file.h"
#include "support/host_layouts.h"

namespace tolvex {
namespace {

using testing::Bytes;
namespace users_bbs = testing::layout::users_bbs;
using testing::layout::PutU16;
using testing::layout::PutU32;

// The records are laid out by the tests' own table, so a wrong record size or offset in
// the program cannot follow them.
class UserFileTest : public testing::BoardTest {
 protected:
  // Three accounts with levels 100, 200 and 65535 and password CRCs ending in 3D, 3E and 3F, so a
  // value taken from the wrong record shows.
  std::vector<Bytes> Users() {
    std::vector<Bytes> users;
    const char* names[] = {"Anna Berg", "Carl Dahl", "Eva Falk"};
    for (int i = 0; i < 3; ++i) {
      // Noise fills the bytes not set below, so a change outside the named fields is seen in a
      // byte comparison.
      Bytes user = testing::Noise(users_bbs::kSize, 200 + i);
      testing::layout::PutLengthText(user, users_bbs::kUserName, names[i]);
      // 65535 is the highest level 16 bits hold; read as a signed number it would come out as -1.
      PutU16(user, users_bbs::kSecurity, static_cast<std::uint16_t>(i == 2 ? 65535 : 100 * (i + 1)));
      PutU32(user, users_bbs::kPasswordCrc, 0xCADBBE3Du + static_cast<std::uint32_t>(i));
      users.push_back(user);
    }
    return users;
  }

  // Returns the host path, which the tests need to read or patch the file behind UserFile's back.
  std::string WriteUsers(const std::vector<Bytes>& users) {
    return WriteC("ra/users/users.bbs", testing::Concat(users));
  }

  // The file's record at index, as bytes.
  Bytes RecordOnDisk(const std::string& host, std::size_t index) {
    return testing::layout::Slice(testing::ReadFileBytes(host), index * users_bbs::kSize, users_bbs::kSize);
  }
};

Bytes BytesOf(const UserRecord& record) { return Bytes(record.bytes.begin(), record.bytes.end()); }

TEST_F(UserFileTest, ReadsEveryAccountInFileOrder) {
  std::vector<Bytes> users = Users();
  WriteUsers(users);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  std::vector<UserRecord> read;
  // The bound of three ends the loop even if AtEnd never turns true; stopping too early is caught
  // by the size check.
  for (int i = 0; i < 3 && !file.AtEnd(); ++i) read.push_back(file.ReadNext());
  EXPECT_TRUE(file.AtEnd());
  ASSERT_EQ(read.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(BytesOf(read[i]), users[i]) << i;
  EXPECT_EQ(read[1].UserName(), "Carl Dahl");
  EXPECT_EQ(read[2].Security(), 65535);
  EXPECT_EQ(read[2].PasswordCrc(), 0xCADBBE3Fu);
  EXPECT_TRUE(file.Close().ok());
}

TEST_F(UserFileTest, RaisingCountersChangesOnlyThemInOnlyThatRecord) {
  std::vector<Bytes> users = Users();
  // Both 0xFFFFFFFF counters must wrap as 32-bit values: the count plus 1 gives 0, and KbB plus
  // 1464 gives 1463. KbA shows the plain sum, 1000 + 1464 = 2464.
  PutU32(users[1], users_bbs::kDownloadCount, 0xFFFFFFFF);
  PutU32(users[1], users_bbs::kDownloadKbA, 1000);
  PutU32(users[1], users_bbs::kDownloadKbB, 0xFFFFFFFF);
  std::string host = WriteUsers(users);
  std::string before = testing::ReadFileBytes(host);

  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  // Nothing was read before this call, so the record must be found from its index alone, counted
  // from 0.
  UserRecord written = file.RaiseDownloadCounters(1, 1464);
  EXPECT_TRUE(file.Close().ok());

  EXPECT_EQ(written.DownloadCount(), 0u);
  EXPECT_EQ(written.DownloadKbA(), 2464u);
  EXPECT_EQ(written.DownloadKbB(), 1463u);
  std::string after = testing::ReadFileBytes(host);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    std::size_t in_record = i % users_bbs::kSize;
    // Only record 1 is excused: the same offsets in records 0 and 2 are still compared.
    bool counter = i / users_bbs::kSize == 1 &&
                   ((in_record >= users_bbs::kDownloadCount && in_record < users_bbs::kDownloadCount + 4) ||
                    (in_record >= users_bbs::kDownloadKbA && in_record < users_bbs::kDownloadKbB + 4));
    if (!counter) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(RecordOnDisk(host, 1), BytesOf(written));
}

TEST_F(UserFileTest, TwoDeliveriesCountTwiceInTheSameRecord) {
  std::vector<Bytes> users = Users();
  PutU32(users[0], users_bbs::kDownloadCount, 5);
  PutU32(users[0], users_bbs::kDownloadKbA, 0);
  PutU32(users[0], users_bbs::kDownloadKbB, 7);
  std::string host = WriteUsers(users);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  // Leaves the file position at record 1, so each count below has to go back to record 0.
  file.ReadNext();
  file.RaiseDownloadCounters(0, 1);
  file.RaiseDownloadCounters(0, 0);  // a file under 1 KB
  EXPECT_TRUE(file.Close().ok());
  Bytes on_disk = RecordOnDisk(host, 0);
  // The second delivery adds 0 KB but still counts as a download: 5 + 1 + 1 = 7, while KbB is 7 +
  // 1 + 0 = 8.
  EXPECT_EQ(testing::layout::GetU32(on_disk, users_bbs::kDownloadCount), 7u);
  EXPECT_EQ(testing::layout::GetU32(on_disk, users_bbs::kDownloadKbA), 1u);
  EXPECT_EQ(testing::layout::GetU32(on_disk, users_bbs::kDownloadKbB), 8u);
}

// The account is read again right before it is counted, so what the BBS wrote to it
// while the request was answered (here a new level, a download and a byte it alone
// knows) stays.
TEST_F(UserFileTest, AChangeTheBbsMadeAfterIdentificationSurvivesTheCount) {
  std::vector<Bytes> users = Users();
  PutU32(users[1], users_bbs::kDownloadCount, 10);
  PutU32(users[1], users_bbs::kDownloadKbA, 100);
  PutU32(users[1], users_bbs::kDownloadKbB, 100);
  std::string host = WriteUsers(users);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  file.ReadNext();
  file.ReadNext();  // as identification leaves it: just read

  Bytes changed = users[1];
  PutU16(changed, users_bbs::kSecurity, 250);
  PutU32(changed, users_bbs::kDownloadCount, 11);
  PutU32(changed, users_bbs::kDownloadKbA, 150);
  // Flipping every bit makes the byte differ whatever the noise put there.
  changed[900] ^= 0xFF;
  // Offset kSize is the start of record 1; the file is still open in UserFile while this is
  // written.
  testing::PatchFile(host, users_bbs::kSize, changed);

  file.RaiseDownloadCounters(1, 3);
  EXPECT_TRUE(file.Close().ok());
  // Counted from the patched record: 11 + 1, 150 + 3 and 100 + 3. Counting from the copy read
  // earlier would give 11 downloads and 103 KB in KbA, and put level 200 back.
  Bytes expected = changed;
  PutU32(expected, users_bbs::kDownloadCount, 12);
  PutU32(expected, users_bbs::kDownloadKbA, 153);
  PutU32(expected, users_bbs::kDownloadKbB, 103);
  EXPECT_EQ(RecordOnDisk(host, 1), expected);
}

TEST_F(UserFileTest, AnEmptyFileIsAtItsEndAndIsNeverWritten) {
  std::string host = WriteC("ra/users/USERS.BBS", Bytes{});
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  EXPECT_TRUE(file.AtEnd());
  EXPECT_TRUE(file.Close().ok());
  EXPECT_EQ(testing::ReadFileBytes(host), "");
}

TEST_F(UserFileTest, APartRecordIsReachedAndEndsTheRunWith100) {
  Bytes bytes = testing::Concat(Users());
  // Keeps one whole record and 1015 bytes of the second, so the first read succeeds and the second
  // falls short.
  bytes.resize(users_bbs::kSize + 1015);
  WriteC("ra/users/users.bbs", bytes);
  testing::ExpectRuntimeError(100, [] {
    UserFile file;
    file.Open("C:\\RA\\USERS").OrFail();
    file.ReadNext();
    // Status 0 is not the expected 100, so taking the part record for the end fails the test.
    if (file.AtEnd()) _exit(0);  // 1015 bytes are not yet the end
    file.ReadNext();
  }, "read C:\\RA\\USERS\\USERS.BBS");
}

TEST_F(UserFileTest, CountingAnAccountBeyondTheFileEndsTheRunWith100) {
  WriteUsers(Users());
  testing::ExpectRuntimeError(100, [] {
    UserFile file;
    file.Open("C:\\RA\\USERS").OrFail();
    // The indexes in the file are 0 to 2, so 3 is the first beyond it. The read before the count
    // fails with 100, and no fourth record is added.
    file.RaiseDownloadCounters(3, 1);
  }, "USERS.BBS");
}

TEST_F(UserFileTest, AShortWriteEndsTheRunWith101) {
  WriteUsers(Users());
  testing::ExpectRuntimeError(101, [] {
    // Added once the accounts are on disk and before Open. The rule is for writes only, so the
    // read before the count still succeeds and the error is 101, not 100.
    platform::AddFaultRule({platform::FaultOp::kWrite, "USERS.BBS", 1, 0, true, nullptr});
    UserFile file;
    file.Open("C:\\RA\\USERS").OrFail();
    file.RaiseDownloadCounters(0, 1);
  }, "write C:\\RA\\USERS\\USERS.BBS");
}

TEST_F(UserFileTest, OpenFailuresComeBackToTheCaller) {
  // The file holds one whole record, so its read-only mode is what Open refuses.
  testing::SetMode(WriteC("ro/users.bbs", Bytes(users_bbs::kSize, 0)), 0444);
  // The placeholder makes the folder exist without a USERS.BBS, which separates error 2 (file not
  // found) from error 3 (path not found).
  WriteC("empty/.keep", Bytes{});
  struct Case {
    const char* folder;
    int error;
  } cases[] = {{"C:\\RO", 5}, {"C:\\EMPTY", 2}, {"C:\\MISSING\\USERS", 3}};
  for (const Case& c : cases) {
    UserFile file;
    EXPECT_EQ(file.Open(Text255::Cut(c.folder)).dos_error(), c.error) << c.folder;
  }
}

}  // namespace
}  // namespace tolvex
