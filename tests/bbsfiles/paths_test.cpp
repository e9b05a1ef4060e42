/*
 * Checks how the board's file paths are built from a folder, and in some cases an area number, as
 * text. Folder and tail are joined by a backslash with the folder taken exactly as stored, and the
 * result is a Text255, so an overlong path loses its end.
 */
#include <gtest/gtest.h>

#include "bbsfiles/area_file.h"
#include "bbsfiles/config_record.h"
#include "bbsfiles/file_database.h"
#include "bbsfiles/user_file.h"

namespace tolvex {
namespace {

TEST(HostFilePathsTest, AreJoinedAsDosPathsWithoutNormalising) {
  struct Case {
    Text255 path;
    const char* expected;
  } cases[] = {
      {ConfigFilePath("C:\\RA"), "C:\\RA\\CONFIG.RA"},
      {AreaFilePath("C:\\RA"), "C:\\RA\\FILES.RA"},
      {ConfigFilePath(""), "\\CONFIG.RA"},  // no RA: the root of the current drive
      {AreaFilePath(""), "\\FILES.RA"},
      {UserFilePath("C:\\RA\\USERS"), "C:\\RA\\USERS\\USERS.BBS"},
      {IndexFilePath("C:\\RA\\FDB", "12"), "C:\\RA\\FDB\\IDX\\FDB12.IDX"},
      {HeaderFilePath("C:\\RA\\FDB", "12"), "C:\\RA\\FDB\\HDR\\FDB12.HDR"},
      {DescriptionFilePath("C:\\RA\\FDB", "12"), "C:\\RA\\FDB\\TXT\\FDB12.TXT"},
      {IndexFilePath("C:\\RA\\FDB\\", "1"), "C:\\RA\\FDB\\\\IDX\\FDB1.IDX"},  // kept as stored
      {UserFilePath("d:/bbs/"), "d:/bbs/\\USERS.BBS"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, c.expected);
}

TEST(HostFilePathsTest, AreCutAt255Characters) {
  Text255 folder = Text255::Cut(std::string(250, 'F'));
  // 250 characters plus the five of "\IDX\" make exactly 255, so the whole file name is lost.
  EXPECT_EQ(IndexFilePath(folder, "7").View(), std::string(250, 'F') + "\\IDX\\");
  // Ten more characters would make 260.
  EXPECT_EQ(UserFilePath(folder).Length(), 255u);
}

}  // namespace
}  // namespace tolvex
