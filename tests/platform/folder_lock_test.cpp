#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/folder_lock.h"
#include "support/temp_dir.h"

namespace tolvex::platform {
namespace {

using Outcome = FolderLockAttempt::Outcome;

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<FolderIdentity> mail = IdentifyFolder(world_.MakeFolder("mail"));
    std::optional<FolderIdentity> other = IdentifyFolder(world_.MakeFolder("other"));
    ASSERT_TRUE(mail && other);
    mail_ = *mail;
    other_ = *other;
  }
  testing::TempDir world_;
  FolderIdentity mail_, other_;
};

TEST_F(FolderLockTest, AFolderIsKnownByDeviceAndInodeWhateverItsName) {
  std::filesystem::create_directory_symlink(world_.Path("mail"), world_.Path("link"));
  std::optional<FolderIdentity> through_link = IdentifyFolder(world_.Path("link"));
  ASSERT_TRUE(through_link);
  EXPECT_EQ(through_link->device, mail_.device);
  EXPECT_EQ(through_link->inode, mail_.inode);
  EXPECT_NE(other_.inode, mail_.inode);
  EXPECT_FALSE(IdentifyFolder(world_.Path("missing")));
}

// A second taker, here the same process, learns who holds it; the lock goes with its object.
TEST_F(FolderLockTest, OneHolderAtATimeUntilTheLockGoes) {
  EXPECT_FALSE(FolderLockHolder(mail_, "netmail"));
  {
    FolderLockAttempt first = TakeFolderLock(mail_, "netmail");
    ASSERT_EQ(first.outcome, Outcome::kTaken) << first.reason;
    EXPECT_TRUE(first.lock.held());
    FolderLockAttempt second = TakeFolderLock(mail_, "netmail");
    EXPECT_EQ(second.outcome, Outcome::kInUse);
    EXPECT_FALSE(second.lock.held());
    EXPECT_EQ(second.holder_pid, ::getpid());
    EXPECT_EQ(FolderLockHolder(mail_, "netmail"), ::getpid());
    // Other folders and other purposes are other locks.
    FolderLockAttempt elsewhere = TakeFolderLock(other_, "netmail");
    EXPECT_EQ(elsewhere.outcome, Outcome::kTaken) << elsewhere.reason;
    FolderLockAttempt other_purpose = TakeFolderLock(mail_, "outbound");
    EXPECT_EQ(other_purpose.outcome, Outcome::kTaken) << other_purpose.reason;

    FolderLock moved = std::move(first.lock);
    EXPECT_FALSE(first.lock.held());
    EXPECT_EQ(TakeFolderLock(mail_, "netmail").outcome, Outcome::kInUse);  // still held, by `moved`
    moved.Release();
    EXPECT_FALSE(FolderLockHolder(mail_, "netmail"));
    FolderLockAttempt again = TakeFolderLock(mail_, "netmail");
    EXPECT_EQ(again.outcome, Outcome::kTaken) << again.reason;
  }
  EXPECT_FALSE(FolderLockHolder(mail_, "netmail"));  // released with the attempt that held it
  EXPECT_EQ(TakeFolderLock(mail_, "netmail").outcome, Outcome::kTaken);
}

// Reads one byte within two seconds; false on a timeout or an end.
bool ReadByte(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char byte;
  return ::poll(&ready, 1, 2000) == 1 && ::read(fd, &byte, 1) == 1;
}

// The lock dies with its holder however the holder ends, and leaves nothing behind.
TEST_F(FolderLockTest, AHolderThatEndsLeavesTheLockFree) {
  for (bool killed : {false, true}) {
    int to_parent[2], to_child[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    ASSERT_EQ(::pipe(to_child), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FolderLockAttempt held = TakeFolderLock(mail_, "netmail");
      if (held.outcome != Outcome::kTaken) ::_exit(1);
      if (::write(to_parent[1], "t", 1) != 1) ::_exit(2);
      ReadByte(to_child[0]);  // hold until told to end, or for two seconds at most
      ::_exit(0);
    }
    ::close(to_parent[1]);
    ::close(to_child[0]);
    ASSERT_TRUE(ReadByte(to_parent[0])) << "the child did not take the lock";
    FolderLockAttempt blocked = TakeFolderLock(mail_, "netmail");
    EXPECT_EQ(blocked.outcome, Outcome::kInUse) << killed;
    EXPECT_EQ(blocked.holder_pid, child) << killed;
    if (killed) {
      ::kill(child, SIGKILL);
    } else {
      EXPECT_EQ(::write(to_child[1], "e", 1), 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(killed ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(to_parent[0]);
    ::close(to_child[1]);
    EXPECT_FALSE(FolderLockHolder(mail_, "netmail")) << killed;
    FolderLockAttempt after = TakeFolderLock(mail_, "netmail");
    EXPECT_EQ(after.outcome, Outcome::kTaken) << killed << " " << after.reason;
  }
  EXPECT_EQ(testing::ListFolder(world_.path()), (std::vector<std::string>{"mail", "other"}));
}

// Asking never waits: once the holder's queue of unanswered askers is full, the lock still
// shows as held, only the holder's PID is no longer told.
TEST_F(FolderLockTest, AFullQueueStillShowsTheLockAsHeld) {
  int queue = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> queue;
  if (queue <= 0 || queue > 8192) GTEST_SKIP() << "queue length " << queue << " not known or too long";
  FolderLockAttempt held = TakeFolderLock(mail_, "netmail");
  ASSERT_EQ(held.outcome, Outcome::kTaken) << held.reason;
  int asked = 0;
  while (asked < queue + 10 && FolderLockHolder(mail_, "netmail") == ::getpid()) ++asked;
  EXPECT_GE(asked, queue);
  EXPECT_EQ(FolderLockHolder(mail_, "netmail"), 0);
  FolderLockAttempt second = TakeFolderLock(mail_, "netmail");
  EXPECT_EQ(second.outcome, Outcome::kInUse);
  EXPECT_EQ(second.holder_pid, 0);
}

// A lock that cannot be set up at all is said to be so, never taken for free or held.
TEST_F(FolderLockTest, NoDescriptorLeftIsAFailureWithTheSystemsReason) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
    FolderLockAttempt attempt = TakeFolderLock(mail_, "netmail");
    bool said = attempt.outcome == Outcome::kFailed && attempt.reason == std::strerror(EMFILE);
    ::_exit(said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tolvex::platform
