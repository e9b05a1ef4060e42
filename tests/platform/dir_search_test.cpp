/*
 * Checks the DOS wildcard matcher by itself, then whole directory searches over real temporary
 * folders. The search tests point drive C at a folder of a fresh TempDir through TOLVEX_DRIVE_C
 * and go through Listed, which runs one search to its end and sorts the names. Changes between two
 * listings are made straight on the host files, past the search code, as another program would
 * make them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/dir_search.h"
#include "support/temp_dir.h"

namespace tolvex::platform {
namespace {

TEST(DosPatternTest, MatchesBaseAndExtensionCaseBlind) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSG", "12.MSG", true},     {"*.MSG", "12.msg", true},   {"*.MSG", "12.MsG", true},
      {"*.MSG", "12.MSGX", false},   {"*.MSG", "12", false},      {"*.MSG", ".MSG", false},
      {"FDRENUM.*", "FDRENUM.ABC", true}, {"FDRENUM.*", "fdrenum", true},
      {"FDRENUM.*", "FDRENUM.", true}, {"FDRENUM.*", "FDRENUMX.A", false},
      {"ABC*.MSG", "ABC12.MSG", true}, {"ABC*.MSG", "AB12.MSG", false},
      {"?.MSG", "7.MSG", true},      {"?.MSG", "17.MSG", false},
      {"*A*B?", "xxAyyBz", true},    {"*A*B?", "xxAyyB", false},  {"A**", "a", true},
      {"*?*", "", false},            {"**", "", true},            {"*AB", "AAB", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

// Every "*" may take any run, so a matcher that tries each split for each "*" would take
// longer than the test's time to give up on this name.
TEST(DosPatternTest, ManyStarsAgainstALongNameEndQuickly) {
  const std::string stars(40, '*');
  const std::string name(200, 'a');
  EXPECT_FALSE(MatchesDosPattern(stars + "b", name));
  EXPECT_TRUE(MatchesDosPattern(stars + "a", name));
  // Here the part before the dot matches and only the extension fails, so giving up must be quick
  // on that side too.
  EXPECT_FALSE(MatchesDosPattern(stars + "." + stars + "b", name + "." + name));
}

std::vector<std::string> Listed(const char* pattern, EntryKinds kinds) {
  DirectorySearch search;
  std::vector<std::string> names;
  // The marker keeps a folder that cannot be listed apart from one where nothing matches, which
  // gives an empty list.
  if (!search.Begin(pattern, kinds)) return {"<cannot list>"};
  while (auto entry = search.Next()) names.push_back(entry->name);
  // Entries come in whatever order the file system gives. Sorting by bytes puts capitals first, so
  // FDRENUM.A stands before fdrenum.b in the expected lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DirectorySearchTest, ListsRegularFilesOrAnyEntryAsAsked) {
  testing::TempDir world;
  world.Write("c/Mail/1.MSG", "");
  world.Write("c/Mail/2.msg", "");
  world.Write("c/Mail/notes.txt", "");
  // A folder whose name fits *.MSG: it must be left out for kRegularFiles and appear for
  // kAnyEntry.
  world.MakeFolder("c/Mail/9.MSG");
  world.MakeFolder("c/sema/FdRenum");
  testing::ScopedEnv drive("TOLVEX_DRIVE_C", world.Path("c").c_str());
  EXPECT_EQ(Listed("C:\\MAIL\\*.MSG", EntryKinds::kRegularFiles),
            (std::vector<std::string>{"1.MSG", "2.msg"}));
  EXPECT_EQ(Listed("c:/mail/*.msg", EntryKinds::kAnyEntry),
            (std::vector<std::string>{"1.MSG", "2.msg", "9.MSG"}));
  EXPECT_EQ(Listed("C:\\SEMA\\FDRENUM.*", EntryKinds::kAnyEntry),
            std::vector<std::string>{"FdRenum"});
  EXPECT_EQ(Listed("C:\\NONE\\*.MSG", EntryKinds::kAnyEntry),
            std::vector<std::string>{"<cannot list>"});
}

// A folder listed again is listed as it is now: a small folder's listing may be kept while
// nothing in it changes (the semaphore folder is looked at before every message), and any
// change since must show, a file that became a folder included.
TEST(DirectorySearchTest, AFolderListedAgainShowsChangesMadeSince) {
  struct Case {
    const char* what;
    std::function<void(const testing::TempDir&)> change;
    std::vector<std::string> files;  // regular files matching FDRENUM.* after the change
  } cases[] = {
      {"nothing", [](const testing::TempDir&) {}, {"FDRENUM.A"}},
      {"a file added", [](const testing::TempDir& w) { w.Write("c/fd/fdrenum.b", ""); }, {"FDRENUM.A", "fdrenum.b"}},
      {"the file removed", [](const testing::TempDir& w) { std::remove(w.Path("c/fd/FDRENUM.A").c_str()); }, {}},
      {"the file renamed",
       [](const testing::TempDir& w) {
         std::rename(w.Path("c/fd/FDRENUM.A").c_str(), w.Path("c/fd/FDRENUM.Z").c_str());
       },
       {"FDRENUM.Z"}},
      {"the file replaced by a folder",
       [](const testing::TempDir& w) {
         // The name stays the same and only its kind changes, so comparing names alone would miss
         // this change.
         std::remove(w.Path("c/fd/FDRENUM.A").c_str());
         w.MakeFolder("c/fd/FDRENUM.A");
       },
       {}},
      {"its folder replaced",
       [](const testing::TempDir& w) {
         std::rename(w.Path("c/fd").c_str(), w.Path("c/old").c_str());
         w.Write("c/fd/FDRENUM.Q", "");
       },
       {"FDRENUM.Q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir world;
    world.Write("c/fd/FDRENUM.A", "");
    world.Write("c/fd/setup.fd", "");
    testing::ScopedEnv drive("TOLVEX_DRIVE_C", world.Path("c").c_str());
    // Repeating the search gives a listing the chance to be kept and used again before the change
    // is made.
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(Listed("C:\\FD\\FDRENUM.*", EntryKinds::kRegularFiles), std::vector<std::string>{"FDRENUM.A"});
    }
    c.change(world);
    std::vector<std::string> listed = Listed("C:\\FD\\FDRENUM.*", EntryKinds::kRegularFiles);
    EXPECT_EQ(listed, c.files);
  }
}

}  // namespace
}  // namespace tolvex::platform
