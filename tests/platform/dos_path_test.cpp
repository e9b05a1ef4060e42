#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/dos_path.h"
#include "platform/fault_hooks.h"
#include "platform/run_memory.h"
#include "support/temp_dir.h"

namespace tolvex::platform {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

// Each case with no memory (the tools) and with a run's memory, whose kept listings must
// resolve every path as the walk on disk does.
class DosPathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    world_.Write("c/RA/FDB/idx/fdb12.idx", "x");
    world_.Write("c/ra/files.ra", "y");
    world_.Write("c/Fd/Mail/12.msg", "m");
    if (GetParam()) memory_.emplace(RunMemory::Settings{});
  }
  std::optional<RunMemory> memory_;
  TempDir world_;
  ScopedEnv drive_c_{"TOLVEX_DRIVE_C", world_.Path("c").c_str()};
};

TEST_P(DosPathTest, ExistingPathsResolveCaseBlindThroughTheDriveMapping) {
  struct Case {
    const char* dos;
    const char* host;  // relative to the world
  } cases[] = {
      {"C:\\RA\\FDB\\IDX\\FDB12.IDX", "c/RA/FDB/idx/fdb12.idx"},
      {"c:\\ra\\fdb\\idx\\fdb12.idx", "c/RA/FDB/idx/fdb12.idx"},
      {"C:/RA/FDB/IDX/FDB12.IDX", "c/RA/FDB/idx/fdb12.idx"},    // forward slashes too
      {"C:\\\\RA\\/FDB\\\\IDX\\FDB12.IDX", "c/RA/FDB/idx/fdb12.idx"},  // empty components skipped
      {"C:\\RA\\FILES.RA", "c/ra/files.ra"},  // not below "RA", so found below "ra"
      {"C:\\FD\\MAIL\\12.MSG", "c/Fd/Mail/12.msg"},
      {"C:12.MSG", nullptr},                  // root of the drive: not there
      {"C:\\", "c"},
      {"C:", "c"},
  };
  for (const Case& c : cases) {
    ResolvedPath resolved = ResolveExisting(c.dos);
    if (c.host == nullptr) {
      EXPECT_FALSE(resolved.ok) << c.dos;
      continue;
    }
    ASSERT_TRUE(resolved.ok) << c.dos << ": " << resolved.reason;
    EXPECT_EQ(resolved.host, world_.Path(c.host)) << c.dos;
  }
}

TEST_P(DosPathTest, MissingFileIsTwoAndMissingFolderIsThree) {
  ResolvedPath file = ResolveExisting("C:\\FD\\MAIL\\99.MSG");
  EXPECT_FALSE(file.ok);
  EXPECT_EQ(file.dos_error, 2);
  ResolvedPath folder = ResolveExisting("C:\\FD\\NOWHERE\\99.MSG");
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.dos_error, 3);
  // A file where a folder is wanted is a path that does not exist.
  ResolvedPath through_file = ResolveExisting("C:\\FD\\MAIL\\12.MSG\\X");
  EXPECT_EQ(through_file.dos_error, 3);
}

// RA and ra both exist, so each "ra\.." doubles the ways to walk: a walker that tried
// them all would not give up on the missing name within the test's time.
TEST_P(DosPathTest, FoldersInTwoSpellingsReachedAgainAreWalkedOnce) {
  std::string climbs;
  for (int i = 0; i < 40; ++i) climbs += "ra\\..\\";
  ResolvedPath missing = ResolveExisting("C:\\" + climbs + "RA\\NOSUCH.RA");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.dos_error, 2);
  ResolvedPath found = ResolveExisting("C:\\RA\\..\\ra\\..\\RA\\FILES.RA");
  ASSERT_TRUE(found.ok) << found.reason;
  EXPECT_EQ(found.host, world_.Path("c/RA/../ra/../ra/files.ra"));
}

TEST_P(DosPathTest, UnmappedDriveIsPathNotFoundAndNamesTheVariable) {
  ScopedEnv unset("TOLVEX_DRIVE_Q", nullptr);
  ResolvedPath resolved = ResolveExisting("q:\\RA\\FILES.RA");
  EXPECT_FALSE(resolved.ok);
  EXPECT_EQ(resolved.dos_error, 3);
  EXPECT_NE(resolved.reason.find("TOLVEX_DRIVE_Q"), std::string::npos) << resolved.reason;
}

TEST_P(DosPathTest, PathsWithoutDriveAreHostPaths) {
  ResolvedPath absolute = ResolveExisting(world_.Path("C/ra/FILES.RA"));
  ASSERT_TRUE(absolute.ok) << absolute.reason;
  EXPECT_EQ(absolute.host, world_.Path("c/ra/files.ra"));

  ScopedCwd cwd(world_.Path("c"));
  ResolvedPath relative = ResolveExisting("fd\\mail\\12.MSG");
  ASSERT_TRUE(relative.ok) << relative.reason;
  EXPECT_EQ(relative.host, "Fd/Mail/12.msg");
  EXPECT_EQ(ResolveExisting("").host, ".");
}

