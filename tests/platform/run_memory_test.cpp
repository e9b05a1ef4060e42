// The run's memory: a kept copy and what it may not outlive.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/drive_fixture.h"
#include "platform/fault_hooks.h"
#include "platform/record_file.h"
#include "platform/run_memory.h"

namespace tolvex::platform {
namespace {

using testing_support::Bytes;

class RunMemoryTest : public testing_support::DriveC {};

// A mount namespace for this process: as root directly, else in a user namespace of its own
// that maps the caller to root.
// Writes without throwing: the caller is a forked child that must never return into the test.
bool PutFile(const std::string& file, const std::string& text, int flags = O_WRONLY) {
  int fd = ::open(file.c_str(), flags, 0644);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  return ok;
}

bool InMountNamespaceOfOurOwn() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  PutFile("/proc/self/setgroups", "deny");
  return PutFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         PutFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A copy that stands for an open must not outlive a remount read-only, which leaves times
// and modes as they were but makes the real open fail: the next request asks the file
// system. Run in a mount namespace of its own, where the system lets a test have one.
TEST_F(RunMemoryTest, AKeptCopyStandsForNoOpenOnAFileSystemRemountedReadOnly) {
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

// The run's own changes to a kept folder's names are taken into its listing; a removal of a
// name that was not there (as before each hold) leaves the very listing standing, as
// listing the netmail folder again at every request would make a big board several times
// slower; another program's change made before the run's own is not taken for it.
enum class Step { kOursAdded, kOursRemoved, kNoneToRemove, kTheirsFirst };

struct ListingCase {
  const char* what;
  Step step;
  bool same_listing;  // the very listing the memory held before stands
  std::vector<std::string> present, absent;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.what; }

class KeptListingTest : public RunMemoryTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(KeptListingTest, TakesInTheRunsOwnChangesOnly) {
  const ListingCase& c = GetParam();
  const std::string folder = world_.MakeFolder("c/fd/mail");
  world_.Write("c/fd/mail/2.msg", "m");
  RunMemory memory({});
  std::shared_ptr<const FolderListing> before = memory.Folder(folder, Proof::kNow);
  ASSERT_TRUE(before);
  if (memory.HeldCount() == 0) GTEST_SKIP() << "nothing is kept on this file system";
  if (c.step == Step::kTheirsFirst) world_.Write("c/fd/mail/9.msg", "theirs");
  // As every file operation of the layer's: its fault hook first, then the change.
  (void)CheckFault(c.step == Step::kOursAdded || c.step == Step::kTheirsFirst ? FaultOp::kCreate : FaultOp::kDelete,
                   folder + "/x");
  OwnChange change(folder);
  switch (c.step) {
    case Step::kOursAdded:
    case Step::kTheirsFirst:
      ASSERT_TRUE(PutFile(folder + "/3.msg", "ours", O_WRONLY | O_CREAT | O_EXCL));
      change.End(true, {"3.msg"}, {});
      break;
    case Step::kOursRemoved:
      ASSERT_EQ(::unlink((folder + "/2.msg").c_str()), 0);
      change.End(true, {}, {"2.msg"});
      break;
    case Step::kNoneToRemove:
      ASSERT_NE(::unlink((folder + "/7.msg").c_str()), 0);
      change.End(false, {}, {"7.msg"});
      break;
  }
  std::shared_ptr<const FolderListing> after = memory.Folder(folder, Proof::kNow);
  ASSERT_TRUE(after);
  EXPECT_EQ(after == before, c.same_listing);
  for (const std::string& name : c.present) EXPECT_NE(after->Exact(name), nullptr) << name;
  for (const std::string& name : c.absent) EXPECT_EQ(after->Exact(name), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KeptListingTest,
    ::testing::Values(ListingCase{"a name of ours added", Step::kOursAdded, false, {"2.msg", "3.msg"}, {}},
                      ListingCase{"a name of ours removed", Step::kOursRemoved, false, {}, {"2.msg"}},
                      ListingCase{"no name there to remove", Step::kNoneToRemove, true, {"2.msg"}, {"7.msg"}},
                      ListingCase{"another program's name made first", Step::kTheirsFirst, false,
                                  {"2.msg", "3.msg", "9.msg"}, {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::to_string(info.index); });

// Kept copies hold descriptors, so a board of many areas must not run the process out of
// them: past the bound the least recently used goes, unless it too was used in this request
// (a walk over more files than can be held would close each just before its next use): the
// new one is then not held.
TEST_F(RunMemoryTest, HoldsNoMoreDescriptorsThanItsBound) {
  RunMemory memory({.on = true, .budget_bytes = 1u << 20, .most_held = 3});
  std::vector<std::string> hosts;
  for (int n = 0; n < 6; ++n) hosts.push_back(world_.Write("c/ra/f" + std::to_string(n), "x"));
  auto keep = [&](int n) {
    int fd = ::open(hosts[n].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    RunMemory::Reading reading = memory.StartReading(fd, hosts[n]);
    memory.Keep(reading, fd, "test copy", std::make_shared<int>(n), sizeof(int));
    ::close(fd);
  };
  for (int n = 0; n < 5; ++n) keep(n);
  if (memory.HeldCount() == 0) GTEST_SKIP() << "nothing is kept on this file system";
  EXPECT_EQ(memory.HeldCount(), 3u);
  EXPECT_EQ(memory.FindFile(hosts[3], "test copy", Proof::kNow), nullptr) << "held in place of one used in this request";
  memory.BeginRequest();
  for (int n : {1, 2}) EXPECT_NE(memory.FindFile(hosts[n], "test copy", Proof::kNow), nullptr) << n;
  keep(5);
  EXPECT_EQ(memory.HeldCount(), 3u);
  EXPECT_EQ(memory.FindFile(hosts[0], "test copy", Proof::kNow), nullptr) << "the least recently used goes";
  EXPECT_NE(memory.FindFile(hosts[5], "test copy", Proof::kNow), nullptr);
}

}  // namespace
}  // namespace tolvex::platform
