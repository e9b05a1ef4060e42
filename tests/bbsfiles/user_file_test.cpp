#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bbsfiles/board_fixture.h"
#include "bbsfiles/user_file.h"
#include "platform/run_memory.h"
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
  std::vector<Bytes> Users() {
    std::vector<Bytes> users;
    const char* names[] = {"Anna Berg", "Carl Dahl", "Eva Falk"};
    for (int i = 0; i < 3; ++i) {
      Bytes user = testing::Noise(users_bbs::kSize, 200 + i);
      testing::layout::PutLengthText(user, users_bbs::kUserName, names[i]);
      PutU16(user, users_bbs::kSecurity, static_cast<std::uint16_t>(i == 2 ? 65535 : 100 * (i + 1)));
      PutU32(user, users_bbs::kPasswordCrc, 0xCADBBE3Du + static_cast<std::uint32_t>(i));
      users.push_back(user);
    }
    return users;
  }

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
  PutU32(users[1], users_bbs::kDownloadCount, 0xFFFFFFFF);
  PutU32(users[1], users_bbs::kDownloadKbA, 1000);
  PutU32(users[1], users_bbs::kDownloadKbB, 0xFFFFFFFF);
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
    std::size_t in_record = i % users_bbs::kSize;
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
  file.ReadNext();
  file.RaiseDownloadCounters(0, 1);
  file.RaiseDownloadCounters(0, 0);  // a file under 1 KB
  EXPECT_TRUE(file.Close().ok());
  Bytes on_disk = RecordOnDisk(host, 0);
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
  changed[900] ^= 0xFF;
  testing::PatchFile(host, users_bbs::kSize, changed);

  file.RaiseDownloadCounters(1, 3);
  EXPECT_TRUE(file.Close().ok());
  Bytes expected = changed;
  PutU32(expected, users_bbs::kDownloadCount, 12);
  PutU32(expected, users_bbs::kDownloadKbA, 153);
  PutU32(expected, users_bbs::kDownloadKbB, 103);
  EXPECT_EQ(RecordOnDisk(host, 1), expected);
}

// An account as a walk gave it, its name copied out of the view.
struct Account {
  std::string name;
  std::uint32_t password_crc;
  std::uint16_t security;
  bool operator==(const Account&) const = default;
};

void PrintTo(const Account& account, std::ostream* out) {
  *out << account.name << "/" << account.password_crc << "/" << account.security;
}

// The accounts a walk from the first gives, as identification reads them.
std::vector<Account> Walk(UserFile& file, std::size_t most = 100) {
  std::vector<Account> accounts;
  file.Rewind();
  while (accounts.size() < most && !file.AtEnd()) {
    UserAccount account = file.ReadNextAccount();
    accounts.push_back({std::string(account.name), account.password_crc, account.security});
  }
  return accounts;
}

std::vector<Account> AccountsOf(const std::vector<Bytes>& users, std::size_t most = 100) {
  std::vector<Account> accounts;
  for (std::size_t i = 0; i < users.size() && i < most; ++i) {
    UserRecord record;
    std::copy(users[i].begin(), users[i].end(), record.bytes.begin());
    accounts.push_back({std::string(record.UserName()), record.PasswordCrc(), record.Security()});
  }
  return accounts;
}

