#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "hostfiles/board_fixture.h"
#include "hostfiles/user_file.h"

namespace tolvex {
namespace {

using testing::Bytes;
using testing::NoiseRecord;

class UserFileTest : public testing::BoardTest {
 protected:
  std::vector<UserRecord> Users() {
    std::vector<UserRecord> users;
    const char* names[] = {"Anna Berg", "Carl Dahl", "Eva Falk"};
    for (int i = 0; i < 3; ++i) {
      UserRecord user = NoiseRecord<UserRecord>(200 + i);
      user.SetUserName(names[i]);
      user.SetSecurity(static_cast<std::uint16_t>(i == 2 ? 65535 : 100 * (i + 1)));
      user.SetPasswordCrc(0xCADBBE3Du + static_cast<std::uint32_t>(i));
      users.push_back(user);
    }
    return users;
  }

  std::string WriteUsers(const std::vector<UserRecord>& users) {
    return WriteC("ra/users/users.bbs", testing::Concat(users));
  }

  // The file's record at index, as bytes.
  Bytes RecordOnDisk(const std::string& host, std::size_t index) {
    std::string all = testing::ReadFileBytes(host);
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(index * UserRecord::kSize),
                 all.begin() + static_cast<std::ptrdiff_t>((index + 1) * UserRecord::kSize));
  }
};

TEST_F(UserFileTest, ReadsEveryAccountInFileOrder) {
  std::vector<UserRecord> users = Users();
  WriteUsers(users);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  std::vector<UserRecord> read;
  while (!file.AtEnd()) read.push_back(file.ReadNext());
  ASSERT_EQ(read.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(read[i].bytes, users[i].bytes) << i;
  EXPECT_EQ(read[1].UserName(), "Carl Dahl");
  EXPECT_EQ(read[2].Security(), 65535);
  EXPECT_EQ(read[2].PasswordCrc(), 0xCADBBE3Fu);
  EXPECT_TRUE(file.Close().ok());
}

TEST_F(UserFileTest, RaisingCountersChangesOnlyThemInOnlyThatRecord) {
  std::vector<UserRecord> users = Users();
  users[1].SetDownloadCount(0xFFFFFFFF);
  users[1].SetDownloadKbA(1000);
  users[1].SetDownloadKbB(0xFFFFFFFF);
  std::string host = WriteUsers(users);
  std::string before = testing::ReadFileBytes(host);

  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  UserRecord written = file.RaiseDownloadCounters(1, 1464);
  EXPECT_TRUE(file.Close().ok());

  EXPECT_EQ(written.DownloadCount(), 0u);
  EXPECT_EQ(written.DownloadKbA(), 2464u);
  EXPECT_EQ(written.DownloadKbB(), 1463u);
  std::string after = testing::ReadFileBytes(host);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    std::size_t in_record = i % UserRecord::kSize;
    bool counter = i / UserRecord::kSize == 1 &&
                   ((in_record >= 464 && in_record < 468) || (in_record >= 472 && in_record < 480));
    if (!counter) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(RecordOnDisk(host, 1), Bytes(written.bytes.begin(), written.bytes.end()));
}

TEST_F(UserFileTest, TwoDeliveriesCountTwiceInTheSameRecord) {
  std::vector<UserRecord> users = Users();
  users[0].SetDownloadCount(5);
  users[0].SetDownloadKbA(0);
  users[0].SetDownloadKbB(7);
  std::string host = WriteUsers(users);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  file.ReadNext();
  file.RaiseDownloadCounters(0, 1);
  file.RaiseDownloadCounters(0, 0);  // a file under 1 KB
  EXPECT_TRUE(file.Close().ok());
  UserRecord on_disk;
  Bytes bytes = RecordOnDisk(host, 0);
  std::copy(bytes.begin(), bytes.end(), on_disk.bytes.begin());
  EXPECT_EQ(on_disk.DownloadCount(), 7u);
  EXPECT_EQ(on_disk.DownloadKbA(), 1u);
  EXPECT_EQ(on_disk.DownloadKbB(), 8u);
}

// The account is read again right before it is counted, so what the BBS wrote to it
// while the request was answered (here a new level, a download and a byte it alone
// knows) stays.
TEST_F(UserFileTest, AChangeTheBbsMadeAfterIdentificationSurvivesTheCount) {
  std::vector<UserRecord> users = Users();
  users[1].SetDownloadCount(10);
  users[1].SetDownloadKbA(100);
  users[1].SetDownloadKbB(100);
  std::string host = WriteUsers(users);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  file.ReadNext();
  UserRecord identified = file.ReadNext();  // as identification leaves it: just read

  UserRecord changed = identified;
  changed.SetSecurity(250);
  changed.SetDownloadCount(11);
  changed.SetDownloadKbA(150);
  changed.bytes[900] ^= 0xFF;
  testing::PatchFile(host, UserRecord::kSize, Bytes(changed.bytes.begin(), changed.bytes.end()));

  file.RaiseDownloadCounters(1, 3);
  EXPECT_TRUE(file.Close().ok());
  UserRecord expected = changed;
  expected.SetDownloadCount(12);
  expected.SetDownloadKbA(153);
  expected.SetDownloadKbB(103);
  EXPECT_EQ(RecordOnDisk(host, 1), Bytes(expected.bytes.begin(), expected.bytes.end()));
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
  bytes.resize(UserRecord::kSize + 1015);
  WriteC("ra/users/users.bbs", bytes);
  testing::ExpectRuntimeError(100, [] {
    UserFile file;
    file.Open("C:\\RA\\USERS").OrFail();
    file.ReadNext();
    if (file.AtEnd()) _exit(0);  // 1015 bytes are not yet the end
    file.ReadNext();
  }, "read C:\\RA\\USERS\\USERS.BBS");
}

TEST_F(UserFileTest, CountingAnAccountBeyondTheFileEndsTheRunWith100) {
  WriteUsers(Users());
  testing::ExpectRuntimeError(100, [] {
    UserFile file;
    file.Open("C:\\RA\\USERS").OrFail();
    file.RaiseDownloadCounters(3, 1);
  }, "USERS.BBS");
}

TEST_F(UserFileTest, AShortWriteEndsTheRunWith101) {
  WriteUsers(Users());
  testing::ExpectRuntimeError(101, [] {
    platform::AddFaultRule({platform::FaultOp::kWrite, "USERS.BBS", 1, 0, true, nullptr});
    UserFile file;
    file.Open("C:\\RA\\USERS").OrFail();
    file.RaiseDownloadCounters(0, 1);
  }, "write C:\\RA\\USERS\\USERS.BBS");
}

TEST_F(UserFileTest, OpenFailuresComeBackToTheCaller) {
  testing::SetMode(WriteC("ro/users.bbs", Bytes(UserRecord::kSize, 0)), 0444);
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