// The host path another program opens, from wherever it runs: absolute, and only a file.
TEST_P(DosPathTest, AnExistingFileResolvesToAnAbsoluteHostPath) {
  ResolvedPath mapped = ResolveExistingFile("C:\\FD\\MAIL\\12.MSG");
  ASSERT_TRUE(mapped.ok) << mapped.reason;
  EXPECT_EQ(mapped.host, world_.Path("c/Fd/Mail/12.msg"));

  ScopedCwd cwd(world_.path());
  ScopedEnv relative_drive("TOLVEX_DRIVE_C", "c");
  ResolvedPath relative = ResolveExistingFile("C:\\RA\\FILES.RA");
  ASSERT_TRUE(relative.ok) << relative.reason;
  EXPECT_EQ(relative.host, world_.Path("c/ra/files.ra"));
  ResolvedPath no_drive = ResolveExistingFile("c\\fd\\mail\\12.msg");
  ASSERT_TRUE(no_drive.ok) << no_drive.reason;
  EXPECT_EQ(no_drive.host, world_.Path("c/Fd/Mail/12.msg"));

  for (const char* not_a_file : {"C:\\FD\\MAIL", "C:\\FD\\MAIL\\99.MSG", "C:\\NOWHERE\\X"}) {
    ResolvedPath resolved = ResolveExistingFile(not_a_file);
    EXPECT_FALSE(resolved.ok) << not_a_file;
    EXPECT_NE(resolved.dos_error, 0) << not_a_file;
  }
}

TEST_P(DosPathTest, CreateKeepsTheSpellingUnlessAnotherCaseExists) {
  ResolvedPath fresh = ResolveForCreate("C:\\FD\\MAIL\\13.MSG");
  ASSERT_TRUE(fresh.ok);
  EXPECT_EQ(fresh.host, world_.Path("c/Fd/Mail/13.MSG"));
  ResolvedPath existing = ResolveForCreate("C:\\FD\\MAIL\\12.MSG");
  ASSERT_TRUE(existing.ok);
  EXPECT_EQ(existing.host, world_.Path("c/Fd/Mail/12.msg"));
  // RA and ra both exist: the file below the second spelling is the one meant, and a new
  // name goes below the first.
  ResolvedPath other_folder = ResolveForCreate("C:\\RA\\FILES.RA");
  ASSERT_TRUE(other_folder.ok);
  EXPECT_EQ(other_folder.host, world_.Path("c/ra/files.ra"));
  ResolvedPath new_name = ResolveForCreate("C:\\RA\\NEW.TXT");
  ASSERT_TRUE(new_name.ok);
  EXPECT_EQ(new_name.host, world_.Path("c/RA/NEW.TXT"));
  ResolvedPath no_folder = ResolveForCreate("C:\\FD\\OUT\\1.MSG");
  EXPECT_FALSE(no_folder.ok);
  EXPECT_EQ(no_folder.dos_error, 3);
}

// A folder text from a BBS record may carry NULs behind its characters; the system reads
// a path only up to the first, so the walk must stop there too.
TEST_P(DosPathTest, APathEndsAtItsFirstNul) {
  using std::string_view_literals::operator""sv;
  ResolvedPath existing = ResolveExisting("C:\\RA\\FILES.RA\0\\..\\..\\X"sv);
  ASSERT_TRUE(existing.ok) << existing.reason;
  EXPECT_EQ(existing.host, world_.Path("c/ra/files.ra"));
  ResolvedPath folder = ResolveExisting("C:\\RA\\FDB\0\0\0\\IDX\\FDB12.IDX"sv);
  ASSERT_TRUE(folder.ok) << folder.reason;
  EXPECT_EQ(folder.host, world_.Path("c/RA/FDB"));
  ResolvedPath create = ResolveForCreate("C:\\FD\\MAIL\\13.MSG\0.TMP"sv);
  ASSERT_TRUE(create.ok) << create.reason;
  EXPECT_EQ(create.host, world_.Path("c/Fd/Mail/13.MSG"));
}

// The folders a run has resolved are known by the parts that led to them; a part may hold
// a line feed, so "FD\nMAIL" is one part and must not stand for the folder "FD\MAIL".
TEST_P(DosPathTest, AFolderKnownFromAnEarlierPathIsNotTakenForAPartThatSpellsItsParts) {
  ASSERT_TRUE(ResolveExisting("C:\\FD\\MAIL\\12.MSG").ok);
  ResolvedPath joined = ResolveExisting("C:\\FD\nMAIL\\12.MSG");
  EXPECT_FALSE(joined.ok) << joined.host;
  EXPECT_EQ(joined.dos_error, 3);
}

