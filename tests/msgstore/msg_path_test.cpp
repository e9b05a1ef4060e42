/*
 * Pins how a folder and a message number become a path. A backslash is added only when the folder
 * has more than three characters and does not end in one, and the result is held to the 255
 * characters of a Text255.
 */
#include <gtest/gtest.h>

#include "msgstore/msg_path.h"

namespace tolvex {
namespace {

// Length decides, not meaning: "ABC" stays bare while "ABCD" gets a separator. The number is
// written as given, even -1.
TEST(MsgPathTest, FoldersJoinByTheStoresOwnRule) {
  struct Case {
    const char* folder;
    MsgNumber number;
    const char* path;
  } cases[] = {
      {"C:\\MAIL", 12, "C:\\MAIL\\12.MSG"},
      {"C:\\MAIL\\", 12, "C:\\MAIL\\12.MSG"},
      {"C:\\", 12, "C:\\12.MSG"},
      {"C:", 12, "C:12.MSG"},
      {"ABC", 12, "ABC12.MSG"},  // a short relative folder gets no separator
      {"ABCD", 12, "ABCD\\12.MSG"},
      {"", 12, "12.MSG"},
      {"C:\\MAIL", 0, "C:\\MAIL\\0.MSG"},
      {"C:\\MAIL", 32767, "C:\\MAIL\\32767.MSG"},
      {"C:\\MAIL", -1, "C:\\MAIL\\-1.MSG"},
      {"C:\\FD\\MAIL/", 7, "C:\\FD\\MAIL/\\7.MSG"},  // only a backslash counts as the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MsgFilePath(Text255::Cut(c.folder), c.number).Str(), c.path) << c.folder << " " << c.number;
  }
}

TEST(MsgPathTest, PrefixAddsOneBackslashOnlyToLongerFolders) {
  EXPECT_EQ(MsgFolderPrefix("C:\\FD\\MAIL").Str(), "C:\\FD\\MAIL\\");
  EXPECT_EQ(MsgFolderPrefix("C:\\FD\\MAIL\\").Str(), "C:\\FD\\MAIL\\");
  EXPECT_EQ(MsgFolderPrefix("C:\\").Str(), "C:\\");
  EXPECT_EQ(MsgFolderPrefix("X").Str(), "X");
}

TEST(MsgPathTest, LowerCaseNamesKeepTheSameNumberText) {
  EXPECT_EQ(MsgFilePath("C:\\MAIL", 13, MsgNameCase::kLower).Str(), "C:\\MAIL\\13.msg");
  EXPECT_EQ(MsgFilePath("C:\\MAIL", 13, MsgNameCase::kUpper).Str(), "C:\\MAIL\\13.MSG");
}

TEST(MsgPathTest, ALongPathIsKeptTo255Characters) {
  std::string folder(250, 'F');
  Text255 path = MsgFilePath(Text255::Cut(folder), 12345);
  EXPECT_EQ(path.Length(), 255u);
  // 250 + 1 + 9 makes 260 characters, so the last five, "5.MSG", are cut off.
  EXPECT_EQ(path.Str(), folder + "\\1234");
}

}  // namespace
}  // namespace tolvex
