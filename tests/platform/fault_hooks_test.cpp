// The test build's fault hooks: rules that fail a named operation, the recording of checks.

#include <gtest/gtest.h>
#include <cerrno>
#include <string>

#include "platform/drive_fixture.h"
#include "platform/record_file.h"

namespace tolvex::platform {
namespace {

using testing_support::Bytes;

class FaultHooksTest : public testing_support::DriveC {};

TEST_F(FaultHooksTest, RulesFailTheNamedOperation) {
  world_.Write("c/users.bbs", std::string(10, 'u'));
  AddFaultRule({FaultOp::kOpen, "USERS.BBS", 2, EMFILE, false, nullptr});
  AddFaultRule({FaultOp::kWrite, "users.*", 1, 0, true, nullptr});
  RecordFile first, second;
  ASSERT_TRUE(first.Open("C:\\USERS.BBS", 5).ok());
  EXPECT_EQ(second.Open("C:\\USERS.BBS", 5).dos_error(), 4);
  EXPECT_EQ(first.Write(Bytes("12345")).dos_error(), 101);  // stored only part of it
}

// The recording lists every check in order, by operation and base name, also those that
// fail and those that no rule names.
TEST_F(FaultHooksTest, RecordingListsEveryFileOperation) {
  world_.Write("c/users.bbs", std::string(10, 'u'));
  std::string record = world_.Path("checks.txt");
  RecordFaultChecks(record);
  AddFaultRule({FaultOp::kOpen, "USERS.BBS", 2, ENOENT, false, nullptr});
  RecordFile file, again;
  ASSERT_TRUE(file.Open("C:\\USERS.BBS", 5).ok());
  std::uint8_t bytes[5];
  ASSERT_TRUE(file.Read(bytes).ok());
  EXPECT_FALSE(again.Open("C:\\USERS.BBS", 5).ok());
  ASSERT_TRUE(file.Close().ok());
  RecordFaultChecks("");
  ASSERT_TRUE(file.Open("C:\\USERS.BBS", 5).ok());  // no longer recorded
  EXPECT_EQ(testing::ReadFileBytes(record), "open users.bbs\nread users.bbs\nopen users.bbs\nclose users.bbs\n");
}

TEST(FaultRuleTextTest, ParsesRulesAndRefusesUnknownOnes) {
  std::string problem;
  EXPECT_TRUE(ParseFaultRules("write:*.MSG:2:ENOSPC;open:files.ra:1:EACCES", &problem)) << problem;
  EXPECT_FALSE(ParseFaultRules("frobnicate:x:1:EIO", &problem));
  EXPECT_FALSE(ParseFaultRules("open:x:1:EWHAT", &problem));
  EXPECT_FALSE(ParseFaultRules("open:x:1", &problem));
  ClearFaultRules();
}

}  // namespace
}  // namespace tolvex::platform