// Within a request, the names of one folder are found below the folder found for the first
// of them, but only where each folder on the way has one spelling: with RA and ra both
// there, a name not below the first is looked for below the other, as the walk on disk
// goes, for every name.
TEST_P(DosPathTest, WithinARequestAFolderFoundOnceStandsOnlyWhereItHasOneSpelling) {
  world_.Write("c/ra/FDB/idx/fdb14.idx", "z");  // only below the second spelling of RA
  world_.Write("c/Fd/Mail/13.msg", "n");
  struct Case {
    const char* dos;
    const char* host;  // relative to the world; none: not found, with its number
    int dos_error;
  } cases[] = {
      {"C:\\RA\\FDB\\IDX\\FDB12.IDX", "c/RA/FDB/idx/fdb12.idx", 0},
      {"C:\\RA\\FDB\\IDX\\FDB14.IDX", "c/ra/FDB/idx/fdb14.idx", 0},
      {"C:\\RA\\FDB\\IDX\\FDB15.IDX", nullptr, 2},
      {"C:\\FD\\MAIL\\12.MSG", "c/Fd/Mail/12.msg", 0},
      {"C:\\FD\\MAIL\\13.MSG", "c/Fd/Mail/13.msg", 0},
      {"C:\\FD\\MAIL\\14.MSG", nullptr, 2},
      {"C:\\FD\\MAIL\\12.MSG\\X", nullptr, 3},
  };
  if (memory_) memory_->BeginRequest();
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.dos) + (round == 0 ? "" : ", again"));
      ResolvedPath resolved = ResolveExisting(c.dos, Proof::kThisRequest);
      if (c.host == nullptr) {
        EXPECT_FALSE(resolved.ok) << resolved.host;
        EXPECT_EQ(resolved.dos_error, c.dos_error);
      } else {
        ASSERT_TRUE(resolved.ok) << resolved.reason;
        EXPECT_EQ(resolved.host, world_.Path(c.host));
      }
    }
  }
}

// A path found again is found as a walk would find it now: a run may resolve one path many
// times, and whatever it keeps of the first walk must give way to a change made since.
TEST_P(DosPathTest, APathResolvedAgainFollowsChangesMadeSince) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
    const char* host;  // relative to the world
  } cases[] = {
      {"nothing", [](const TempDir&) {}, "c/RA/FDB/idx/fdb12.idx"},
      {"the exact spelling added", [](const TempDir& w) { w.Write("c/RA/FDB/idx/FDB12.IDX", "z"); },
       "c/RA/FDB/idx/FDB12.IDX"},
      {"the file removed", [](const TempDir& w) { std::remove(w.Path("c/RA/FDB/idx/fdb12.idx").c_str()); }, nullptr},
      {"its folder renamed and another spelling made",
       [](const TempDir& w) {
         std::rename(w.Path("c/RA/FDB/idx").c_str(), w.Path("c/RA/FDB/old").c_str());
         w.Write("c/RA/FDB/IDX/fdb12.IDX", "z");
       },
       "c/RA/FDB/IDX/fdb12.IDX"},
      {"the drive mapped elsewhere",
       [](const TempDir& w) {
         w.Write("c2/ra/fdb/idx/FDB12.idx", "z");
         ::setenv("TOLVEX_DRIVE_C", w.Path("c2").c_str(), 1);
       },
       "c2/ra/fdb/idx/FDB12.idx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir world;
    world.Write("c/RA/FDB/idx/fdb12.idx", "x");
    ScopedEnv drive_c("TOLVEX_DRIVE_C", world.Path("c").c_str());
    for (int again = 0; again < 3; ++again) {
      ResolvedPath before = ResolveExisting("C:\\RA\\FDB\\IDX\\FDB12.IDX");
      ASSERT_TRUE(before.ok) << before.reason;
      EXPECT_EQ(before.host, world.Path("c/RA/FDB/idx/fdb12.idx"));
    }
    c.change(world);
    CountWaitAsOperation();  // the run looks again after an operation of its own
    ResolvedPath after = ResolveExisting("C:\\RA\\FDB\\IDX\\FDB12.IDX");
    if (c.host == nullptr) {
      EXPECT_FALSE(after.ok) << after.host;
    } else {
      ASSERT_TRUE(after.ok) << after.reason;
      EXPECT_EQ(after.host, world.Path(c.host));
    }
  }
}

TEST(SplitDosPathTest, SplitsAfterTheLastSeparatorOrTheDrive) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\FD\\MAIL\\*.MSG", "C:\\FD\\MAIL\\", "*.MSG"},
      {"C:*.MSG", "C:", "*.MSG"},
      {"ABC*.MSG", "", "ABC*.MSG"},
      {"\\FDRENUM.*", "\\", "FDRENUM.*"},
      {"/srv/mail/x", "/srv/mail/", "x"},
  };
  for (const Case& c : cases) {
    SplitPath split = SplitDosPath(c.path);
    EXPECT_EQ(split.folder, c.folder) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMemory, DosPathTest, ::testing::Bool());

}  // namespace
}  // namespace tolvex::platform
