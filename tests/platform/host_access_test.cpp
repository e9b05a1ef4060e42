// Whether another user (the mailer's, say) may reach a path, by the mode bits along it:
// the answer names the user and the folder or file at fault.

#include "platform/host_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace tolvex::platform {
namespace {

// A user who owns nothing here and is in no group of these files.
HostUser Stranger() {
  HostUser user;
  user.name = "ftn";
  user.uid = 64000;
  user.gid = 64000;
  user.groups = {64000};
  return user;
}

TEST(HostAccessTest, EveryFolderAboveMustBeSearchableAndThePathReadable) {
  testing::TempDir dir;
  const std::string area = dir.MakeFolder("files/area");
  const std::string file = dir.Write("files/area/a.zip", "x");
  ::chmod(dir.path().c_str(), 0755);
  const struct {
    mode_t files, area, file;
    const char* path;  // relative to dir
    int access;
    std::string problem;  // with {dir} for the folder
  } cases[] = {
      {0755, 0755, 0644, "files/area", kMayRead | kMaySearch, ""},
      {0755, 0755, 0644, "files/area/a.zip", kMayRead, ""},
      {0750, 0755, 0644, "files/area", kMayRead | kMaySearch,
       "permission denied for user ftn (uid 64000): {dir}/files cannot be searched"},
      {0755, 0700, 0644, "files/area", kMayRead | kMaySearch,
       "permission denied for user ftn (uid 64000): no read and search permission on {dir}/files/area"},
      {0755, 0711, 0600, "files/area/a.zip", kMayRead,
       "permission denied for user ftn (uid 64000): no read permission on {dir}/files/area/a.zip"},
      {0755, 0755, 0644, "files/none", kMayRead, "{dir}/files/none: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ::chmod(dir.Path("files").c_str(), c.files);
    ::chmod(area.c_str(), c.area);
    ::chmod(file.c_str(), c.file);
    std::string expected = c.problem;
    if (std::size_t at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir.path());
    EXPECT_EQ(AccessProblem(dir.Path(c.path), Stranger(), c.access), expected);
  }
  ::chmod(dir.Path("files").c_str(), 0755);
  ::chmod(area.c_str(), 0755);
}

// A read-only file cannot be opened for writing by the program, root or not.
TEST(HostAccessTest, WritingAFileNeedsItsOwnerWriteBit) {
  testing::TempDir dir;
  const std::string file = dir.Write("USERS.BBS", "x");
  ::chmod(file.c_str(), 0444);
  EXPECT_EQ(AccessProblem(file, ThisUser(), kMayRead | kMayWrite), file + ": read-only file (owner-write bit clear)");
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(AccessProblem(file, ThisUser(), kMayRead | kMayWrite), "");
}

}  // namespace
}  // namespace tolvex::platform