// The run keeps the accounts a walk read, and takes its own count writes in. A later walk
// may stand on that copy only while the file provably has not changed: another program's
// change right after the walk or right after the run's own write, in the same clock tick,
// is what the next walk sees, and so is a file put in its place.
TEST_F(UserFileTest, AWalkSeesTheAccountsAsTheyAreNowThoughACopyIsKept) {
  struct Case {
    const char* what;
    std::size_t first_walk;  // accounts the first walk reads
    bool counts;             // the run counts a delivery to Carl Dahl after it
    bool replaces;           // the change puts another file in its place: the open one stays
    std::function<void(const std::string& host, std::vector<Bytes>& users)> change;
  };
  auto level_of = [](std::size_t index, std::uint16_t level) {
    return [index, level](const std::string& host, std::vector<Bytes>& users) {
      PutU16(users[index], users_bbs::kSecurity, level);
      testing::PatchFile(host, index * users_bbs::kSize, users[index]);
    };
  };
  const Case cases[] = {
      {"unchanged", 3, false, false, [](const std::string&, std::vector<Bytes>&) {}},
      {"unchanged after a walk that stopped early", 2, false, false, [](const std::string&, std::vector<Bytes>&) {}},
      {"unchanged after a count", 3, true, false, [](const std::string&, std::vector<Bytes>&) {}},
      {"a level changed after the walk", 3, false, false, level_of(2, 7)},
      {"a level changed right after the count", 3, true, false, level_of(0, 9)},
      {"a password changed after a walk that stopped early", 2, false, false,
       [](const std::string& host, std::vector<Bytes>& users) {
         PutU32(users[2], users_bbs::kPasswordCrc, 0x12345678u);
         testing::PatchFile(host, 2 * users_bbs::kSize, users[2]);
       }},
      {"the file replaced by another after the count", 3, true, true,
       [this](const std::string& host, std::vector<Bytes>& users) {
         testing::layout::PutLengthText(users[1], users_bbs::kUserName, "Carl Dahlgren");
         std::string next = WriteC("ra/users/users.new", testing::Concat(users));
         ASSERT_EQ(std::rename(next.c_str(), host.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RunMemory memory({});
    std::vector<Bytes> users = Users();
    std::string host = WriteUsers(users);
    ::usleep(30000);  // the file's times older than the walk's, so its copy is trusted
    UserFile file;
    ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
    EXPECT_EQ(Walk(file, c.first_walk), AccountsOf(users, c.first_walk));
    if (c.counts) file.RaiseDownloadCounters(1, 2);
    const std::vector<Account> before = AccountsOf(users);
    c.change(host, users);
    platform::CountWaitAsOperation();  // the run looks again after an operation of its own
    EXPECT_EQ(Walk(file), c.replaces ? before : AccountsOf(users));
    EXPECT_TRUE(file.Close().ok());

    // Opened afresh, as the next request opens it.
    UserFile next;
    ASSERT_TRUE(next.Open("C:\\RA\\USERS").ok());
    EXPECT_EQ(Walk(next), AccountsOf(users));
    EXPECT_TRUE(next.Close().ok());
  }
}

// Where the copy stands, a walk reads nothing: a read that would fail is never made.
TEST_F(UserFileTest, AKeptWalkReadsNothingEvenAfterTheRunsOwnCount) {
  std::vector<Bytes> users = Users();
  WriteUsers(users);
  platform::RunMemory memory({});
  ::usleep(30000);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  ASSERT_EQ(Walk(file), AccountsOf(users));
  if (memory.HeldCount() == 0) GTEST_SKIP() << "nothing is kept on this file system";
  file.RaiseDownloadCounters(2, 5);
  testing::RunEnd end = testing::RunToEnd([&] {
    platform::AddFaultRule({platform::FaultOp::kRead, "USERS.BBS", 0, EIO, false, nullptr});
    _exit(Walk(file) == AccountsOf(users) ? 0 : 1);
  });
  EXPECT_EQ(end.exit_status, 0) << end.err;
  EXPECT_TRUE(file.Close().ok());
}

// The kept accounts take in the run's own write only where it leaves them as kept (a
// count); a write of the run's own that changes an account drops them, so the next walk
// reads the account as written.
TEST_F(UserFileTest, TheRunsOwnWriteOfAnAccountIsReadByTheNextWalk) {
  std::vector<Bytes> users = Users();
  WriteUsers(users);
  platform::RunMemory memory({});
  ::usleep(30000);
  UserFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\USERS").ok());
  ASSERT_EQ(Walk(file), AccountsOf(users));
  if (memory.HeldCount() == 0) GTEST_SKIP() << "nothing is kept on this file system";
  UserRecord record = file.ReadAt(1);
  record.SetSecurity(7);
  ASSERT_TRUE(file.WriteAt(1, record).ok());
  PutU16(users[1], users_bbs::kSecurity, 7);
  EXPECT_EQ(Walk(file), AccountsOf(users));
  EXPECT_TRUE(file.Close().ok());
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
  bytes.resize(users_bbs::kSize + 1015);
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
  testing::SetMode(WriteC("ro/users.bbs", Bytes(users_bbs::kSize, 0)), 0444);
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
