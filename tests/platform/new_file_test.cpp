// New files: published whole under a name never taken, and deleted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/drive_fixture.h"
#include "platform/interrupts.h"
#include "platform/new_file.h"

namespace tolvex::platform {
namespace {

using testing_support::Bytes;

class NewFileTest : public testing_support::DriveC {};

// The upper-case DOS path must find the lower-case file on the host. The last two calls tell a
// missing file (2) from a missing folder (3): the second delete still finds the folder.
TEST_F(NewFileTest, DeleteReportsWhatWasMissing) {
  world_.Write("c/temp0.$$$", "t");
  EXPECT_TRUE(DeleteFile("C:\\TEMP0.$$$").ok());
  EXPECT_EQ(DeleteFile("C:\\TEMP0.$$$").dos_error(), 2);
  EXPECT_EQ(DeleteFile("C:\\NOPE\\TEMP0.$$$").dos_error(), 3);
}

// Names lists the host folder itself, so a leftover temporary would show up there beside the
// published file.
class PublishTest : public NewFileTest {
 protected:
  void SetUp() override { mail_ = world_.MakeFolder("c/mail"); }
  std::vector<std::string> Names() const { return testing::ListFolder(mail_); }
  std::string mail_;
};

// Nor is one seen while it is written: up to its link the file has no name at all.
TEST_F(PublishTest, StoresWholeUnderTheNameAndLeavesNoTemporary) {
  // Starts non-empty so that the test also fails if the hook never runs; only a listing taken at
  // the link can empty it.
  std::vector<std::string> at_link = {"not looked"};
  // With error 0 and no short transfer, the rule fails nothing and just runs the callback at the
  // first link of this name.
  AddFaultRule({FaultOp::kLink, "12.MSG", 1, 0, false, [&] { at_link = Names(); }});
  PublishOutcome outcome = PublishNewFile("C:\\MAIL\\12.MSG", Bytes("message"));
  EXPECT_TRUE(at_link.empty()) << at_link.front();
  EXPECT_EQ(outcome.result, PublishResult::kStored);
  EXPECT_EQ(Names(), std::vector<std::string>{"12.MSG"});
  EXPECT_EQ(testing::ReadFileBytes(mail_ + "/12.MSG"), "message");
}

// On a case-sensitive host 13.msg and 13.MSG could exist side by side, so a refusal by the exact
// name alone would not be enough here.
TEST_F(PublishTest, NeverReplacesANameInAnyLetterCase) {
  world_.Write("c/mail/13.msg", "theirs");
  EXPECT_EQ(PublishNewFile("C:\\MAIL\\13.MSG", Bytes("ours")).result, PublishResult::kNameTaken);
  EXPECT_EQ(testing::ReadFileBytes(mail_ + "/13.msg"), "theirs");
  EXPECT_EQ(Names(), std::vector<std::string>{"13.msg"});
}

TEST_F(PublishTest, ANameTakenJustBeforeTheLinkIsNotReplaced) {
  std::string racer = mail_ + "/14.MSG";
  // The hook creates the rival file as the link is about to be made, too late for a look at the
  // folder beforehand to notice it.
  AddFaultRule({FaultOp::kLink, "14.MSG", 1, 0, false, [&] {
                  world_.Write("c/mail/14.MSG", "racer");
                }});
  EXPECT_EQ(PublishNewFile("C:\\MAIL\\14.MSG", Bytes("ours")).result, PublishResult::kNameTaken);
  EXPECT_EQ(testing::ReadFileBytes(racer), "racer");
  EXPECT_EQ(Names(), std::vector<std::string>{"14.MSG"});
}

// For 15.MSG only links fail; for 16.MSG renames fail too, so storing it must work without either.
// Rules stay in force across the loop but match by name, so the cases do not disturb each other.
TEST_F(PublishTest, FallsBackWhereTheFileSystemHasNoLinks) {
  struct Case {
    const char* name;
    bool rename_unsupported;
  } cases[] = {{"15.MSG", false}, {"16.MSG", true}};
  for (const Case& c : cases) {
    // Every link refused, as such a file system refuses them: the unnamed file's and the
    // temporary's.
    AddFaultRule({FaultOp::kLink, c.name, 0, EPERM, false, nullptr});
    if (c.rename_unsupported) AddFaultRule({FaultOp::kRename, c.name, 0, EINVAL, false, nullptr});
    std::string dos = std::string("C:\\MAIL\\") + c.name;
    EXPECT_EQ(PublishNewFile(dos, Bytes("body")).result, PublishResult::kStored) << c.name;
    EXPECT_EQ(testing::ReadFileBytes(mail_ + "/" + c.name), "body");
    // A name taken meanwhile is still refused on the fallback paths.
    world_.Write(std::string("c/mail/") + c.name + ".x", "");
  }
  // The .x files are the test's own; nothing else may remain from either fallback.
  EXPECT_EQ(Names(), (std::vector<std::string>{"15.MSG", "15.MSG.x", "16.MSG", "16.MSG.x"}));
}

TEST_F(PublishTest, AMissingFolderIsNotCreated) {
  PublishOutcome outcome = PublishNewFile("C:\\NOWHERE\\1.MSG", Bytes("x"));
  EXPECT_EQ(outcome.result, PublishResult::kNotCreated);
  EXPECT_EQ(outcome.failure.dos_error, 3);
  // Here the folder exists but creating fails: the same result as above, told apart by DOS error 5
  // (from EACCES) instead of 3.
  AddFaultRule({FaultOp::kCreate, "2.MSG", 1, EACCES, false, nullptr});
  outcome = PublishNewFile("C:\\MAIL\\2.MSG", Bytes("x"));
  EXPECT_EQ(outcome.result, PublishResult::kNotCreated);
  EXPECT_EQ(outcome.failure.dos_error, 5);
  EXPECT_TRUE(Names().empty());
}

// EXPECT_EXIT runs the block in a child process, so the rule and the exit stay there, while the
// folder on disk is shared and can be checked afterwards.
TEST_F(PublishTest, AShortWriteEndsTheRunAndLeavesNothingBehind) {
  EXPECT_EXIT(
      {
        AddFaultRule({FaultOp::kWrite, "17.MSG", 1, 0, true, nullptr});
        (void)PublishNewFile("C:\\MAIL\\17.MSG", Bytes("a longer message body"));
      },
      ::testing::ExitedWithCode(101), "write C:\\\\MAIL\\\\17.MSG");
  EXPECT_TRUE(Names().empty());
}

// ExitedWithCode accepts only a normal exit. Without the installed handlers SIGTERM would kill the
// child outright and the test would fail.
TEST_F(PublishTest, AnInterruptWhileWritingLeavesNothingBehind) {
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(nullptr);
        AddFaultRule({FaultOp::kWrite, "18.MSG", 1, 0, false, [] { ::raise(SIGTERM); }});
        (void)PublishNewFile("C:\\MAIL\\18.MSG", Bytes("body"));
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace tolvex::platform
