#include "platform/change_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/reuse.h"
#include "support/temp_dir.h"

namespace tolvex::platform {
namespace {

using testing::TempDir;

// What a stat finds that a kept look must still find: the file, its kind and mode, and its
// stamp (size and both times).
std::string Described(bool found, const struct stat& st) {
  if (!found) return "none";
  return std::to_string(st.st_ino) + " mode " + std::to_string(st.st_mode) + " " +
         std::to_string(StampOfStat(st).size) + " bytes, changed " + std::to_string(StampOfStat(st).change_ns) +
         ", modified " + std::to_string(StampOfStat(st).modify_ns);
}

std::string LookNow(const std::string& path) {
  struct stat st;
  return Described(::stat(path.c_str(), &st) == 0, st);
}

std::string WatchedLook(const std::string& path) {
  struct stat st;
  return Described(WatchedStat(path, &st), st);
}

// Every change another program could make right after a look, in the same clock tick: the
// next look finds what a stat would, for a file and for the folder that holds it.
TEST(ChangeWatchTest, ALookAfterAChangeFindsWhatAStatWould) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
  } cases[] = {
      {"nothing", [](const TempDir&) {}},
      {"rewritten in place, same size", [](const TempDir& t) { t.Write("ra/fdb/idx/fdb1.idx", "ZYXW"); }},
      {"made read-only", [](const TempDir& t) { testing::SetMode(t.Path("ra/fdb/idx/fdb1.idx"), 0444); }},
      {"removed", [](const TempDir& t) { std::remove(t.Path("ra/fdb/idx/fdb1.idx").c_str()); }},
      {"replaced by a rename over it",
       [](const TempDir& t) {
         t.Write("ra/fdb/idx/new.tmp", "QRST");
         std::rename(t.Path("ra/fdb/idx/new.tmp").c_str(), t.Path("ra/fdb/idx/fdb1.idx").c_str());
       }},
      {"another spelling added beside it", [](const TempDir& t) { t.Write("ra/fdb/idx/FDB1.IDX", "AB"); }},
      {"a folder above renamed and another put in its place",
       [](const TempDir& t) {
         std::rename(t.Path("ra/fdb").c_str(), t.Path("ra/old").c_str());
         t.Write("ra/fdb/idx/fdb1.idx", "other content");
       }},
      {"a folder above made unsearchable", [](const TempDir& t) { testing::SetMode(t.Path("ra/fdb"), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir world;
    world.Write("ra/fdb/idx/fdb1.idx", "ABCD");
    const std::string file = world.Path("ra/fdb/idx/fdb1.idx");
    const std::string folder = world.Path("ra/fdb/idx");
    EXPECT_EQ(WatchedLook(folder), LookNow(folder));
    EXPECT_EQ(WatchedLook(file), LookNow(file));
    EXPECT_EQ(WatchedLook(file), LookNow(file));  // kept now, where the watch can be had
    c.change(world);
    EXPECT_EQ(WatchedLook(folder), LookNow(folder));
    EXPECT_EQ(WatchedLook(file), LookNow(file));
    testing::SetMode(world.Path("ra/fdb"), 0755);
  }
  if (ReuseSwitchedOn() && WritableFileSystemKeepsTimes(::testing::TempDir())) {
    EXPECT_GT(LatestCatchUp(), 0u) << "the watch was never in use, so the cases show nothing";
  }
}

// Through a link the watch cannot see the target's folders: such a path is looked at afresh.
TEST(ChangeWatchTest, APathThroughALinkIsLookedAtEachTime) {
  TempDir world;
  world.Write("real/idx/fdb1.idx", "ABCD");
  ASSERT_EQ(::symlink(world.Path("real").c_str(), world.Path("ra").c_str()), 0);
  const std::string file = world.Path("ra/idx/fdb1.idx");
  EXPECT_EQ(WatchedLook(file), LookNow(file));
  std::rename(world.Path("real").c_str(), world.Path("gone").c_str());
  world.Write("real/idx/fdb1.idx", "other content");
  EXPECT_EQ(WatchedLook(file), LookNow(file));
}

}  // namespace
}  // namespace tolvex::platform
