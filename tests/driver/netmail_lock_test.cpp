#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "driver/netmail_lock.h"
#include "platform/folder_lock.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

class NetmailLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeFolder("c/mail");
    dir_.MakeFolder("work");
    cwd_.emplace(dir_.Path("work"));
  }
  void TearDown() override { ReleaseNetmailFolderLockForTest(); }

  std::optional<int> Holder(const std::string& host_folder) const {
    std::optional<platform::FolderIdentity> folder = platform::IdentifyFolder(host_folder);
    if (!folder) return std::nullopt;
    return platform::FolderLockHolder(*folder, kNetmailLockPurpose);
  }

  TempDir dir_;
  ScopedEnv drive_c_{"TOLVEX_DRIVE_C", dir_.Path("c").c_str()};
  std::optional<ScopedCwd> cwd_;
};

TEST_F(NetmailLockTest, AMissingFolderIsNotLockedAndStopsNoRun) {
  for (const char* folder : {"C:\\NOWHERE", "C:\\MAIL\\NOWHERE", "Q:\\MAIL"}) {
    EXPECT_FALSE(LockNetmailFolder(Text255::Cut(folder))) << folder;
    EXPECT_FALSE(LockNetmailFolder(Text255::Cut(folder))) << folder;  // nothing was taken
  }
  EXPECT_FALSE(Holder(dir_.Path("c/mail")));
  EXPECT_FALSE(Holder(dir_.Path("work")));
}

// The folder is one whatever path names it: another spelling or a link meets the lock.
TEST_F(NetmailLockTest, TheFolderIsLockedUnderEveryNameItHas) {
  std::filesystem::create_directory_symlink(dir_.Path("c/mail"), dir_.Path("c/post"));
  ASSERT_FALSE(LockNetmailFolder(Text255("C:\\MAIL")));
  EXPECT_EQ(Holder(dir_.Path("c/mail")), ::getpid());
  const std::string pid = std::to_string(::getpid());
  struct Case {
    const char* folder;
    std::string host;
  } cases[] = {
      {"C:\\MAIL", dir_.Path("c/mail")},
      {"c:/mail/", dir_.Path("c/mail")},
      {"C:\\POST", dir_.Path("c/post")},
  };
  for (const Case& c : cases) {
    std::optional<std::string> in_use = LockNetmailFolder(Text255::Cut(c.folder));
    ASSERT_TRUE(in_use) << c.folder;
    EXPECT_EQ(*in_use, std::string("netmail folder ") + c.folder + " (" + c.host +
                           ") is in use by another run (PID " + pid + "): nothing done, try again later");
  }
  ReleaseNetmailFolderLockForTest();
  EXPECT_FALSE(Holder(dir_.Path("c/mail")));
  EXPECT_FALSE(LockNetmailFolder(Text255("C:\\POST")));
  EXPECT_EQ(Holder(dir_.Path("c/mail")), ::getpid());
}

// The lock is on the folder the scan lists: the store reads a short relative name such as
// "MAI" as a prefix of message names in the current folder, and an empty one as that folder.
TEST_F(NetmailLockTest, TheLockedFolderIsTheOneTheScanLists) {
  dir_.MakeFolder("work/MAI");
  struct Case {
    const char* folder;
    const char* host;  // below the temporary folder
  } cases[] = {
      {"C:\\MAIL", "c/mail"},
      {"MAI", "work"},
      {"", "work"},
      {"C:", "c"},
      {"MAIL", "work"},  // taken as MAIL\*.MSG: no such folder below work, so no lock
  };
  for (const Case& c : cases) {
    std::optional<std::string> in_use = LockNetmailFolder(Text255::Cut(c.folder));
    EXPECT_FALSE(in_use) << c.folder << ": " << in_use.value_or("");
    bool listed = std::string(c.folder) != "MAIL";
    if (listed) {
      EXPECT_EQ(Holder(dir_.Path(c.host)), ::getpid()) << c.folder;
    } else {
      EXPECT_FALSE(Holder(dir_.Path(c.host))) << c.folder;
    }
    ReleaseNetmailFolderLockForTest();
  }
  EXPECT_FALSE(Holder(dir_.Path("work/MAI")));
}

TEST(FolderInUseTextTest, NamesTheFolderBothWaysAndTheHolderWhereKnown) {
  struct Case {
    std::string dos;
    std::string host;
    int pid;
    std::string text;
  } cases[] = {
      {"C:\\FD\\MAIL", "/srv/bbs/c/fd/mail", 4321,
       "netmail folder C:\\FD\\MAIL (/srv/bbs/c/fd/mail) is in use by another run (PID 4321): "
       "nothing done, try again later"},
      {"C:\\FD\\MAIL", "/srv/bbs/c/fd/mail", 0,
       "netmail folder C:\\FD\\MAIL (/srv/bbs/c/fd/mail) is in use by another run (PID not known): "
       "nothing done, try again later"},
      // The folder comes from SETUP.FD: its control bytes reach no terminal raw.
      {"C:\\FD\x1B[2J\\MAIL", "/srv/c/fd\x1B[2J/mail", 7,
       "netmail folder C:\\FD\\x1B[2J\\MAIL (/srv/c/fd\\x1B[2J/mail) is in use by another run (PID 7): "
       "nothing done, try again later"},
      {"", ".", 7, "netmail folder (.) is in use by another run (PID 7): nothing done, try again later"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderInUseText(c.dos, c.host, c.pid), c.text) << c.dos;
}

}  // namespace
}  // namespace tolvex
