/*
 * Checks where ResolveMailerPaths takes the netmail and semaphore folders from: a SETUP.FD in the
 * folder that FD names, or the caller's argument when that file cannot be used. Each test maps
 * drive C: to a temporary folder and sets FD before the call, as the lookup depends on both. The
 * results are then read from the shared Paths() and, in some tests, from the console row that
 * reports which source was used. A setup file shorter than one record ends the run instead of
 * falling back to the argument.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "mailer/mailer_paths.h"
#include "console/status_console.h"
#include "support/host_layouts.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
namespace setup_fd = testing::layout::setup_fd;

// A SETUP.FD of noise with the two path fields set, laid out by the tests' own table; a
// field value of 71 bytes has no NUL.
std::vector<std::uint8_t> SetupRecord(std::string_view netmail, std::string_view semaphore,
                                      std::size_t size = setup_fd::kSize) {
  // The noise covers at least one full record, so both fields can be placed before the cut. A size
  // of kSize - 1 therefore loses just the last byte, and a larger size ends in extra noise.
  std::vector<std::uint8_t> bytes = testing::Noise(std::max(size, setup_fd::kSize), 7);
  testing::layout::PutNulText(bytes, setup_fd::kNetmailPath, setup_fd::kPathWidth, netmail);
  testing::layout::PutNulText(bytes, setup_fd::kSemaphorePath, setup_fd::kPathWidth, semaphore);
  bytes.resize(size);
  return bytes;
}

const std::string kSeventyOne = "C:\\" + std::string(68, 'N');

struct PathsCase {
  const char* name;
  std::optional<std::string> fd;  // nullopt: FD unset
  bool write_setup;
  std::string netmail_field;
  bool commercial;
  const char* argument;
  const char* netmail;
  const char* semaphore;
  const char* row3;
};

class MailerPathsTest : public ::testing::TestWithParam<PathsCase> {};

TEST_P(MailerPathsTest, SettlesBothFolders) {
  const PathsCase& c = GetParam();
  TempDir world;
  ScopedEnv drive("TOLVEX_DRIVE_C", world.Path("c").c_str());
  world.MakeFolder("c/fd");
  // The semaphore field is the same in every case, so the flag alone decides whether it counts:
  // the Commercial case expects C:\FD\SEMA, the other cases with a setup file expect the FD
  // folder.
  if (c.write_setup) world.Write("c/fd/setup.fd", SetupRecord(c.netmail_field, "C:\\FD\\SEMA\\"));
  ScopedEnv fd("FD", c.fd ? c.fd->c_str() : nullptr);
  ResetConsoleForTest();
  // Starting on row 3 shows that the report is written at the cursor and moves it down one row, to
  // 4.
  MoveCursor(1, 3);
  ResolveMailerPaths(c.commercial, Text255::Cut(c.argument));
  EXPECT_EQ(Paths().NetmailFolder.View(), c.netmail);
  EXPECT_EQ(Paths().SemaphoreFolder.View(), c.semaphore);
  EXPECT_EQ(ScreenRowText(3), std::string(" \xFE ") + c.row3);
  EXPECT_EQ(CursorRow(), 4);
}

const char kRead[] = "SETUP.FD read correctly";
const char kNotFound[] = "SETUP.FD not found ... using netmail path given";

// The first case passes a length of 16 because its text holds a NUL after 11 characters, and what
// follows that NUL must be ignored. EmptyNetmailPath shows that a setup file that was read wins
// over the argument even when its field is empty. In NoSetupUsesArgument the argument ends in two
// backslashes: the netmail folder loses both, the semaphore folder one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailerPathsTest,
    ::testing::Values(
        PathsCase{"FdWithBackslash", "C:\\FD\\", true, std::string("C:\\FD\\MAIL\\\0junk", 16), false, "C:\\ARG",
                  "C:\\FD\\MAIL", "C:\\FD", kRead},
        PathsCase{"FdWithoutBackslash", "C:\\FD", true, "C:\\FD\\MAIL\\", false, "", "C:\\FD\\MAIL", "C:\\FD", kRead},
        PathsCase{"Commercial", "C:\\FD", true, "C:\\FD\\MAIL", true, "", "C:\\FD\\MAIL", "C:\\FD\\SEMA", kRead},
        PathsCase{"NoNulTakesAllSeventyOne", "c:\\fd", true, kSeventyOne, false, "", kSeventyOne.c_str(), "c:\\fd",
                  kRead},
        PathsCase{"EmptyNetmailPath", "C:\\FD", true, "", false, "C:\\ARG", "", "C:\\FD", kRead},
        PathsCase{"NoSetupUsesArgument", "C:\\FD", false, "", true, "C:\\MAIL\\\\", "C:\\MAIL", "C:\\MAIL\\",
                  kNotFound},
        PathsCase{"NoSetupNoArgument", "C:\\FD", false, "", false, "", "", "", kNotFound}),
    [](const auto& info) { return info.param.name; });

class MailerPathsFileTest : public ::testing::Test {
 protected:
  // Declared first because the initialiser of drive_ asks it for a path.
  TempDir world_;
  ScopedEnv drive_{"TOLVEX_DRIVE_C", world_.Path("c").c_str()};
  ScopedEnv fd_{"FD", "C:\\FD"};
};

TEST_F(MailerPathsFileTest, ReadOnlySetupTakesTheNotFoundBranch) {
  std::string host = world_.Write("c/FD/SETUP.FD", SetupRecord("C:\\FD\\MAIL", ""));
  testing::SetMode(host, 0444);
  ResetConsoleForTest();
  ResolveMailerPaths(false, Text255("C:\\OTHER"));
  EXPECT_EQ(Paths().NetmailFolder.View(), "C:\\OTHER");
  EXPECT_EQ(ScreenRowText(1), std::string(" \xFE ") + kNotFound);
}

TEST_F(MailerPathsFileTest, ASetupLongerThanOneRecordIsRead) {
  world_.Write("c/FD/SETUP.FD", SetupRecord("C:\\FD\\NET\\", "", setup_fd::kSize + 500));
  ResolveMailerPaths(false, Text255(""));
  EXPECT_EQ(Paths().NetmailFolder.View(), "C:\\FD\\NET");
}

TEST_F(MailerPathsFileTest, AShortSetupEndsTheRunNamingTheFile) {
  world_.Write("c/FD/SETUP.FD", SetupRecord("C:\\FD\\NET\\", "", setup_fd::kSize - 1));
  // The exit happens in a child process, so the test program goes on. Four backslashes in the
  // literal make two in the pattern, which match one in the message.
  EXPECT_EXIT(ResolveMailerPaths(false, Text255("")), ::testing::ExitedWithCode(100),
              "tolvex: read C:\\\\FD\\\\SETUP.FD \\(.*/c/FD/SETUP.FD\\)");
}

TEST_F(MailerPathsFileTest, FdUnsetLooksAtTheRootFolder) {
  struct stat st;
  // With FD unset the lookup goes to the host's own root, so a file there would decide the result
  // in place of the argument.
  if (::stat("/SETUP.FD", &st) == 0) GTEST_SKIP() << "/SETUP.FD exists on this machine";
  ScopedEnv unset("FD", nullptr);
  ResolveMailerPaths(false, Text255("C:\\ARG\\"));
  EXPECT_EQ(Paths().FdFolder.View(), "");
  EXPECT_EQ(Paths().NetmailFolder.View(), "C:\\ARG");
}

}  // namespace
}  // namespace tolvex
